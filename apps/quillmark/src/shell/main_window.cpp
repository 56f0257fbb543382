#include "shell/main_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QString>

#include <cstdlib>

#include "commands/menu_items.hpp"
#include "compare/compare_window.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/completion_commands.hpp"
#include "editing/text_commands.hpp"
#include "editing/typing_aids.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_memory_release.hpp"
#include "editor/document_views.hpp"
#include "files/encoding_menu.hpp"
#include "files/file_commands.hpp"
#include "instance/second_launch.hpp"
#include "instance/tray.hpp"
#include "macros/macro_commands.hpp"
#include "menus/file_menu.hpp"
#include "menus/window_menu.hpp"
#include "panels/character_panel_page.hpp"
#include "panels/markdown_preview_page.hpp"
#include "plugins/plugin_service.hpp"
#include "preferences_window/preferences_window.hpp"
#include "preferences_window/settings_bars.hpp"
#include "preferences_window/settings_dialog_cells.hpp"
#include "printing/print_commands.hpp"
#include "quillmark/settings/profile_folders.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/ui/translations.hpp"
#include "remote/remote_files.hpp"
#include "search/find_window_commands.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/session_commands.hpp"
#include "sessions/workspace_commands.hpp"
#include "sessions/workspace_panel.hpp"
#include "shell/command_wiring.hpp"
#include "shell/dock_handles.hpp"
#include "shell/port_wiring.hpp"
#include "syntax/spell_checking.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "tools/external_commands.hpp"
#include "tools/hash_commands.hpp"
#include "updates/update_commands.hpp"
#include "widgets/app_icon.hpp"
#include "widgets/ui_language.hpp"
#include "widgets/window_placement.hpp"
#include "window_core/dialog_owner.hpp"

namespace quillmark::app {

void apply_main_window_config(QWidget& window, const MainWindowConfig& config) {
    window.setWindowTitle(QString::fromStdString(config.title));
    window.resize(static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.position) {
        window.move(static_cast<int>(config.position->left), static_cast<int>(config.position->top));
    }
    if (config.level == WindowLevel::always_on_top) {
        window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // An icon that cannot be made leaves the window without one, silently.
    if (const QIcon icon = app_window_icon(); !icon.isNull()) window.setWindowIcon(icon);
}

namespace {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

PluginStartup start_plugins_for(const LaunchState& launch) {
    const LoadedProfile& profile = launch.profile.profile;
    PluginStartInputs inputs;
    inputs.settings_source = profile.source;
    inputs.profile_folder = profile.root;
    inputs.plugin_log_env = environment_value("QUILLMARK_PLUGIN_LOG");
    inputs.plugin_dir_env = environment_value("QUILLMARK_PLUGIN_DIR");
    inputs.profile_dir_env = environment_value("QUILLMARK_PROFILE_DIR");
    if (const auto folders = profile_folders()) inputs.data_folder = folders->local_data;
    return start_plugins(inputs, launch.options.no_plugins ? PluginLaunch::skip : PluginLaunch::load,
                         profile.settings.disabled_plugin_ids);
}

std::unique_ptr<AppState> build_app_state(const LaunchState& launch) {
    const LoadedProfile& profile = launch.profile.profile;
    AppHandles handles;
    handles.read_only_policy = launch.options.read_only_policy;
    handles.settings = SettingsCell{clone_settings(profile.settings), profile.settings_path};
    handles.profile = profile_state_from(launch.profile);
    if (launch.clock) handles.clock = launch.clock;
    if (launch.lingering_threads) handles.lingering_threads = launch.lingering_threads;

    // The hand-off comes after the profile's choice, so its notice overwrites the profile's as later
    // start-up problems do.
    auto cells = make_app_signals(SignalStart{handles.settings.settings, launch.options,
                                              launch.instance_notice ? launch.instance_notice : profile.status_text});
    // "Ready" greets in the interface language.
    const UiLanguage language = effective_language(handles.settings.settings.ui_language);
    cells->status_text.set(std::string(startup_status_text(cells->status_text.peek(), language)));
    auto state = std::make_unique<AppState>(std::move(handles), std::move(cells),
                                            Owned<DocumentViewStore>(std::make_unique<DocumentViewStore>()));
    wire_window_ports(*state);
    return state;
}

MainWindow::MainWindow(const MainWindowConfig& config, LaunchState launch)
    : launch_(std::move(launch)), state_(build_app_state(launch_)) {
    state_->main_window = this;
    apply_main_window_config(*this, config);
    // The always-on-top preference raises the window as -alwaysOnTop does.
    if (state_->cells().always_on_top.peek()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    install_window_placement(*this);
    build_completion_commands(*state_);
    register_window_commands(*state_);
    root_ = build_root_view(*this, *state_);
    install_syntax_highlighting(*state_, state_->clock(), root_.menus);
    install_spell_checking(*state_);
    install_remote_saves(*state_);
    // The services that commands reach through the state, before any command is installed. The
    // remote files come before the file commands, which open and save through them; the search
    // session's worker starts after the plugin events' stream, once the commands are wired.
    build_remote_files(*state_);
    build_print_state(*state_);
    build_edit_command_state(*state_);
    build_hash_session(*state_);
    build_macro_session(*state_);
    build_external_command_session(*state_);
    build_compare_windows(*state_);
    // The window always holds a document; launches that open files or sessions replace it.
    if (state_->handles.document_store.documents().empty()) (void)new_untitled_document(*state_);
    // Start-up problems overwrite the status text in the order they happen: the profile notice,
    // the Project Panels, recovery, then the two watchers.
    install_project_panels(*state_);
    install_file_commands(
        *state_, make_qt_dialog_service(this, [state = state_.get()] { return dialog_parent_window(*state); }));
    install_session_commands(*state_, *this, launch_);
    start_document_watching(*state_, state_->handles.threads, state_->clock());
    install_workspace_session(*state_, make_qt_picker_service(this));
    build_left_dock(*state_, *root_.left_dock);
    if (const auto* targets = std::get_if<DocumentLaunchTargets>(&launch_.launch_targets)) {
        open_launch_files(*state_, *state_, launch_.options, targets->files);
        set_workspace_roots(*state_, targets->roots);
    }
    if (QMenu* file = menu_titled(root_.menus, "File")) install_file_menu(*file, *state_);
    install_print_commands(*state_);
    install_encoding_menu(*state_, root_.menus);
    build_plugin_service(*state_, start_plugins_for(launch_));
    install_command_wiring(*state_, *this, root_.menus);
    build_find_session(*state_);
    install_completion_commands(*state_);
    typing_aids_ = install_typing_aids(*state_);
    install_find_commands(*state_);
    build_settings_dialog_cells(*state_);
    build_settings_bars(*state_, *this);
    install_preferences_commands(*state_);
    install_update_commands(*state_, launch_.update_settings ? *launch_.update_settings : build_update_settings());
    install_clipboard_commands(*state_, root_.right_dock, std::move(launch_.clipboard));
    if (root_.right_dock) install_character_panel(*state_, *root_.right_dock);
    if (root_.right_dock) build_markdown_preview_page(*state_, *root_.right_dock);
    // The Search menu's rows are there before it first opens, built once every command is in.
    if (QMenu* search = menu_titled(root_.menus, "Search")) build_search_menu(*search, *state_);
    install_tray(*state_, *this, make_system_tray_host(), launch_.options.system_tray);
    install_second_launch(*state_, launch_);
    (void)install_dock_handles(*state_, root_);
    close_relay_.set_handler([this] { return close_to_tray_or_exit(*state_); });
    // Typing goes to the active editor from the first key on.
    focus_active_editor(*state_);
}

MainWindow::~MainWindow() {
    // The services go in the reverse of their building, after every thread that reaches them has
    // ended; what the open documents keep beside their editors, and their texts, are freed off the
    // window thread once the state is gone.
    AppState& state = *state_;
    state.handles.threads.stop_and_join();
    memory_release_.take(state, state.handles.lingering_threads);
    state.file_commands.reset();
    state.plugins.reset();
    state.spell.reset();
    state.syntax.reset();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (close_relay_.keep_open()) {
        event->ignore();
    } else {
        event->accept();
        // Ends the program as File > Exit does: Qt's last-window rule alone would wait for any
        // other window still showing.
        QCoreApplication::quit();
    }
}

}  // namespace quillmark::app
