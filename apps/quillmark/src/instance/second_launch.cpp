/*
 * Feeds command lines that arrive while the program runs into the open window.
 * install_second_launch wraps up to two receivers in result streams, and both deliver to
 * apply_second_launch. That function restores the window, parses the arguments, answers help
 * requests, errors and a differing read-only policy with a status text, and only then changes
 * window settings, workspace roots and documents. A chosen session goes before listed files, and
 * hiding in the tray comes last.
 */
#include "instance/second_launch.hpp"

#include <QWidget>

#include <filesystem>
#include <system_error>

#include "files/file_commands.hpp"
#include "files/launch_open.hpp"
#include "instance/tray.hpp"
#include "quillmark/startup/launch_targets.hpp"
#include "sessions/session_commands.hpp"
#include "sessions/workspace_commands.hpp"

namespace quillmark::app {

namespace {

constexpr std::string_view activated_text = "Activated existing Quillmark window";

// Expects a policy other than none, since everything but read_only_by_default gets the
// saving-forbidden text; the caller has ruled none out.
std::string_view policy_name(ReadOnlyPolicy policy) {
    return policy == ReadOnlyPolicy::read_only_by_default ? "full read-only launch policy"
                                                          : "saving-forbidden launch policy";
}

// Resolves links and relative parts to an absolute path. That fails for a path that does not
// exist, and then the given path is kept rather than the launch failing.
std::filesystem::path canonical_or_given(const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical;
}

// A path that is missing or cannot be queried counts as no folder, so the caller treats it as a
// file.
bool is_folder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

void bump_editor_revision(AppSignals& cells) {
    cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
}

void raise_always_on_top(AppSignals& cells, QWidget* window) {
    cells.always_on_top.set(true);
    if (window == nullptr || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
    const bool was_visible = window->isVisible();
    // Changing the flag hides the window; it comes back as it was.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (was_visible) window->show();
}

}  // namespace

void install_second_launch(AppState& state, LaunchState& launch) {
    auto streams = std::make_unique<SecondLaunchStreams>();
    const auto stream = [&state](std::string_view thread, std::string_view what, Receiver<LaunchRequest> receiver) {
        return std::make_unique<ResultStream<LaunchRequest>>(
            state.handles.threads, std::string(thread), what, std::move(receiver),
            [&state](LaunchRequest arguments) { apply_second_launch(state, arguments); });
    };
    if (launch.second_launches) {
        streams->second_launches =
            stream(second_launch_results_thread_name, "second-launch stream", std::move(*launch.second_launches));
        // Moving the receiver out leaves the optional filled, so it is reset to show that the
        // channel has been taken.
        launch.second_launches.reset();
    }
    if (launch.launch_requests) {
        streams->launch_requests =
            stream(launch_request_results_thread_name, "launch-request stream", std::move(*launch.launch_requests));
        launch.launch_requests.reset();
    }
    state.second_launch = std::move(streams);
}

void apply_second_launch(AppState& state, const std::vector<std::string>& arguments) {
    restore_from_tray(state, state.tray.get());
    if (arguments.empty()) {
        set_status_text(state, std::string(activated_text));
        return;
    }
    std::vector<RawArgument> raw;
    raw.reserve(arguments.size());
    for (const std::string& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    const CommandLineOutcome outcome = parse_command_line(raw);
    if (std::holds_alternative<HelpRequest>(outcome)) {
        set_status_text(state, "Command-line help is available from ? → Command Line Arguments…");
        return;
    }
    if (const auto* error = std::get_if<CommandLineError>(&outcome)) {
        set_status_text(state, "Routed command line was rejected: " + error->message);
        return;
    }
    const LaunchOptions& options = std::get<LaunchOptions>(outcome);
    // The whole launch is refused before an option takes effect. A launch with no policy, or with
    // the policy this process already has, passes.
    if (options.read_only_policy != ReadOnlyPolicy::none &&
        options.read_only_policy != state.handles.read_only_policy) {
        set_status_text(state, std::string(policy_name(options.read_only_policy)) +
                                   " applies only when starting a process; add -multiInst to start an "
                                   "independent instance");
        return;
    }

    // Options that are absent change nothing: a later launch never shows a hidden tab bar.
    if (options.no_tab_bar) state.cells().tab_bar_hidden.set(true);
    if (options.always_on_top) raise_always_on_top(state.cells(), state.main_window.data());
    if (options.title_suffix) state.cells().title_suffix.set(options.title_suffix);

    std::vector<std::filesystem::path> roots;
    // Folders given as workspaces come first, then folders found among the files. Workspace /a
    // with the paths /b (a folder) and c.txt gives the roots /a and /b and the file c.txt.
    for (const auto& folder : options.workspaces) roots.push_back(canonical_or_given(folder));
    std::vector<std::filesystem::path> files;
    for (const auto& path : options.files) {
        if (is_folder(path)) {
            roots.push_back(canonical_or_given(path));
        } else {
            files.push_back(path);
        }
    }
    // A launch that names no folder leaves the current roots alone.
    if (!roots.empty()) set_workspace_roots(state, roots);

    const StartChoice session = start_choice(options, state.handles.settings.settings.session_extensions.session);
    if (session) {
        open_session_file(state, *session);
    } else if (!files.empty()) {
        open_launch_paths(state, options, files, std::nullopt);
    } else {
        file_commands(state).host().apply_launch_positions_later(launch_positions(options));
        set_status_text(
            state, roots.empty() ? std::string(activated_text) : std::string("Workspace launch routed to this window"));
    }
    if (!session) bump_editor_revision(state.cells());
    // This has to follow the restore at the top, which removes the icon; the tray's status text
    // replaces the one set above.
    if (options.system_tray) (void)move_to_system_tray(state);
}

}  // namespace quillmark::app
