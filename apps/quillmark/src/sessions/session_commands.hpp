// The window side of sessions and crash recovery: File > Open Session… and Save Session… with
// their reader and writer threads and result stream, the recovery store claimed at start with the
// discovery of earlier runs' snapshots (off the window thread), the recovery worker and its result
// stream, the recovery bar, and the snapshot requests that follow edits and tab changes. The core
// restores (sessions/session_restore) do the document work. Window thread only; the threads are
// stopped and joined by the application state's teardown.
#pragma once

#include <QMainWindow>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quillmark/reactive/signal.hpp"
#include "quillmark/sessions/recovery_worker.hpp"
#include "window_core/app_state.hpp"
#include "window_core/launch_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

struct SessionOpened {
    SavedSession session;
    std::filesystem::path path;
};
struct SessionOpenFailed {
    std::string error;
    std::filesystem::path path;
};
struct SessionSaved {
    std::filesystem::path path;
    std::optional<std::string> error;
};
using SessionFileMessage = std::variant<SessionOpened, SessionOpenFailed, SessionSaved>;

using RecoveryDiscoveryOutcome = std::expected<RecoveryDiscovery, RecoveryError>;

inline constexpr std::string_view session_results_thread_name = "quillmark-results-session";
inline constexpr std::string_view recovery_results_thread_name = "quillmark-results-recovery";
inline constexpr std::string_view recovery_discovery_thread_name = "quillmark-recovery-discovery";
inline constexpr std::string_view session_file_thread_name = "quillmark-session-file";

class SessionWindowState {
public:
    SessionRestores restores;
    std::shared_ptr<RecoveryHandoff> recovery;
    // Set from start until the discovery of earlier runs' snapshots has ended.
    bool discovering = false;
    std::optional<Sender<SessionFileMessage>> session_sender;
    std::unique_ptr<ResultStream<SessionFileMessage>> session_results;
    std::unique_ptr<ResultStream<RecoveryResult>> recovery_results;
    std::unique_ptr<ResultStream<RecoveryDiscoveryOutcome>> discovery_results;
    // What the last snapshot request saw, to tell a closed tab (written at once) from an edit.
    std::size_t documents_seen = 0;
    SplitLayout layout_seen;
    double divider_seen = 0.5;
    // The session a launch in its own instance opened; written back at exit.
    std::optional<std::filesystem::path> automatic_session;
    // An edit makes a recovery snapshot due after the interval; other kept changes ask for theirs.
    EventSubscription document_changes;
    // Set while snapshots of earlier runs wait for Restore or Discard; the recovery bar's summary.
    Signal<bool> recovery_prompt_flag;
    Signal<std::string> recovery_banner;
};

// Starts the recovery worker (with this run's claim on `launch.recovery_store`, if any), the
// discovery, the session stream, the recovery bar above the editor area and the snapshot requests,
// and opens the launch's session file. Once, after the file commands.
void install_session_commands(AppState& state, QMainWindow& window, const LaunchState& launch);
[[nodiscard]] SessionWindowState* session_state(AppState& state);

// What the session commands and the recovery snapshots reach: the sessions' state (absent until
// it is installed), the open documents with the split cells, the shared handles (the settings,
// the clock, the threads, the read-only policy) and the file commands (absent until they are
// installed), whose host opens the session's files and shows its dialogs. An `AppState&` converts
// to it.
struct SessionAccess {
    SessionAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    SessionWindowState* sessions;
    DocumentAccess documents;
    AppHandles& handles;
    FileCommandState* files;
};

void open_session_command(SessionAccess session);
void save_session_command(SessionAccess session);
// Reads the session file on its own thread; the result replaces the open tabs ("Opening session…").
void open_session_file(SessionAccess session, const std::filesystem::path& path);
void apply_session_file_result(SessionAccess session, SessionFileMessage message);

void restore_recovery_command(SessionAccess session);
void discard_recovery_command(SessionAccess session);

// A snapshot request: due after the snapshot interval, or at once.
void schedule_recovery_snapshot(SessionAccess session, SnapshotDue due);
// The editor's change callback: a request due one interval after the edit.
void post_recovery_after_edit(SessionAccess session);
// The clean exit's last step: the snapshot is deleted and nothing more is written.
void stop_recovery_snapshots(SessionAccess session);
// The exit's automatic session (a session launch in its own instance): true when it failed.
[[nodiscard]] bool save_automatic_session(SessionAccess session);

}  // namespace quillmark::app
