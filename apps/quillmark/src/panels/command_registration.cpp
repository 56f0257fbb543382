/*
 * Binds the panels' commands to their handlers in `state.commands`. Report window and page
 * commands need nothing but the state, while the Document List commands take the clicked row as a
 * `TabRef`. Handlers keep a reference to `state`, so it must stay alive as long as commands can
 * run.
 */
#include "panels/command_registration.hpp"

#include <functional>
#include <vector>

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "panels/about_window.hpp"
#include "panels/document_list_panel.hpp"
#include "panels/go_to_window.hpp"
#include "panels/summary_window.hpp"
#include "platform/system_open.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/files/save_all.hpp"

namespace quillmark::app {

void register_panels_commands(AppState& state) {
    state.commands.set_default(ShortcutCommand::open_about, [&state] { open_about_window(state); });
    state.commands.set(WindowCommand::go_to, [&state] { open_go_to_dialog(state); });
    state.commands.set(WindowCommand::summary, [&state] { open_summary_window(state); });
    state.commands.set(WindowCommand::documentation, [&state] { open_documentation(state); });
    state.commands.set(WindowCommand::project_page, [&state] { open_project_page(state, open_with_default_handler); });
    state.commands.set(WindowCommand::debug_info, [&state] { open_debug_info_window(state); });
    CommandTable& commands = state.commands;
    // The rows act on the clicked row, or on the selection when it holds the clicked row.
    const auto on_targets = [&state, &commands](WindowCommand command,
                                                std::function<void(const std::vector<DocumentListKey>&)> run) {
        // Adapts a handler for many rows to a command that is given one. The targets are worked
        // out when the command runs, so they follow the selection of that moment.
        commands.set_for<TabRef>(command, [&state, run = std::move(run)](const TabRef& row) {
            run(document_list_menu_targets(state, DocumentListKey{row.id, row.pane}));
        });
    };
    commands.set_for<TabRef>(WindowCommand::document_list_activate, [&state](const TabRef& row) {
        // The tab may have gone since the row was clicked, in which case nothing happens.
        if (view_has_tab(state.cells().split_layout.peek(), row.pane, row.id)) {
            activate_document_in_pane(state, row.pane, row.id);
        }
    });
    on_targets(WindowCommand::document_list_save, [&state](const std::vector<DocumentListKey>& targets) {
        // A document selected in both views appears twice in `targets`; reducing the rows to ids
        // saves it once.
        save_selected_documents(file_commands(state).host(), collect_selected_document_ids(targets));
    });
    on_targets(WindowCommand::document_list_close_views,
               [&state](const std::vector<DocumentListKey>& targets) { close_document_list_views(state, targets); });
    on_targets(WindowCommand::document_list_copy_name, [&state](const std::vector<DocumentListKey>& targets) {
        copy_document_list_names(state, targets, false);
    });
    on_targets(WindowCommand::document_list_copy_path, [&state](const std::vector<DocumentListKey>& targets) {
        copy_document_list_names(state, targets, true);
    });
}

}  // namespace quillmark::app
