// Small window-thread helpers that commands and views share: which dock page shows, how a
// click selects, and when toolbar commands are enabled.
#pragma once

#include <Qt>

#include <array>
#include <cstdint>

#include "window_core/app_state.hpp"
#include "window_core/toolbar_bindings.hpp"

namespace quillmark::app {

inline constexpr std::uint8_t no_page = 255;

// The side pages in order 0 Document List … 5 Clipboard History: the first shown page after
// `current`, wrapping around (the current page itself last); no_page when none is shown.
[[nodiscard]] std::uint8_t next_visible_side_page(const std::array<bool, 6>& shown, std::uint8_t current);

// The preferred page when shown, else the other when shown, else 2 (none).
[[nodiscard]] std::uint8_t prefer_shown_page(bool page0_shown, bool page1_shown, std::uint8_t preferred);

// Left dock: 0 Folder as Workspace, 1 Project Panels.
void update_left_dock_page(AppSignals& cells, std::uint8_t page, bool shown);
void update_bottom_panel_page(AppSignals& cells, BottomPanelTab page, bool shown);

// 2 extends a range (Shift), 1 toggles one row (Control without the system key), else 0.
[[nodiscard]] std::uint8_t click_selection_mode(Qt::KeyboardModifiers modifiers);

[[nodiscard]] inline int list_row_height(bool two_line_rows) { return two_line_rows ? 52 : 30; }

enum class ToolbarCommand : std::uint8_t { save, cut, copy, zoom_out, zoom_in, restore_default_zoom };

using ActiveEditorFacts = ToolbarFacts;

[[nodiscard]] bool toolbar_command_enabled(ToolbarCommand command, const ActiveEditorFacts& editor, std::int8_t zoom);

// Both boxes over the active editor close (a dialog, a change of the file mode): through the port
// `editor_boxes`, which the completion area answers.
void close_editor_popups(EditorFocus focus);

}  // namespace quillmark::app
