/*
 * Gives the window's commands their handlers in one pass, and their keys and menus in another;
 * both work on the one AppState. register_window_commands only calls the registration function of
 * each area in a fixed order. install_command_wiring puts the key path in place first, then hands
 * the menus, looked up by title, to the code that fills them.
 */
#include "shell/command_wiring.hpp"

#include <QMainWindow>

#include "commands/menu_items.hpp"
#include "editing/command_registration.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "editor/command_registration.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "files/command_registration.hpp"
#include "macros/macro_commands.hpp"
#include "menus/edit_menu.hpp"
#include "menus/view_menu.hpp"
#include "menus/window_menu.hpp"
#include "panels/command_registration.hpp"
#include "plugins/plugin_menu.hpp"
#include "sessions/project_panels.hpp"
#include "shell/key_path.hpp"
#include "tools/external_commands.hpp"
#include "tools/hash_commands.hpp"

namespace quillmark::app {

void install_command_wiring(AppState& state, QMainWindow& window, const std::vector<QMenu*>& menus) {
    install_key_dispatch(state, window);
    install_text_commands(state);
    // The Edit and View installers take a reference, so a bar without that title skips them. The
    // installers further down get the pointer as the lookup returned it, null included.
    if (QMenu* edit = menu_titled(menus, "Edit")) install_edit_menu(*edit, state);
    if (QMenu* view = menu_titled(menus, "View")) install_view_menu(*view, state);
    install_selection_commands(state);
    install_tools_menu(state, menu_titled(menus, "Tools"));
    install_macro_commands(state, menu_titled(menus, "Macro"));
    install_external_commands(state, menu_titled(menus, "Run"));
    install_plugins_menu(state, menu_titled(menus, "Plugins"));
    install_window_menus(state, menus);
}

void register_window_commands(AppState& state) {
    register_editor_commands(state);
    register_editing_commands(state);
    register_editor_area_commands(state);
    register_files_commands(state);
    register_panels_commands(state);
    register_sessions_commands(state);
    register_tools_commands(state);
}

}  // namespace quillmark::app
