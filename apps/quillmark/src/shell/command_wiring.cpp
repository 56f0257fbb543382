#include "shell/command_wiring.hpp"

#include <QMainWindow>

#include "commands/key_dispatch.hpp"
#include "editing/column_editor_window.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_operation_command.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "macros/macro_commands.hpp"
#include "menus/edit_menu.hpp"
#include "menus/view_menu.hpp"
#include "menus/window_menu.hpp"
#include "plugins/plugin_menu.hpp"
#include "tools/external_commands.hpp"
#include "tools/hash_commands.hpp"

namespace quillmark::app {

void install_command_wiring(AppState& state, QMainWindow& window, const std::vector<QMenu*>& menus) {
    install_key_dispatch(state, window);
    install_text_commands(state);
    install_document_edit_commands(state);
    install_column_editor(state);
    install_line_operation_chords(state);
    // Titles in order: File, Edit, Search, View, Encoding, Language, Settings, Tools, Macro, …
    if (menus.size() > 1) install_edit_menu(*menus[1], state);
    if (menus.size() > 3) install_view_menu(*menus[3], state);
    install_selection_commands(state);
    install_tools_menu(state, menus.size() > 7 ? menus[7] : nullptr);
    install_macro_commands(state, menus.size() > 8 ? menus[8] : nullptr);
    install_external_commands(state, menus.size() > 9 ? menus[9] : nullptr);
    install_plugins_menu(state, menus.size() > 10 ? menus[10] : nullptr);
    install_window_menus(state, menus);
}

}  // namespace quillmark::app
