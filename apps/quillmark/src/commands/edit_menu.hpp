// The Edit menu, built again from the current state each time it opens: the editor's own
// commands, line edits, caret commands and the submenus of shortcut commands, each label with
// the chord in force at that moment. Window thread only.
#pragma once

#include "app/app_state.hpp"

class QMenu;

namespace quillmark::app {

void build_edit_menu(QMenu& menu, AppState& state);
void install_edit_menu(QMenu& menu, AppState& state);

}  // namespace quillmark::app
