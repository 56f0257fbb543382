// The panels area's entries in the command table: the report windows' commands ("Go To…" of the
// Search menu and Ctrl+G, "Summary…" of the View menu and Ctrl+Alt+Shift+S, the documentation,
// project page, Debug Info and About rows of the "?" menu, and F1) and the Document List's row
// menu, each taking the clicked row. The shell registers them once, before anything shows or runs
// a command. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

void register_panels_commands(AppState& state);

}  // namespace quillmark::app
