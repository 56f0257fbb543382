/*
 * Connects the preference engine to the running window. The engine knows only a set of callbacks,
 * and make_preference_ports fills them with lambdas that look up the state when called, so they
 * see the current window, path and services and not those of the time they were made. Helpers find
 * the open window of a given kind for theming and hand link options to the open documents. Several
 * callbacks do nothing while the main window or the file commands are absent, so the ports can be
 * made before these exist.
 */
#include "preferences_window/preference_ports.hpp"

#include "editing/completion_commands.hpp"
#include "editing/editor_popups.hpp"
#include "editor/document_views.hpp"
#include "editor_area/editor_area.hpp"
#include "files/file_commands.hpp"
#include "preferences_window/profile_switch_runner.hpp"
#include "preferences_window/settings_bars.hpp"
#include "quillmark/printing/print_template.hpp"
#include "search/find_window_commands.hpp"
#include "search/smart_highlighting.hpp"
#include "sessions/session_commands.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "widgets/ui_language.hpp"
#include "widgets/window_theme.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {

// The switch picks the cell and a single read at the end fetches the window. The result is null
// when the cell holds no window or the kind has no cell here, so callers must expect null.
QWidget* open_tool_window(AppSignals& cells, BroadcastWindow kind) {
    const WindowSignal* window = nullptr;
    switch (kind) {
        case BroadcastWindow::preferences:
            window = &cells.preferences_window;
            break;
        case BroadcastWindow::style_configurator:
            window = &cells.style_configurator_window;
            break;
        case BroadcastWindow::popup_menu_editor:
            window = &cells.context_menu_window;
            break;
        case BroadcastWindow::find_replace:
            window = &cells.find_window;
            break;
        case BroadcastWindow::command_line_arguments:
            window = &cells.command_line_window;
            break;
        case BroadcastWindow::go_to:
            window = &cells.go_to_window;
            break;
        case BroadcastWindow::windows:
            window = &cells.windows_dialog_window;
            break;
        case BroadcastWindow::summary:
            window = &cells.summary_window;
            break;
        case BroadcastWindow::about:
            window = &cells.about_window;
            break;
        case BroadcastWindow::debug_info:
            window = &cells.debug_info_window;
            break;
        case BroadcastWindow::plugin_admin:
            window = &cells.plugin_admin_window;
            break;
        case BroadcastWindow::page_setup:
            window = &cells.page_setup_window;
            break;
        case BroadcastWindow::run_macro_multiple_times:
            window = &cells.run_macro_window;
            break;
        case BroadcastWindow::save_recorded_macro:
            window = &cells.save_macro_window;
            break;
        case BroadcastWindow::modify_shortcut_delete_macro:
            window = &cells.modify_macro_window;
            break;
        case BroadcastWindow::shortcut_mapper:
            window = &cells.shortcut_mapper_window;
            break;
        case BroadcastWindow::column_editor:
            window = &cells.column_editor_window;
            break;
        case BroadcastWindow::run:
            window = &cells.run_window;
            break;
        case BroadcastWindow::plugin_result:
            window = &cells.plugin_result_window;
            break;
        case BroadcastWindow::agent_plan_confirm:
            window = &cells.agent_plan_window;
            break;
        case BroadcastWindow::alert:
            window = &cells.alert_window;
            break;
        default:
            // Software Updates and Open Remote carry no palette of their own: the application's
            // palette, which the theme sets, reaches them.
            return nullptr;
    }
    // peek reads the cell without subscribing, so a binding that applies the theme does not rerun
    // whenever a window opens or closes.
    return window->peek().data();
}

std::optional<std::string> open_system_default_apps_settings() {
    // A filled optional means failure here, and the text is the error to show.
    return std::string("this system has no default-apps settings page (ms-settings:defaultapps)");
}

// Works in two passes: every document with a view gets its options first, and only then are the
// syntax updates requested. The collected ids keep the second pass independent of the store's list
// and leave out documents that were skipped.
void push_link_options_to_documents(SyntaxAccess access, const UrlPreferences& links) {
    const Settings& settings = access.settings;
    std::vector<DocumentId> ids;
    for (const DocumentEntry& entry : access.store.documents()) {
        DocumentWindowParts* parts = access.views.find(entry.id);
        // A document may be in the store without having a view; there is nothing to style then.
        if (!parts) continue;
        // A fresh copy for each document keeps the large-file override local: when a large
        // document has links turned off, a small one after it still gets the caller's value.
        UrlPreferences options = links;
        // Large documents find links only when the performance preferences allow it.
        if (entry.large_file && !settings.performance.allow_clickable_links) options.enabled = false;
        parts->styling.syntax.set_link_options(options);
        ids.push_back(entry.id);
    }
    // Going by id means that no entry reference or parts pointer from the first pass is used once
    // updates start.
    for (const DocumentId id : ids) request_syntax_update(access, id, std::nullopt);
}

// Nothing is run here; the lambdas are only stored. They capture the state by reference, while
// bump is captured by value because it is a local of this function.
PreferencePorts make_preference_ports(AppState& state, std::function<void()> drafts_changed) {
    const auto bump = [](Counter& counter) { counter.update([](std::uint64_t& value) { ++value; }); };
    PreferencePorts ports;
    // Returns the outcome of the write to the engine and shows nothing itself; messages go through
    // the separate status and error ports.
    ports.persist = [&state](const Settings& settings) {
        return persist_settings_outcome(state.handles.profile, settings, state.handles.settings.path,
                                        state.handles.settings_writes.get());
    };
    ports.apply_theme = [&state](Theme theme) {
        // Without a main window there is nothing to theme, and the pointer is dereferenced just
        // below.
        if (!state.main_window) return;
        AppSignals& cells = state.cells();
        (void)apply_window_theme(*state.main_window, theme,
                                 [&cells](BroadcastWindow kind) { return open_tool_window(cells, kind); });
    };
    ports.push_view_options = [&state, bump](const EditorPreferences&, std::uint8_t) {
        // The views compute the displayed size from the same settings and zoom step.
        restyle_editor_views(state);
        // The counter moves after the restyling, so whatever follows it finds the views already
        // updated.
        bump(state.cells().editor_revision);
    };
    // peek returns the present zoom step without making the caller depend on it, and the braces
    // allow only a conversion that cannot narrow.
    ports.zoom_step = [&state] { return int{state.cells().editor_zoom.peek()}; };
    ports.set_status = [&state](std::string text) { set_status_text(state, std::move(text)); };
    ports.refocus = [&state] { refocus_active_editor(state); };
    ports.bump_revision = [&state, bump] { bump(state.cells().settings_revision); };
    ports.bump_trigger = [&state, bump] { bump(state.cells().settings_trigger); };
    ports.refresh_recent_files = [&state] {
        // The file commands may not be installed yet, in which case there are no lists to refresh.
        if (state.file_commands) refresh_recent_files(state);
    };
    // This is the way back from the engine to the widgets: the band windows and the bars pass a
    // function that bumps their drafts revision, which makes fields and message lines read the
    // drafts again.
    ports.drafts_changed = std::move(drafts_changed);
    ports.pick_folder = [&state](const std::string& title, const std::optional<std::filesystem::path>& start) {
        // With no dialog service the answer is an empty path. The type is spelled out because both
        // returns of the lambda must deduce to the same type, which std::nullopt would not give.
        if (!state.file_commands || !state.file_commands->dialogs) return std::optional<std::filesystem::path>();
        return state.file_commands->dialogs->ask_folder(title, start);
    };
    ports.ready_text = [](UiLanguage language) { return translate_label(language, "Ready").toStdString(); };
    ports.open_default_apps = open_system_default_apps_settings;
    ports.show_error = [&state](const std::string& title, const std::string& text) {
        // The commands and their dialog service are tested separately, since either pointer can be
        // null.
        if (state.file_commands && state.file_commands->dialogs)
            state.file_commands->dialogs->show_message(title, text, MessageLevel::error);
    };
    ports.apply_smart_highlighting = [&state] { apply_smart_highlighting_options(state, state, find_session(state)); };
    ports.schedule_recovery_snapshot = [&state] { state.ports.recovery.snapshot_due(SnapshotDue::at_once); };
    // The popup signal is written only when a popup is present, so a call with none open leaves it
    // untouched.
    ports.close_completion_popup = [&state] {
        if (completion_commands(state).completion_popup.peek().has_value())
            completion_commands(state).completion_popup.set(std::nullopt);
    };
    ports.push_link_options = [&state](const UrlPreferences& links) { push_link_options_to_documents(state, links); };
    ports.local_now = [] { return local_time_now(); };
    // This closes the Preferences window before it shows the pairs editor, so code running after
    // this port must not count on that window still being open.
    ports.open_custom_pairs = [&state] { open_custom_pairs_dialog(state); };
    ports.open_date_time_panel = [&state] { open_date_time_dialog(state); };
    ports.open_link_schemes_panel = [&state] { open_link_schemes_dialog(state); };
    // A pointer into the state, not a copy, so it is valid only while the state lives.
    ports.profile = &state.handles.profile;
    // The main window is read when the switch starts, and the request is moved on because the port
    // receives it by value.
    ports.start_profile_switch = [&state](ProfileSwitchRequest request) {
        return start_profile_switch_thread(state, state.main_window, state.handles.threads, std::move(request));
    };
    return ports;
}

}  // namespace quillmark::app
