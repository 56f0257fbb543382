// External commands in the window: a command is planned from the active document, confirmed by
// the user and handed to a worker; the workers' events come back to the window thread in order
// and fill the Command Output, a capture-mode run's with its one result at the end. Monitor-mode
// runs stay registered until they report their end, so Stop reaches them; capture-mode runs end
// by their time limit. Every run is ended and joined when the window goes.
// The Run menu lists "Run…", the saved commands and "Modify Shortcut/Delete Command…".
// Window thread only.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "quillmark/tools/command_output.hpp"
#include "tools/tool_access.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

// The Run dialog's form: it outlives the dialog's window and is never written to disk.
struct CommandForm {
    std::optional<std::size_t> index;  // the saved command shown; none for a new command
    ExternalCommand command;
    Text status;       // the dialog's status line; empty shows the hint
    Counter revision;  // bumped when the form is loaded or reset, so an open dialog re-reads it
    Counter edits;     // bumped when a field is typed in
};

class ExternalCommandSession {
public:
    explicit ExternalCommandSession(AppState& state);
    ~ExternalCommandSession();
    ExternalCommandSession(const ExternalCommandSession&) = delete;
    ExternalCommandSession& operator=(const ExternalCommandSession&) = delete;

    CommandOutput output;
    Counter output_revision;  // bumped after every change of the output
    // The monitor-mode runs that have not reported their end, by operation id.
    std::set<std::uint64_t> running;
    Signal<std::size_t> running_count;
    std::uint64_t next_operation_id = 1;
    CommandForm form;

private:
    std::unique_ptr<QObject> receiver_;  // the workers' events are queued to it

public:
    // Declared last: it stops and joins every run before the receiver goes.
    std::unique_ptr<ExternalCommandRunner> runner;
};

[[nodiscard]] ExternalCommandSession& external_command_session(AppState& state);
// Built by the shell before the Run menu and the Command Output are installed.
void build_external_command_session(AppState& state);

// Plans, confirms and starts the command; true when a worker was started.
bool run_external_command(AppState& state, const ExternalCommand& command);
void apply_external_command_event(ToolAccess tools, const ExternalCommandEvent& event);

void append_command_output_line(ExternalCommandSession& session, AppSignals& cells, std::string text);
void set_command_output_visible(AppSignals& cells, bool visible);
// The Command Output page's toolbar.
void stop_external_commands(ExternalCommandSession& session, AppSignals& cells);
// At exit: asks every running command to stop and waits for them until the deadline at most; nothing
// without the session.
void cancel_background_operations(ExternalCommandSession* session, const Clock& clock, Instant deadline);
void clear_command_output(ExternalCommandSession& session, AppSignals& cells);
void close_command_output(AppSignals& cells);

// A Run menu entry: the saved command at `index`, when it still bears the name the entry showed.
void run_saved_command(AppState& state, std::size_t index, const std::string& shown_name);

// The tools area's entries in the command table: the saved commands (a chord runs the entry at its
// place, a row the entry it showed), the Run menu's own rows and the Tools menu's hashes, each
// taking its algorithm. The shell registers them once, before anything shows or runs a command.
void register_tools_commands(AppState& state);
// The Run menu and the Command Output page.
void install_external_commands(AppState& state, QMenu* run_menu);

}  // namespace quillmark::app
