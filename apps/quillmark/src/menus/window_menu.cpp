/*
 * Fills four menus of the menu bar and answers some of the commands they hold. The builders do no
 * more than add items that name a command, while install_window_menus stores the matching handlers
 * in state.commands and passes the builders to rebuild_on_open. A chosen item therefore reaches
 * its handler through the command table, not through a direct call. The Window menu differs in
 * that its document items also carry an id, which the handler looks up again before use.
 */
#include "menus/window_menu.hpp"

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor_area/windows_dialog.hpp"
#include "menus/context_menu_editor.hpp"
#include "menus/editor_context_menu.hpp"
#include "menus/shortcut_mapper.hpp"
#include "panels/command_line_window.hpp"
#include "panels/document_list_panel.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/ui/translations.hpp"
#include "style_configurator/style_configurator.hpp"

namespace quillmark::app {

namespace {

// The first three entries are shortcut commands and bring their own labels; the last is a window
// command added without one.
void build_bookmark_menu(QMenu& menu, MenuCommands table) {
    add_command_item(menu, table, "Toggle Bookmark", ShortcutCommand::toggle_bookmark);
    add_command_item(menu, table, "Next Bookmark", ShortcutCommand::next_bookmark);
    add_command_item(menu, table, "Previous Bookmark", ShortcutCommand::previous_bookmark);
    add_command_item(menu, table, WindowCommand::clear_bookmarks);
}

}  // namespace

void build_window_menu(QMenu& menu, AppState& state) {
    const DocumentManager& manager = state.handles.document_store;
    // With no active document this stays empty, and an empty optional equals no id, so no entry
    // gets the tick.
    const std::optional<DocumentId> active = manager.active_id();
    const auto& documents = manager.documents();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const DocumentEntry& entry = documents[i];
        // The position is passed counted from 1: the third document, at i = 2, passes 3.
        const std::string name = document_display_name(entry.remote_origin, entry.path, entry.untitled, i + 1);
        // The item carries the document's id, not its place in the list. The std::size_t here must
        // stay the type that install_window_menus names in set_for for the same command.
        add_item_command(menu, state, (active == entry.id ? "✓ " : "") + name, WindowCommand::activate_document,
                         std::size_t{entry.id});
    }
    // Without this note an empty list would leave nothing above the separator.
    if (documents.empty()) add_menu_note(menu, "No open documents");
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::windows_dialog);
}

void build_settings_menu(QMenu& menu, AppState& state) {
    add_command_items(menu, state,
                      {WindowCommand::preferences, WindowCommand::style_configurator, WindowCommand::shortcut_mapper});
    menu.addSeparator();
    add_command_items(*add_submenu(menu, "Import"), state,
                      {WindowCommand::import_user_language, WindowCommand::import_completion_api});
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::edit_popup_context_menu);
}

void build_search_menu(QMenu& menu, AppState& state) {
    add_command_items(menu, state,
                      {WindowCommand::find, WindowCommand::find_in_files, WindowCommand::incremental_search});
    // The default chords, written into the labels: they stay when the commands are rebound.
    add_command_item(menu, state, "Find Next    F3", ShortcutCommand::find_next, ChordColumn::none);
    // As for Find Next, the chord column is turned off because the label already holds a chord.
    add_command_item(menu, state, "Find Previous    Shift+F3", ShortcutCommand::find_previous, ChordColumn::none);
    menu.addSeparator();
    add_command_items(menu, state,
                      {WindowCommand::select_and_find_next, WindowCommand::select_and_find_previous,
                       WindowCommand::find_volatile_next, WindowCommand::find_volatile_previous});
    menu.addSeparator();
    add_command_items(menu, state,
                      {WindowCommand::replace, WindowCommand::go_to, WindowCommand::go_to_matching_brace,
                       WindowCommand::select_matched_brace_pair});
    menu.addSeparator();
    QMenu* bookmarks = add_submenu(menu, "Bookmark");
    // The object name lets the submenu be looked up apart from its visible title.
    bookmarks->setObjectName(QStringLiteral("bookmark_menu"));
    // Its labels show the chords in force: the Search menu is built again at every opening.
    build_bookmark_menu(*bookmarks, state);
}

void build_help_menu(QMenu& menu, AppState& state) {
    add_command_item(menu, state, WindowCommand::command_line_arguments);
    menu.addSeparator();
    add_command_items(menu, state, {WindowCommand::documentation, WindowCommand::project_page});
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::check_for_updates);
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::debug_info);
    add_command_item(menu, state, "About Quillmark", ShortcutCommand::open_about);
}

// The handlers hold state by reference and are stored inside it, so the AppState must stay at its
// address for as long as commands can run.
void install_window_menus(AppState& state, const std::vector<QMenu*>& menus) {
    install_editor_context_menu(state);
    install_document_list(state);
    state.commands.set(WindowCommand::style_configurator, [&state] { open_style_configurator(state); });
    state.commands.set(WindowCommand::shortcut_mapper, [&state] { open_shortcut_mapper(state); });
    state.commands.set(WindowCommand::edit_popup_context_menu, [&state] { open_popup_menu_editor(state); });
    state.commands.set(WindowCommand::command_line_arguments, [&state] { open_command_line_arguments(state); });
    state.commands.set(WindowCommand::windows_dialog, [&state] { open_windows_dialog(state); });
    // The handler receives the id that build_window_menu attached to the chosen entry.
    state.commands.set_for<std::size_t>(WindowCommand::activate_document, [&state](DocumentId id) {
        // The document may have closed since the menu opened.
        if (state.handles.document_store.find_document_entry(id) != nullptr) activate_document_tab(state, id);
    });
    // A title that is not among the given menus yields null and skips just that menu; the others
    // are still installed. The titles here must follow those of the menu bar.
    if (QMenu* settings = menu_titled(menus, "Settings")) rebuild_on_open(*settings, state, build_settings_menu);
    if (QMenu* window = menu_titled(menus, "Window")) rebuild_on_open(*window, state, build_window_menu);
    if (QMenu* help = menu_titled(menus, "?")) rebuild_on_open(*help, state, build_help_menu);
    if (QMenu* search = menu_titled(menus, "Search")) rebuild_on_open(*search, state, build_search_menu);
}

}  // namespace quillmark::app
