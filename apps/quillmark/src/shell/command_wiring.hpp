// Connects the commands to their ways in: the key handler of the window and its editor views,
// and the menus of the menu bar that this area builds (Edit, View). Once, after the root view
// and the file commands exist. Window thread only.
#pragma once

#include <vector>

#include "window_core/app_state.hpp"

class QMainWindow;
class QMenu;

namespace quillmark::app {

// `menus`: the menu bar's menus in title order.
void install_command_wiring(AppState& state, QMainWindow& window, const std::vector<QMenu*>& menus);

// The handlers of the areas that answer commands from more than one place, each area's from its
// one registration function. Once, before the toolbar is built: its buttons read their entries
// from the start. The order keeps what a `set_default` meets: the toolbar's zoom defaults come
// before the key path's.
void register_window_commands(AppState& state);

}  // namespace quillmark::app
