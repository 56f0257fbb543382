/*
 * Connects the file logic, which knows no window, to the running application. AppFileHost answers
 * that logic's calls with dialogs, editor buffers, status text and ports, while FileCommandState
 * holds the dialogs, worker handles and reply streams. Commands post work to background workers;
 * their replies come back through result streams, whose handlers apply them by way of the host.
 * install_file_commands must run before the commands here are used, since they dereference the
 * state it creates.
 */
#include "files/file_commands.hpp"

#include <QApplication>
#include <QTimer>

#include <algorithm>

#include <Qsci/qsciscintilla.h>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "files/launch_open.hpp"
#include "files/untitled_name_window.hpp"
#include "platform/trash.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_dialogs.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/file_rename.hpp"
#include "quillmark/files/launch_positions.hpp"
#include "quillmark/files/recent_files.hpp"
#include "quillmark/files/save_all.hpp"
#include "quillmark/syntax/language_resolution.hpp"
#include "widgets/style_binding.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/state_helpers.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

// Holds references and no data of its own, so the application state and the command state must
// both outlive it. Many overrides forward to a free function of the same name, hence the app::
// prefix: without it the call would find the member itself.
class AppFileHost final : public FileCommandHost {
public:
    AppFileHost(AppState& state, FileCommandState& commands) : state_(state), commands_(commands) {}

    DocumentManager& documents() override { return state_.handles.document_store; }
    const SplitLayout& split_layout() override { return state_.cells().split_layout.peek(); }
    // The change is made on a copy and then set as a whole, so readers of the cell don't see a
    // half-changed layout. The active document is synced last because it follows from the new
    // layout.
    void update_split_layout(const std::function<void(SplitLayout&)>& change) override {
        SplitLayout layout = state_.cells().split_layout.peek();
        change(layout);
        state_.cells().split_layout.set(std::move(layout));
        sync_active_document(state_);
    }
    Settings& settings() override { return state_.handles.settings.settings; }
    const Clock& clock() override { return state_.clock(); }
    ReadOnlyPolicy read_only_policy() override { return state_.handles.read_only_policy; }

    void set_status_text(std::string text) override { app::set_status_text(state_, std::move(text)); }
    void show_error_dialog(std::string title, std::string text) override {
        commands_.dialogs->show_message(title, text, MessageLevel::error);
    }
    void show_warning_dialog(std::string title, std::string text) override {
        commands_.dialogs->show_message(title, text, MessageLevel::warning);
    }
    QuestionAnswer ask(const Question& question) override { return commands_.dialogs->ask(question); }
    std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest& request) override {
        return commands_.dialogs->ask_save_path(request, start_folder(request));
    }
    void start_save_dialog(const SaveDialogRequest& request,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        commands_.dialogs->start_save_dialog(request, start_folder(request), std::move(on_answer));
    }
    // A folder named in the request wins. Otherwise a request that declines a start folder gets
    // none, and the rest get one worked out from the open documents and the default directory
    // setting.
    std::optional<std::filesystem::path> start_folder(const SaveDialogRequest& request) {
        if (request.start_folder) return request.start_folder;
        if (!request.use_start_folder) return std::nullopt;
        return dialog_start_directory(documents(), settings().default_directory);
    }

    std::expected<DocumentId, std::string> add_document(DocumentContent content, NewDocumentOptions options) override {
        // Copied before the content is moved away, as the path is needed again after the document
        // has been added.
        const std::optional<std::filesystem::path> path = content.path;
        auto added = add_document_entry(state_, std::move(content), options.dirty, options.tab_color,
                                        std::move(options.language_override), std::move(options.untitled),
                                        options.behind_active);
        // A failed add, or a document without a file, leaves nothing to watch.
        if (added && path) watch_document_folder(*path);
        return added;
    }
    void activate_document_tab(DocumentId id) override { app::activate_document_tab(state_, id); }
    void remove_document_views(DocumentId id) override { remove_document_from_window(state_, id); }
    void new_untitled_document() override { (void)app::new_untitled_document(state_); }

    // The settings are stored and announced first; the refresh then posts the new list of paths to
    // the probe, which makes replies for the old list stale.
    void recent_files_changed() override {
        persist_settings_and_report(state_);
        publish_settings_change(state_);
        refresh_recent_files(state_);
    }
    void document_saved(DocumentId id) override {
        // The editor's own modified state follows the document's.
        if (EditorBuffer* buffer = state_.document_views().buffer(id)) {
            // Scintilla counts changes from its save point, so setting it here makes the text as
            // it is now the unmodified one. A document without a buffer skips just this step.
            buffer->owner().SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
        }
        state_.ports.document_lifecycle.named(id);
        if (const DocumentEntry* entry = documents().find_document_entry(id); entry && entry->path) {
            // Save As may have moved the document to another folder, so the watch is requested at
            // each save, not just at opening.
            watch_document_folder(*entry->path);
        }
        state_.ports.document_save.saved(id);
        state_.ports.recovery.snapshot_due(SnapshotDue::at_once);
    }
    void document_state_changed() override { notify_document_state(state_); }
    void snapshot_recovery_now() override { state_.ports.recovery.snapshot_due(SnapshotDue::at_once); }
    void report_history_trim(const HistoryTrimReport& report) override {
        // After the command's own status text, which it replaces.
        if (auto text = history_trim_text(report)) {
            // Queued for the next turn of the event loop, with the text copied, since the report
            // may be gone by then. A report that yields no text leaves the command's status in
            // place.
            QTimer::singleShot(0, state_.main_window.data(),
                               [&state = state_, text = *text] { app::set_status_text(state, text); });
        }
    }
    bool save_remote_document(DocumentId id, std::function<void()> after) override {
        // Without a remote save service the answer is false and the callback is neither moved nor
        // called, so the caller still holds the decision to save locally.
        return state_.remote_saves && state_.remote_saves->save_remote_document(id, std::move(after));
    }
    void refocus_active_editor() override { app::refocus_active_editor(state_); }

    // Returns the undo treatment used, and the unchanged request when the document has no buffer.
    // The size test takes the larger of removed and inserted bytes: replacing bytes 100 to 110 by
    // a text of background_load_bytes compares that length, not 10, and so takes the load path if
    // the history is cleared.
    ReloadUndo replace_document_text(DocumentId id, const TextReplacement& edit, ReloadUndo undo) override {
        EditorBuffer* buffer = state_.document_views().buffer(id);
        if (buffer == nullptr) return undo;
        // A large edit made through the component freezes the window while it copies. One that
        // Undo need not reverse goes in like an opened text instead; one kept in the history goes
        // through the component, which keeps the removed bytes for Undo.
        if (undo == ReloadUndo::cleared &&
            std::max(edit.end - edit.start, edit.replacement.size()) >= background_load_bytes) {
            buffer->replace_as_load(edit.start, edit.end, edit.replacement, edit.text_after);
            return ReloadUndo::cleared;
        }
        apply_document_edit(*buffer, {edit.start, edit.end, edit.replacement},
                            {undo == ReloadUndo::kept ? EditUndo::one_step : EditUndo::cleared, true});
        return undo;
    }
    void redraw_document(DocumentId id) override {
        DocumentWindowParts* parts = state_.document_views().find(id);
        if (parts == nullptr) return;
        // A text still loading arrives at its save point; waiting for it here would freeze the window.
        if (!parts->buffer->loading()) parts->buffer->owner().SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
        // Entries can be null, so each view is checked before its viewport is repainted.
        for (const auto& view : parts->views) {
            if (view) view->viewport()->update();
        }
    }
    void place_active_caret(std::size_t offset) override {
        const std::optional<DocumentId> id = documents().active_id();
        EditorBuffer* buffer = id ? state_.document_views().buffer(*id) : nullptr;
        if (buffer == nullptr) return;
        // The offset may lie in text that has not arrived yet, so the caret waits for the load.
        // The document is captured by id, because another may be active by then; in that case the
        // caret of the newly active document is left alone.
        buffer->when_loaded([&state = state_, id = *id, offset] {
            if (state.handles.document_store.active_id() != id) return;
            run_on_active_editor(state, [offset](EditorView& view) {
                // The offset counts in the document's text and must be translated to the
                // component's own position.
                view.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                                   static_cast<unsigned long>(view.component_position(offset)));
            });
        });
    }
    void watch_document_folder(const std::filesystem::path& path) override { commands_.watch_document_folder(path); }
    void close_editor_popups() override { app::close_editor_popups(state_); }
    std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) override {
        return platform::move_to_trash(path);
    }
    void apply_launch_positions_later(const LaunchPositions& positions) override {
        // Nothing is scheduled for an empty request. Otherwise the positions are copied into the
        // deferred task, as the reference does not last until it runs.
        if (positions.empty()) return;
        // The editor view of a document just added exists by then.
        state_.deferred().schedule(DeferredKind::launch_positions, [&state = state_, positions] {
            // Resolved against the document that is active when the task runs, which lets callers
            // ask before the launch files have been opened.
            const DocumentEntry* entry = state.handles.document_store.active_document_entry();
            if (entry == nullptr) return;
            auto regions = resolve_launch_regions(entry->text, positions);
            if (!regions) {
                // Positions that can't be resolved are explained in the status text, and the
                // selection stays as it was.
                app::set_status_text(state, regions.error());
                return;
            }
            if (regions->empty()) return;
            bool placed = false;
            run_on_active_editor(state, [&](EditorView& view) {
                for (std::size_t i = 0; i < regions->size(); ++i) {
                    const auto [anchor, caret] = (*regions)[i];
                    const auto shown_caret = static_cast<unsigned long>(view.component_position(caret));
                    const long shown_anchor = view.component_position(anchor);
                    // The first region replaces the existing selection and the later ones add to
                    // it; adding from the start would keep the old caret as an extra. Scintilla
                    // takes the caret before the anchor: regions (3, 7) and (10, 12), given as
                    // anchor and caret, are sent as set 7, 3 and then add 12, 10 when positions
                    // map one to one.
                    if (i == 0) {
                        view.SendScintilla(QsciScintillaBase::SCI_SETSELECTION, shown_caret, shown_anchor);
                    } else {
                        view.SendScintilla(QsciScintillaBase::SCI_ADDSELECTION, shown_caret, shown_anchor);
                    }
                }
                view.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
                placed = true;
            });
            // The flag stays false when no active editor ran the lambda, and then no placement is
            // announced.
            if (placed) app::set_status_text(state, launch_regions_status(*regions));
        });
    }
    // Follows document_saved except for the save point and the save notice: a rename writes no
    // text, so unsaved changes must stay marked as such.
    void document_renamed(DocumentId id) override {
        state_.ports.document_lifecycle.named(id);
        if (const DocumentEntry* entry = documents().find_document_entry(id); entry && entry->path) {
            watch_document_folder(*entry->path);
        }
        state_.ports.recovery.snapshot_due(SnapshotDue::at_once);
    }
    void open_shortcut(const std::filesystem::path& path, const OpenFileOptions& options) override {
        inspect_shortcut_path(*this, commands_.shortcuts, path, options);
    }

private:
    AppState& state_;
    FileCommandState& commands_;
};

// The host keeps a reference to this object, so it must not move in memory; install_file_commands
// therefore holds it behind a pointer.
FileCommandState::FileCommandState(AppState& state, std::unique_ptr<DialogService> dialogs_)
    : dialogs(std::move(dialogs_)), host_(std::make_unique<AppFileHost>(state, *this)) {}

FileCommandState::~FileCommandState() = default;

FileCommandHost& FileCommandState::host() { return *host_; }

void FileCommandState::watch_document_folder(const std::filesystem::path& path) {
    // Without a running watcher, or for a bare file name such as "notes.txt" that has no parent
    // folder, there is nothing to register.
    if (!document_watch || !path.has_parent_path()) return;
    // Canonicalising and registering happen on the watcher's thread; a refusal comes back as a batch.
    document_watch->watch_folder(path.parent_path(), WatchDepth::folder_only);
}

void start_document_watching(FileCommandAccess files, ThreadGroup& threads, const Clock& clock) {
    FileCommandState& commands = files.commands;
    auto watch = start_folder_watch(clock, document_watch_timing);
    if (!watch) {
        // A failed start is reported and not fatal: document_watch stays empty, and later requests
        // to watch a folder return at once.
        set_status_text(files.settings.cells, "File monitoring unavailable: " + watch.error());
        return;
    }
    commands.document_watch.emplace(std::move(watch->watch));
    // The handler keeps a reference to the command state, so the stream must not deliver after
    // that state is gone. The stream is a member of it.
    commands.watch_batches = std::make_unique<ResultStream<WatchMessage>>(
        threads, std::string(watch_results_thread_name), "document watcher result stream", std::move(watch->batches),
        [&commands](WatchMessage message) { apply_file_watch_events(commands.host(), commands.files, message); });
}

// Three workers are set up alike: the handle for posting is stored, the coordinator starts on its
// own named thread, and a result stream passes each reply to its handler. The handlers look the
// command state up again through the application state.
void install_file_commands(AppState& state, std::unique_ptr<DialogService> dialogs) {
    state.file_commands = std::make_unique<FileCommandState>(state, std::move(dialogs));
    // Taken after the assignment above; before it there is no object to refer to.
    FileCommandState& commands = *state.file_commands;

    ThreadGroup& threads = state.handles.threads;
    FileIoWorkerParts io = make_file_io_worker(FileIoWorkerConfig{}, state.clock(), state.handles.lingering_threads);
    commands.files.worker = std::move(io.handle);
    start_worker_or_exit(threads, std::string(file_io_thread_name), "file I/O worker", std::move(io.coordinator));
    commands.read_replies = std::make_unique<ResultStream<FileReadReplyCell>>(
        threads, std::string(file_io_results_thread_name), "file I/O result stream", std::move(io.replies),
        [&state](FileReadReplyCell cell) {
            FileCommandState& files = file_commands(state);
            apply_file_io_result(files.host(), files.files, cell);
            // An optional hook, run after the reply has been applied so that it sees the finished
            // result.
            if (files.after_file_reply) files.after_file_reply();
        });
    // The files of a long list arrive one after another: the tab strip, the Document List and the
    // other views of the open documents follow once a run of them, not once a file.
    commands.read_replies->handle_in_runs(
        [&state](const FileReadReplyCell& cell) { return answers_batch_open(file_commands(state).files, cell); });

    RecentProbeParts probe =
        make_recent_file_probe(RecentProbeConfig{}, state.clock(), state.handles.lingering_threads);
    // The mailbox is stored before the first refresh at the end of this function, which posts
    // nothing while it is missing.
    commands.probe = probe.mailbox;
    start_worker_or_exit(threads, std::string(recent_probe_thread_name), "recent-file probe worker",
                         std::move(probe.coordinator));
    commands.probe_replies = std::make_unique<ResultStream<RecentProbeReplyCell>>(
        threads, std::string(recent_probe_results_thread_name), "recent-file probe result stream",
        std::move(probe.replies),
        [&state](RecentProbeReplyCell cell) { apply_recent_file_probe_results(state, cell); });

    ShortcutWorkerParts shortcut_worker =
        make_shortcut_worker(FileIoWorkerConfig{}, state.clock(), state.handles.lingering_threads);
    commands.shortcuts.worker = std::move(shortcut_worker.handle);
    start_worker_or_exit(threads, std::string(shortcut_coordinator_thread_name), "shortcut coordinator",
                         std::move(shortcut_worker.coordinator));
    commands.shortcut_replies = std::make_unique<ResultStream<ShortcutReplyCell>>(
        threads, std::string(shortcut_results_thread_name), "shortcut result stream",
        std::move(shortcut_worker.replies), [&state](ShortcutReplyCell cell) {
            FileCommandState& files = file_commands(state);
            apply_shortcut_reply(files.host(), files.files, files.shortcuts, cell);
        });

    // A file that changed while its tab was in the background is looked at once its tab is at the
    // front, after the activation has finished (its questions are modal).
    if (state.main_window) {
        bind_effect(*state.main_window, [&state] {
            const std::optional<DocumentId> active = state.cells().active_document.get();
            // Activating a document with no recorded background change, or having none active,
            // queues nothing.
            if (!active || !file_commands(state).files.background_changes.contains(*active)) return;
            // The id is captured now, so the queued step handles the document that was activated
            // even if the user has moved on to another tab.
            QTimer::singleShot(0, state.main_window.data(), [&state, id = *active] {
                FileCommandState& files = file_commands(state);
                apply_background_file_change(files.host(), files.files, id);
            });
        });
    }
    // Starts the first probe of the recent files, now that both the mailbox and the reply stream
    // exist.
    refresh_recent_files(state);
}

// Requires install_file_commands to have run, because the pointer is not checked.
FileCommandState& file_commands(AppState& state) { return *state.file_commands; }

FileCommandAccess::FileCommandAccess(AppState& state)
    : commands(*state.file_commands),
      store(state.handles.document_store),
      views(state.document_views()),
      settings(state) {}

LaunchPositions launch_positions(const LaunchOptions& options) {
    LaunchPositions positions;
    positions.line = options.line;
    positions.column = options.column;
    positions.byte_position = options.position;
    if (options.byte_selections) {
        // Created before the loop so that an empty list of selections stays distinct from no list
        // at all. One selection from 3 to 7 becomes the single pair (3, 7).
        positions.byte_ranges.emplace();
        for (const ByteSelection& selection : *options.byte_selections) {
            positions.byte_ranges->emplace_back(selection.start, selection.end);
        }
    }
    return positions;
}

// With no files, the launch options apply to the active document; otherwise a blank untitled
// document is handed to the opening code as placeholder, and the options go along with the paths.
void open_launch_files(FileCommandAccess access, EditorAccess editor, const LaunchOptions& options,
                       const std::vector<std::filesystem::path>& files) {
    FileCommandState& commands = access.commands;
    DocumentManager& manager = access.store;
    const std::optional<std::string> language =
        options.language ? std::optional(launch_language_override(*options.language)) : std::nullopt;
    const LaunchPositions positions = launch_positions(options);
    if (files.empty()) {
        // The untitled document of the start takes the language and the read-only choice, and
        // the positions once its view exists.
        if (DocumentEntry* entry = manager.active_document_entry()) {
            if (language) {
                entry->language_override = language;
                // Sent after the override is stored, so a listener that reads the entry finds the
                // new language.
                editor.ports.document_lifecycle.language_chosen(entry->id);
            }
            if (options.read_only) entry->read_only = true;
            notify_document_state(access);
        }
        // Also reached when there is no active document; the deferred task checks for one itself.
        commands.host().apply_launch_positions_later(positions);
        return;
    }
    std::optional<DocumentId> placeholder = manager.active_id();
    // A blank untitled document is reused. If the active one has content or a file, or none is
    // active, a new one is made; should that fail, the files are opened with no placeholder.
    if (!placeholder || !is_blank_untitled_document(manager, *placeholder)) {
        auto created = new_untitled_document(editor);
        placeholder = created ? std::optional<DocumentId>(*created) : std::nullopt;
    }
    open_launch_paths(access, options, files, placeholder);
}

void open_file_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    const std::vector<std::filesystem::path> paths = commands.dialogs->ask_open_paths(
        dialog_start_directory(files.store, files.settings.cell.settings.default_directory));
    // An empty list means the dialog was cancelled.
    if (paths.empty()) return;
    open_paths(commands.host(), commands.files, paths);
}

void save_command(FileCommandAccess files) { save_active_document(files.commands.host()); }

void save_as_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    if (const auto id = files.store.active_id()) {
        // The last argument is an empty callback: nothing follows the save, and the document stays
        // open.
        save_document_as(commands.host(), *id, CloseAfterSave::no, {});
    }
}

void save_copy_command(FileCommandAccess files, bool open_afterwards) {
    FileCommandState& commands = files.commands;
    FileCommandHost& host = commands.host();
    // Asked before the dialog, so the user doesn't choose a name for a save that is not allowed.
    if (!ensure_saving_allowed(host)) return;
    const DocumentEntry* entry = files.store.active_document_entry();
    if (entry == nullptr) return;
    // The answer comes after this function has returned, so the callback keeps the id and not the
    // entry pointer, which could dangle if the document closes in between.
    const DocumentId id = entry->id;
    const std::string title = open_afterwards ? "Save a Copy and Open" : "Save a Copy As";
    host.start_save_dialog(SaveDialogRequest{title, proposed_save_name(*entry)},
                           [&commands, id, open_afterwards](auto path) {
                               FileCommandHost& answered = commands.host();
                               // The path may be nullopt after a cancelled dialog; it is passed on
                               // as it is, and the outcome tells the cases apart.
                               const SaveCopyOutcome outcome = save_copy_to(answered, id, path);
                               if (auto text = save_copy_outcome_text(outcome)) answered.set_status_text(*text);
                               answered.refocus_active_editor();
                               // The copy is opened last, after focus has returned to the editor,
                               // and just when it was really written.
                               if (outcome.kind == SaveCopyKind::saved && open_afterwards) {
                                   open_path(answered, commands.files, outcome.path, {});
                               }
                           });
}

void save_all_command(FileCommandAccess files) { save_all_documents(files.commands.host()); }

void close_command(FileCommandAccess files) {
    if (const auto id = files.store.active_id()) {
        FileCommandState& commands = files.commands;
        quillmark::close_document_with_prompt(commands.host(), commands.files, *id);
    }
}

void restore_last_closed_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    restore_last_closed_document(commands.host(), commands.files);
}

void rename_document_command(FileCommandAccess files, WindowAccess window, DocumentId id) {
    // False from rename_document sends the rename to the untitled name window instead.
    if (!rename_document(files.commands.host(), id)) open_untitled_name_window(files, window, id);
}

// Counts work in three places: requests already sent, opens still waiting their turn, and
// shortcuts being inspected. The cancel command below is given the same two states that hold them.
bool has_pending_file_operations(FileCommandAccess files) {
    const FileCommandState& commands = files.commands;
    return !commands.files.pending.empty() || !commands.files.waiting_opens.empty() ||
           !commands.shortcuts.pending.empty();
}

void cancel_pending_file_operations_command(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    cancel_pending_file_operations(commands.host(), commands.files, commands.shortcuts);
}

void refresh_recent_files(FileCommandAccess files) {
    FileCommandState& commands = files.commands;
    if (commands.probe)
        commands.probe_generation = commands.probe->post(recent_probe_paths(files.settings.cell.settings));
}

void apply_recent_file_probe_results(FileCommandAccess files, const RecentProbeReplyCell& cell) {
    if (!cell) return;
    auto reply = cell->take();
    FileCommandState& commands = files.commands;
    // take() may yield nothing, and a reply for an older list must not overwrite the states of the
    // current one.
    if (!reply || reply->generation != commands.probe_generation) return;
    // The old states are replaced, not merged, so paths that left the recent list disappear.
    // Listeners are told once the map is complete.
    commands.recent_states.clear();
    for (auto& [path, probed] : reply->results) commands.recent_states.emplace(std::move(path), probed);
    publish_settings_change(files.settings.cells);
}

// A null pointer gives false, so this can be asked before the file commands are installed.
bool exit_agreed(const Owned<FileCommandState>& commands) { return commands && commands->exit_agreed; }

}  // namespace quillmark::app
