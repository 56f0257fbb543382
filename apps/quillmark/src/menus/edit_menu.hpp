// The Edit menu, built again from the current state each time it opens: the editor's own
// commands, Paste Special, the submenus of the editing commands (date/time, paths, case,
// redaction, line operations and sorts, comments, completion, line endings, blanks), the
// multi-selection and caret commands and the read-only commands, each label with the chord in
// force at that moment. Window thread only.
#pragma once

#include <string_view>

#include "commands/menu_items.hpp"
#include "quillmark/editing/multi_selection.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

// The command `by` places after `first`: the sorts, the blank operations and the multi-select
// modes run in the order of their enum.
[[nodiscard]] WindowCommand offset_command(WindowCommand first, std::size_t by);
// A submenu of `menu` with the four match-case and whole-word combinations of one occurrence scope.
QMenu* build_multi_select_menu(QMenu& menu, std::string_view title, MenuCommands table, OccurrenceScope scope);
void build_edit_menu(QMenu& menu, AppState& state);
void install_edit_menu(QMenu& menu, AppState& state);

}  // namespace quillmark::app
