// The Window, Settings, Search and "?" menus of the menu bar, each built from the command table in
// its order at every opening (the Window menu from the open documents, the others so that the
// chords in force show). Window thread only.
#pragma once

#include <QMenu>

#include <vector>

#include "commands/menu_items.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

void build_window_menu(QMenu& menu, MenuCommands table, const DocumentManager& documents);
void build_settings_menu(QMenu& menu, MenuCommands table);
void build_search_menu(QMenu& menu, MenuCommands table);
void build_help_menu(QMenu& menu, MenuCommands table);

// Installs the menus by their titles, the editor context menu and the Document List.
void install_window_menus(AppState& state, const std::vector<QMenu*>& menus);

}  // namespace quillmark::app
