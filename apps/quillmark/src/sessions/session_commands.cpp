/*
 * Ties session files and crash recovery to the window. install_session_commands creates the shared
 * SessionWindowState, then the recovery worker and the result streams, and opens a launch's
 * session last, when the sender it needs exists. Opening and saving check for a refusal, do the
 * file work on a short-lived thread and come back as a message to apply_session_file_result on the
 * window thread. Edits, tab and layout changes all end in schedule_recovery_snapshot, which posts
 * to the worker's handoff. Restoring goes through a SessionHost built anew for each call.
 */
#include "sessions/session_commands.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "files/file_commands.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/file_command_host.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/status_texts.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/view_builders.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

namespace {

// Text and flag are both derived from the same restores, so the bar cannot show a summary that
// disagrees with its visibility. Call it after anything that changes the restores' queue.
void update_recovery_prompt(SessionWindowState& sessions) {
    const RecoveryPromptCounts counts = recovery_prompt_counts(sessions.restores);
    sessions.recovery_banner.set(recovery_banner_text(counts.pending, counts.documents, counts.unsaved));
    sessions.recovery_prompt_flag.set(recovery_is_pending(sessions.restores));
}

// Dereferences both the sessions' state and the file commands, so callers must know that both are
// installed. The host refers to live state and is meant for one call. Its prompt callback ignores
// the bool it is given, because update_recovery_prompt works the answer out from the restores.
SessionHost session_host(SessionAccess session) {
    FileCommandState& files = *session.files;
    return SessionHost{files.host(),
                       files.files,
                       session.sessions->restores,
                       [sessions = session.sessions](bool) { update_recovery_prompt(*sessions); },
                       [&cells = session.documents.cells] { return cells.split_ratio.peek(); },
                       [&cells = session.documents.cells](double fraction) { cells.split_ratio.set(fraction); },
                       [session] { schedule_recovery_snapshot(session, SnapshotDue::at_once); }};
}

// Open and Save Session wait until the user has dealt with the snapshots of earlier runs, and
// until discovery has said whether there are any.
std::optional<std::string> refusal(const SessionWindowState* sessions) {
    // Without session state there is nothing to refuse for; start_session_thread then drops the
    // work by itself.
    if (sessions == nullptr) return std::nullopt;
    // Asked before the restores are: while discovery runs, its snapshots are not in the queue yet,
    // so the restores alone could not tell that some are coming.
    if (sessions->discovering) return "Restore or discard the pending recovery first";
    return session_command_refusal(sessions->restores);
}

// The reader and writer get owned copies and answer on the session stream; each ends after its message.
void start_session_thread(SessionWindowState* sessions, ThreadGroup& threads,
                          std::function<SessionFileMessage()> work) {
    // Each thread gets its own copy of the sender, so the one in the state stays usable for the
    // next command.
    if (sessions == nullptr || !sessions->session_sender) return;
    start_worker_or_exit(threads, std::string(session_file_thread_name), "session file thread",
                         [sender = *sessions->session_sender, work = std::move(work)](std::stop_token) mutable {
                             (void)sender.send(work());
                         });
}

// With the extension "abc", "notes" becomes "notes.abc" while "notes.txt" stays as chosen. The +=
// joins text onto the name, where /= would add a path component. A path that ends in a separator
// has no stem and is returned unchanged.
std::filesystem::path with_default_extension(std::filesystem::path path, const std::string& extension) {
    if (path.has_stem() && !path.has_extension()) path += "." + extension;
    return path;
}

// The discovering flag is cleared before the outcome is looked at, so a failed discovery also ends
// the refusal of Open and Save Session. Found snapshots go to the back of the queue, behind those
// already waiting.
void apply_discovery(SessionWindowState* sessions, AppSignals& cells, RecoveryDiscoveryOutcome outcome) {
    if (sessions == nullptr) return;
    sessions->discovering = false;
    if (auto status = recovery_discovery_status(outcome)) set_status_text(cells, std::move(*status));
    if (outcome) {
        for (LoadedRecoverySnapshot& snapshot : outcome->snapshots) {
            sessions->restores.recovery_queue.push_back(std::move(snapshot));
        }
    }
    // Needed after a failure as well as a success, and only once the queue is filled, since the
    // counts are taken from it.
    update_recovery_prompt(*sessions);
}

// The flag is raised before the thread starts, so no session command can slip in between. The
// result stream also exists before the worker can send.
void start_discovery(SessionAccess session, const RecoveryStore& store) {
    SessionWindowState& sessions = *session.sessions;
    sessions.discovering = true;
    // A capacity of one is enough: the worker sends a single outcome.
    auto [sender, receiver] = make_channel<RecoveryDiscoveryOutcome>(1);
    ThreadGroup& threads = session.handles.threads;
    sessions.discovery_results = std::make_unique<ResultStream<RecoveryDiscoveryOutcome>>(
        threads, "quillmark-results-recovery-discovery", "recovery discovery result stream", std::move(receiver),
        [session](RecoveryDiscoveryOutcome outcome) {
            apply_discovery(session.sessions, session.documents.cells, std::move(outcome));
        });
    // Up to 128 snapshots of 128 MiB are read here, never on the window thread.
    start_worker_or_exit(threads, std::string(recovery_discovery_thread_name), "recovery discovery",
                         [store, sender = std::move(sender)](std::stop_token) mutable {
                             (void)sender.send(discover_recovery_snapshots(store));
                             // Gives up the sending end as soon as the outcome is sent instead of
                             // when the closure is destroyed.
                             sender = {};
                         });
}

// Needs a central widget laid out by a QVBoxLayout; with any other layout, or none, no bar is
// built. The widgets belong to their Qt parents, and the bindings look the session state up
// through the application state each time they run.
void build_recovery_bar(AppState& state, QMainWindow& window) {
    auto* column = qobject_cast<QVBoxLayout*>(window.centralWidget() ? window.centralWidget()->layout() : nullptr);
    if (column == nullptr) return;
    auto* bar = new QWidget(window.centralWidget());
    bar->setObjectName(QStringLiteral("recovery_bar"));
    auto* row = new QHBoxLayout(bar);
    auto* summary = new QLabel(bar);
    summary->setObjectName(QStringLiteral("recovery_summary"));
    // QLabel otherwise guesses the format, and text that looks like markup would be rendered as
    // rich text.
    summary->setTextFormat(Qt::PlainText);
    QFont bold = summary->font();
    bold.setBold(true);
    summary->setFont(bold);
    auto restore = make_button(make_plain_label(QStringLiteral("Restore with current tabs")).release(),
                               [&state] { restore_recovery_command(state); });
    restore->setObjectName(QStringLiteral("recovery_restore"));
    auto discard = make_button(make_plain_label(QStringLiteral("Discard")).release(),
                               [&state] { discard_recovery_command(state); });
    discard->setObjectName(QStringLiteral("recovery_discard"));
    row->addWidget(summary);
    // The layout reparents the button to the bar, which deletes it later, so the smart pointer has
    // to give it up here.
    row->addWidget(restore.release());
    row->addWidget(discard.release());
    row->addStretch(1);
    bind_text(*summary, [&state] { return QString::fromStdString(session_state(state)->recovery_banner.get()); });
    // The theme is read from the plain settings, so the settings revision is read first to make
    // the binding run again when they change.
    bind_style(*bar, [&state] {
        (void)state.cells().settings_revision.get();
        // Distraction-free mode only hides the bar. The flag stays set, so the bar comes back when
        // the mode is left and snapshots still wait.
        const bool shown = session_state(state)->recovery_prompt_flag.get() &&
                           state.cells().window_mode.get() != WindowMode::distraction_free;
        return style_recovery_bar(make_ui_palette(state.handles.settings.settings.editor.theme), shown);
    });
    column->insertWidget(0, bar);
}

// Tab and layout changes are written at once, everything else one interval after it happened.
void watch_for_snapshots(AppState& state, QObject& owner) {
    // The signals are read with get so that the effect runs again when they change, even where the
    // value itself is thrown away. They are read before the early return for the same reason.
    bind_effect(owner, [&state] {
        (void)state.cells().editor_revision.get();
        // Language, encoding and other document state changed by a command.
        (void)state.cells().editor_state_trigger.get();
        const SplitLayout& layout = state.cells().split_layout.get();
        const double divider = state.cells().split_ratio.get();
        SessionWindowState* sessions = session_state(state);
        if (sessions == nullptr) return;
        const std::size_t documents = state.handles.document_store.documents().size();
        // Going from 3 documents to 2 is structural and written at once; going from 2 to 3 is not
        // by itself, and waits for the interval unless the layout or the divider changed too.
        const bool structural = documents < sessions->documents_seen || layout != sessions->layout_seen ||
                                divider != sessions->divider_seen;
        // Remembered on each run, so one change counts as structural once and the next plain edit
        // goes back to the interval.
        sessions->documents_seen = documents;
        sessions->layout_seen = layout;
        sessions->divider_seen = divider;
        schedule_recovery_snapshot(state, structural ? SnapshotDue::at_once : SnapshotDue::after_interval);
    });
}

}  // namespace

SessionWindowState* session_state(AppState& state) { return state.sessions.get(); }

SessionAccess::SessionAccess(AppState& state)
    : sessions(state.sessions.get()), documents(state), handles(state.handles), files(state.file_commands.get()) {}

// The order matters. The state comes first because the callbacks look it up, and the file commands
// must already be installed because their read replies are hooked up here.
void install_session_commands(AppState& state, QMainWindow& window, const LaunchState& launch) {
    state.sessions = std::make_unique<SessionWindowState>();
    SessionWindowState& sessions = *state.sessions;
    sessions.automatic_session = launch.session_file;
    // The subscription is kept in the session state, beside the handoff that its requests are
    // posted to.
    sessions.document_changes = state.events.document_changed.subscribe(
        DocumentChangeStage::recovery, [&state](DocumentId, const TextChange&) { post_recovery_after_edit(state); });
    ThreadGroup& threads = state.handles.threads;

    std::optional<RecoverySource> own;
    // With no store, or when the claim fails, the worker is still created but gets no source of
    // its own. The rest of the code therefore always finds a handoff, and a failure costs only a
    // status text.
    if (launch.recovery_store) {
        if (auto claimed = allocate_recovery_identity(*launch.recovery_store)) {
            own = std::move(*claimed);
        } else {
            set_status_text(state, "Recovery snapshots are unavailable: " + recovery_error_text(claimed.error()));
        }
    }
    RecoveryWorkerParts worker = make_recovery_worker(std::move(own), state.clock());
    sessions.recovery = worker.handoff;
    start_worker_or_exit(threads, std::string(recovery_thread_name), "recovery worker", std::move(worker.body));
    sessions.recovery_results = std::make_unique<ResultStream<RecoveryResult>>(
        threads, std::string(recovery_results_thread_name), "recovery result stream", std::move(worker.results),
        [&state](RecoveryResult result) {
            // Looked up on delivery rather than captured, so a result that arrives when there is
            // no session state is dropped.
            SessionWindowState* current = session_state(state);
            if (current == nullptr) return;
            SessionHost host = session_host(state);
            // The preference is read when the result arrives, so a change made since the request
            // is taken into account.
            apply_recovery_result(host, *current->recovery, result,
                                  state.handles.settings.settings.backup.session_snapshot_enabled);
        });

    // Unbounded, so a reader or writer thread never waits for room to deliver its message.
    auto [sender, receiver] = make_channel<SessionFileMessage>(unbounded);
    sessions.session_sender = std::move(sender);
    sessions.session_results = std::make_unique<ResultStream<SessionFileMessage>>(
        threads, std::string(session_results_thread_name), "session result stream", std::move(receiver),
        [&state](SessionFileMessage message) { apply_session_file_result(state, std::move(message)); });

    FileCommandState& files = file_commands(state);
    // Replies to reads of stored documents go to the restores that asked for them, through a host
    // built at the moment of the reply.
    files.files.stored_read_replies = [&state](const StoredDocumentRead& read, FileReadResult result) {
        SessionHost host = session_host(state);
        apply_stored_document_read(host, read, std::move(result));
    };

    // When discovery is skipped the discovering flag stays false, so the session commands are not
    // held back.
    if (launch.recovery_store && !launch.options.no_session) start_discovery(state, *launch.recovery_store);
    build_recovery_bar(state, window);
    watch_for_snapshots(state, window);
    if (const auto* target = std::get_if<SessionLaunchTarget>(&launch.launch_targets)) {
        open_session_file(state, target->session);
    }
}

// The refusal comes before the file dialog, so the user is not asked for a file that would then
// not be opened. A cancelled dialog changes nothing.
void open_session_command(SessionAccess session) {
    if (auto refused = refusal(session.sessions)) {
        set_status_text(session.documents.cells, std::move(*refused));
        return;
    }
    FileCommandState& files = *session.files;
    const Settings& settings = session.handles.settings.settings;
    const auto path =
        files.dialogs->ask_open_file("Open Quillmark session", session_file_filter(settings.session_extensions.session),
                                     dialog_start_directory(session.documents.store, settings.default_directory));
    if (!path) return;
    open_session_file(session, *path);
}

// Makes no refusal check of its own; the menu command does that before calling. The path is copied
// into the thread's work, so the caller's reference need not outlive the call.
void open_session_file(SessionAccess session, const std::filesystem::path& path) {
    set_status_text(session.documents.cells, "Opening session…");
    start_session_thread(session.sessions, session.handles.threads, [path]() -> SessionFileMessage {
        // This inner name is the content read from the file and hides the access parameter, which
        // the reader thread must not touch.
        auto session = read_session_file(path);
        if (!session) return SessionOpenFailed{session_file_error_text(session.error()), path};
        return SessionOpened{std::move(*session), path};
    });
}

// Both checks run before the dialog: first whether saving is allowed at all, then whether recovery
// is still pending.
void save_session_command(SessionAccess session) {
    FileCommandHost& host = session.files->host();
    if (!ensure_saving_allowed(host)) return;
    if (auto refused = refusal(session.sessions)) {
        set_status_text(session.documents.cells, std::move(*refused));
        return;
    }
    const std::vector<std::string>& extensions = session.handles.settings.settings.session_extensions.session;
    const std::string extension = default_session_extension(extensions);
    SaveDialogRequest request{"Save Quillmark session", "Quillmark Session." + extension};
    request.filter = session_file_filter(extensions);
    // The answer arrives through a callback, possibly after this function has returned, so the
    // access and the extension are captured by value.
    host.start_save_dialog(request, [session, extension](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        const std::filesystem::path path = with_default_extension(*chosen, extension);
        const AppSignals& cells = session.documents.cells;
        // Built on the window thread once a path is chosen, so it holds the tabs as they are then.
        // The writer works on this copy and never reads the live documents.
        SavedSession saved =
            build_saved_session(session.documents.store, cells.split_layout.peek(), cells.split_ratio.peek());
        start_session_thread(session.sessions, session.handles.threads,
                             [path, saved = std::move(saved)]() -> SessionFileMessage {
                                 auto written = write_session_file(path, saved);
                                 if (!written) return SessionSaved{path, session_file_error_text(written.error())};
                                 return SessionSaved{path, std::nullopt};
                             });
    });
}

// Expects the file commands to be installed, since the host is fetched before the message is
// examined. The failure branches report in the status bar and in a dialog and leave the open tabs
// alone.
void apply_session_file_result(SessionAccess session, SessionFileMessage message) {
    FileCommandHost& host = session.files->host();
    AppSignals& cells = session.documents.cells;
    if (auto* opened = std::get_if<SessionOpened>(&message)) {
        SessionHost opener = session_host(session);
        apply_opened_session(opener, std::move(opened->session), opened->path);
    } else if (auto* failed = std::get_if<SessionOpenFailed>(&message)) {
        set_status_text(cells, "Session open failed");
        host.show_error_dialog("Could not open session", failed->error);
    } else if (auto* saved = std::get_if<SessionSaved>(&message)) {
        // An absent error is the writer's sign of success.
        if (!saved->error) {
            set_status_text(cells, "Session saved: " + display_path(saved->path));
        } else {
            set_status_text(cells, "Session save failed");
            host.show_error_dialog("Could not save session", *saved->error);
        }
    }
}

void restore_recovery_command(SessionAccess session) {
    if (session.sessions == nullptr) return;
    SessionHost host = session_host(session);
    // The qualified name picks the core's function, which takes the host, over the wrapper of the
    // same name.
    quillmark::restore_recovery_command(host);
}

void discard_recovery_command(SessionAccess session) {
    if (session.sessions == nullptr) return;
    SessionHost host = session_host(session);
    quillmark::discard_recovery_command(host);
}

// The interval is held to 1 to 60 seconds: a setting of 0 waits 1 second and 300 waits 60. A
// request is posted even when snapshots are switched off, with the preference passed along for the
// core to act on.
void schedule_recovery_snapshot(SessionAccess session, SnapshotDue due) {
    SessionWindowState* sessions = session.sessions;
    if (sessions == nullptr || !sessions->recovery) return;
    const BackupPreferences& backup = session.handles.settings.settings.backup;
    const Duration interval = due == SnapshotDue::at_once
                                  ? Duration::zero()
                                  : std::chrono::duration_cast<Duration>(std::chrono::seconds(
                                        std::clamp<std::uint16_t>(backup.snapshot_interval_seconds, 1, 60)));
    (void)post_recovery_request(*sessions->recovery, *session.handles.clock, session.documents.store,
                                session.documents.cells.split_layout.peek(), sessions->restores,
                                session.documents.cells.split_ratio.peek(), interval, backup.session_snapshot_enabled);
}

void post_recovery_after_edit(SessionAccess session) {
    schedule_recovery_snapshot(session, SnapshotDue::after_interval);
}

void stop_recovery_snapshots(SessionAccess session) {
    SessionWindowState* sessions = session.sessions;
    if (sessions == nullptr || !sessions->recovery) return;
    quillmark::stop_recovery_snapshots(*sessions->recovery, sessions->restores);
}

// False covers both a successful save and every case with nothing to save; only a failed write
// gives true. It writes on the calling thread, so the outcome is known before the exit goes on.
bool save_automatic_session(SessionAccess session) {
    SessionWindowState* sessions = session.sessions;
    if (sessions == nullptr || !sessions->automatic_session) return false;
    const Settings& settings = session.handles.settings.settings;
    if (settings.multi_instance.mode != MultiInstanceMode::session_in_new_instance) return false;
    if (session.handles.read_only_policy == ReadOnlyPolicy::saving_forbidden) return false;
    const DocumentManager& manager = session.documents.store;
    // A single document with unsaved changes is enough to leave the session file as it was.
    if (std::any_of(manager.documents().begin(), manager.documents().end(), [](const auto& e) { return e.dirty; })) {
        return false;
    }
    const AppSignals& cells = session.documents.cells;
    const SavedSession saved = build_saved_session(manager, cells.split_layout.peek(), cells.split_ratio.peek());
    if (auto written = write_session_file(*sessions->automatic_session, saved); !written) {
        set_status_text(session.documents.cells, "Automatic session save failed");
        session.files->host().show_error_dialog("Could not save session on exit",
                                                session_file_error_text(written.error()));
        return true;
    }
    return false;
}

}  // namespace quillmark::app
