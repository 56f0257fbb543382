// The View menu's window-level switch: Always on Top. Window thread only.
#pragma once

#include "panels/panel_access.hpp"

namespace quillmark::app {

// Flips the always-on-top flag, sets the window level (Post-It keeps the window above either
// way), stores the choice and reports it, unless the settings write was refused.
void toggle_always_on_top(PanelAccess panels);

}  // namespace quillmark::app
