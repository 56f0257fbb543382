/*
 * Connects the report windows' commands to the functions that open them, and adds the preview page
 * to the right dock. The handlers capture the application state by reference and do their work
 * only when a command runs.
 */
#include "panels/report_windows.hpp"

#include "panels/about_window.hpp"
#include "panels/go_to_window.hpp"
#include "panels/markdown_preview_page.hpp"
#include "panels/summary_window.hpp"
#include "platform/system_open.hpp"

namespace quillmark::app {

void install_report_windows(AppState& state, QWidget* right_dock) {
    // Without a right dock only the page is left out; the commands are still registered.
    if (right_dock != nullptr) build_markdown_preview_page(state, *right_dock);
    state.commands.set_default(ShortcutCommand::open_about, [&state] { open_about_window(state); });
    state.commands.set(WindowCommand::go_to, [&state] { open_go_to_dialog(state); });
    state.commands.set(WindowCommand::summary, [&state] { open_summary_window(state); });
    state.commands.set(WindowCommand::documentation, [&state] { open_documentation(state); });
    state.commands.set(WindowCommand::project_page, [&state] { open_project_page(state, open_with_default_handler); });
    state.commands.set(WindowCommand::debug_info, [&state] { open_debug_info_window(state); });
}

}  // namespace quillmark::app
