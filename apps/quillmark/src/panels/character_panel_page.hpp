// The Chars page of the side panel: a query field over the table of the active document's
// encoding (eight forms per row), filtered by character, code point or Unicode name, and the
// insertion of a chosen form at every caret of the active editor as one undo step. The query,
// the rows and the selected cell live with the page for the window's life. Window thread only.
#pragma once

#include <QWidget>

#include <vector>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Builds the page into the side panel (shown while `character_panel_shown` is set).
void install_character_panel(AppState& state, QWidget& dock);

// Shows or hides the page and reports it.
void toggle_character_panel(WindowAccess window, bool shown);
// The menus' command: the opposite of the current state, the rows refreshed for the active
// document, and the query field focused when the page is now shown.
void toggle_character_panel_command(WindowAccess window);

}  // namespace quillmark::app
