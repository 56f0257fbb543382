// The Window, "?" and Settings menus of the menu bar. The Window menu is built again at every
// opening from the open documents; the Settings menu likewise, so that commands registered later
// light up; the "?" menu's own items are added once, ahead of those that other windows add.
// Window thread only.
#pragma once

#include <QMenu>

#include <string_view>

#include "window_core/app_state.hpp"

namespace quillmark::app {

void build_window_menu(QMenu& menu, AppState& state);
void build_settings_menu(QMenu& menu, AppState& state);
void add_help_menu_items(QMenu& menu, AppState& state);

// Installs the three menus by their titles, the editor context menu and the Document List.
void install_window_menus(AppState& state, const std::vector<QMenu*>& menus);

}  // namespace quillmark::app
