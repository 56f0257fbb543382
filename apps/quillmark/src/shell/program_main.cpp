#include "shell/program_main.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "quillmark/base/free_memory.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/instance/instance_transport.hpp"
#include "quillmark/settings/profile_folders.hpp"
#include "quillmark/settings/profile_resolution.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/startup/launch_targets.hpp"
#include "quillmark/startup/main_window_config.hpp"
#include "quillmark/usage/usage_events.hpp"
#include "shell/main_window.hpp"
#include "widgets/code_font.hpp"
#include "window_core/file_list_relay.hpp"
#include "window_core/window_probe.hpp"

namespace quillmark::app {

namespace {

// Option errors end the program with this status; help and a normal run end with 0.
constexpr int command_line_error_status = 2;

void write_all(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Qt reads options of its own (-platform, -style…) from argv; our parser already owns the
// whole command line, so the application sees the program name only.
struct ToolkitArguments {
    explicit ToolkitArguments(char* program) : argv{program, nullptr} {}
    int argc = 1;
    char* argv[2];
};

ProfileStartInputs profile_start_inputs(const LaunchOptions& options) {
    ProfileStartInputs inputs;
    inputs.settings_dir = options.settings_dir;
    if (const char* folder = std::getenv("QUILLMARK_PROFILE_DIR")) inputs.profile_dir_env = folder;
    inputs.folders = profile_folders();
    inputs.now = system_clock().wall_now();
    return inputs;
}

int show_help(char* program) {
    const std::string_view help = command_line_help_text();
    write_all(stdout, help);
    write_all(stdout, "\n");
    if (platform::display_available()) {
        ToolkitArguments arguments(program);
        QApplication application(arguments.argc, arguments.argv);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmark Command Line Arguments"),
                        QString::fromUtf8(help.data(), static_cast<qsizetype>(help.size())), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        // The options and their descriptions stand in columns.
        if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) use_code_font(*text);
        box.exec();
    }
    return 0;
}

// The editor's window until it closes. Everything it started is stopped and joined by the time
// this returns, except job threads still held inside a system call, which stay in the launch's lingering threads.
void run_editor(char* program, const MainWindowConfig& config, LaunchState launch,
                Sender<LaunchRequest> launch_sender) {
    ToolkitArguments arguments(program);
    QApplication application(arguments.argc, arguments.argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark"));
    FileListRelay file_list_relay(std::move(launch_sender));
    application.installEventFilter(&file_list_relay);
    MainWindow window(config, std::move(launch));
    window.show();
    start_window_probe(window);
    application.exec();
}

}  // namespace

int program_main(int argc, char** argv) {
    share_heaps_among_threads();
    std::vector<RawArgument> raw_arguments;
    for (int i = 1; i < argc; ++i) raw_arguments.push_back(raw_argument_from_native(argv[i]));

    const CommandLineOutcome outcome = parse_command_line(raw_arguments);
    if (std::holds_alternative<HelpRequest>(outcome)) return show_help(argv[0]);
    if (const auto* error = std::get_if<CommandLineError>(&outcome)) {
        write_all(stderr, "Quillmark: " + error->message + "\n\n" + std::string(command_line_help_text()) + "\n");
        return command_line_error_status;
    }
    const LaunchOptions& options = std::get<LaunchOptions>(outcome);

    LaunchState launch;
    launch.options = options;
    launch.profile = select_profile_at_start(profile_start_inputs(options));
    const Settings& settings = launch.profile.profile.settings;
    const auto& session_extensions = settings.session_extensions.session;
    if (settings.multi_instance.mode == MultiInstanceMode::session_in_new_instance) {
        launch.session_file = start_choice(options, session_extensions);
    }
    // A later launch of a running profile hands its command line over and ends here, before any
    // window; the first one listens for the rest of its life.
    std::unique_ptr<InstanceListener> instance_listener;
    const std::optional<std::filesystem::path>& settings_path = launch.profile.profile.settings_path;
    if (!instance_handoff_skipped(settings_path.has_value(), settings.multi_instance.mode,
                                  start_choice(options, session_extensions).has_value(), options.multi_instance)) {
        std::error_code no_folder;
        const std::filesystem::path current_folder = std::filesystem::current_path(no_folder);
        InstanceHandoffOutcome handoff =
            run_instance_handoff({*settings_path,
                                  absolute_instance_arguments(raw_arguments, current_folder),
                                  runtime_folder_inputs_from_environment(),
                                  {}});
        if (std::holds_alternative<InstanceHandedOff>(handoff)) return 0;
        if (auto* listening = std::get_if<InstanceListening>(&handoff)) {
            instance_listener = std::move(listening->listener);
            launch.second_launches = std::move(listening->second_launches);
        } else if (auto* independent = std::get_if<InstanceIndependent>(&handoff)) {
            launch.instance_notice = std::move(independent->notice);
        }
    }
    launch.launch_targets = resolve_launch_targets(options, session_extensions);
    const char* profile_dir_env = std::getenv("QUILLMARK_PROFILE_DIR");
    launch.recovery_store = recovery_store_at_start(
        launch.profile, profile_dir_env ? std::optional<std::string>(profile_dir_env) : std::nullopt,
        profile_folders());
    const Theme theme = settings.editor.theme;
    auto [launch_sender, launch_receiver] = make_channel<LaunchRequest>(unbounded);
    launch.launch_requests = std::move(launch_receiver);

    // Off unless the build or the environment names a project key and the service's origin.
    const std::unique_ptr<UsageClient> usage = start_usage_analytics();
    const auto started = std::chrono::steady_clock::now();
    capture_usage_event(*usage, "application started");

    const MainWindowConfig config = main_window_config(options, theme);
    auto lingering = std::make_shared<LingeringThreads>();
    launch.lingering_threads = lingering;
    run_editor(argv[0], config, std::move(launch), std::move(launch_sender));
    // Later launches start their own window from now on.
    instance_listener.reset();
    const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    capture_usage_event(*usage, "application closed", usage_duration_bucket(static_cast<std::uint64_t>(ran.count())));
    shutdown_usage_analytics(*usage);
    // The loop's own result is not passed on: every normal end is status 0.
    constexpr int status = 0;
    // A read held by the kernel (an unreachable network path) was told to stop but cannot return,
    // so its thread cannot be joined: the process ends around it, without unwinding, and the
    // kernel ends the thread. Everything else has been saved and joined by now.
    if (!lingering->join_ended()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace quillmark::app
