#include "instance/program_exit.hpp"

#include <QApplication>

#include "files/file_commands.hpp"
#include "quillmark/files/save_all.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/session_commands.hpp"
#include "tools/external_commands.hpp"
#include "updates/update_commands.hpp"

namespace quillmark::app {

namespace {

// How long the exit waits, in all, for the background work it stops; what still runs then ends
// with the process.
constexpr auto background_stop_wait = std::chrono::seconds(2);

}  // namespace

bool request_exit(AppState& state) {
    state.ports.program_exit.exit_intended();
    FileCommandState& commands = file_commands(state);
    ExitSteps steps;
    steps.save_automatic_session = [&state] { return save_automatic_session(state); };
    steps.save_project_workspaces = [&state] { return confirm_exit_project_panels(state); };
    steps.persist_settings = [&state] { persist_settings_and_report(state); };
    steps.hand_off_update = [&state] { return state.updates && hand_off_update_at_exit(state); };
    steps.stop_background_work = [&state, &commands] {
        // One deadline for everything the exit stops: 2 seconds in all.
        const Instant deadline = state.clock().now() + background_stop_wait;
        cancel_background_operations(state.external_commands.get(), state.clock(), deadline);
        commands.files.cancel_pending_file_operations();
        commands.shortcuts.cancel_pending();
        stop_recovery_snapshots(state);
        state.ports.program_exit.stop_background(deadline);
    };
    return quillmark::request_exit(commands.host(), steps);
}

void exit_program(AppState& state) {
    if (request_exit(state)) return;
    file_commands(state).exit_agreed = true;
    QApplication::quit();
}

}  // namespace quillmark::app
