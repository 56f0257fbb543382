// The menus area's entries in the command table: the toolbar's toggles and zoom (defaults an owner
// installed earlier keeps), the File menu's commands and rows, the Edit and View menus' rows, and
// the Settings, Window and "?" menus' dialogs. The shell registers them once, before anything
// shows or runs a command. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

void register_menus_commands(AppState& state);

}  // namespace quillmark::app
