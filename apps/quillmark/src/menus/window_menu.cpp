#include "menus/window_menu.hpp"

#include "commands/menu_items.hpp"
#include "documents/windows_dialog.hpp"
#include "editor/document_commands.hpp"
#include "menus/context_menu_editor.hpp"
#include "menus/editor_context_menu.hpp"
#include "menus/shortcut_mapper.hpp"
#include "panels/command_line_window.hpp"
#include "panels/document_list_panel.hpp"
#include "preferences/preferences_window.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/ui/translations.hpp"
#include "styles/style_configurator.hpp"
#include "syntax/user_language_commands.hpp"

namespace quillmark::app {

void build_window_menu(QMenu& menu, AppState& state) {
    const DocumentManager& manager = state.handles.document_store;
    const std::optional<DocumentId> active = manager.active_id();
    const auto& documents = manager.documents();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const DocumentEntry& entry = documents[i];
        const std::string name = document_display_name(entry.remote_origin, entry.path, entry.untitled, i + 1);
        const DocumentId id = entry.id;
        add_menu_item(menu, (active == id ? "✓ " : "") + name, true, [&state, id] {
            // The document may have closed since the menu opened.
            if (state.handles.document_store.find_document_entry(id) != nullptr) activate_document_tab(state, id);
        });
    }
    if (documents.empty()) add_menu_note(menu, "No open documents");
    menu.addSeparator();
    add_menu_item(menu, "Windows…", true, [&state] { open_windows_dialog(state); });
}

void build_settings_menu(QMenu& menu, AppState& state) {
    add_menu_item(menu, "Preferences…", true, [&state] { open_preferences(state, PreferencePageId::general); });
    add_menu_item(menu, "Style Configurator…", true, [&state] { open_style_configurator(state); });
    add_menu_item(menu, "Shortcut Mapper…", true, [&state] { open_shortcut_mapper(state); });
    menu.addSeparator();
    QMenu* import = add_submenu(menu, "Import");
    add_menu_item(*import, "Import User Defined Language…", true, [&state] { import_user_language_xml(state); });
    add_menu_item(*import, "Import Auto-Completion API…", true, [&state] { import_completion_api_xml(state); });
    menu.addSeparator();
    add_menu_item(menu, "Edit Popup ContextMenu", true, [&state] { open_popup_menu_editor(state); });
}

void add_help_menu_items(QMenu& menu, AppState& state) {
    add_menu_item(menu, "Command Line Arguments…", true, [&state] { open_command_line_arguments(state); });
    menu.addSeparator();
}

void install_window_menus(AppState& state, const std::vector<QMenu*>& menus) {
    install_editor_context_menu(state);
    install_document_list(state);
    if (QMenu* settings = menu_titled(menus, "Settings")) rebuild_on_open(*settings, state, build_settings_menu);
    if (QMenu* window = menu_titled(menus, "Window")) rebuild_on_open(*window, state, build_window_menu);
    if (QMenu* help = menu_titled(menus, "?")) add_help_menu_items(*help, state);
}

}  // namespace quillmark::app
