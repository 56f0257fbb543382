// The View menu's panel and window-level items: Always on Top, and the Document Map and Function
// List switches. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

// Flips the always-on-top flag, sets the window level (Post-It keeps the window above either
// way), stores the choice and reports it, unless the settings write was refused.
void toggle_always_on_top(AppState& state);

void add_always_on_top_item(QMenu& menu, AppState& state);
// "Document Map" and "Function List", checked while shown; each flips its page.
void add_side_panel_items(QMenu& menu, AppState& state);

}  // namespace quillmark::app
