/*
 * Turns the open tabs into saved sessions and recovery snapshots, and brings such saved tabs back
 * one document at a time. A restore lives as a `RestoreRun` in the shared `SessionRestores`, which
 * has one slot for a session and one for a recovery. Starting a restore empties the window, fills
 * the run's queue and enters `continue_restore`, which creates documents until one needs its file
 * read. It then returns, and `apply_stored_document_read` carries on when the reply comes. Once
 * the queue is empty, the finish step for that kind removes blank placeholders, applies the saved
 * layout and asks for a new snapshot.
 */
#include "quillmark/sessions/session_restore.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/files/closed_documents.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/text/document_text.hpp"

namespace quillmark {

namespace {

constexpr std::string_view replace_tabs_question =
    "Opening this session will replace the current tabs, including unsaved changes. Continue?";

// Turns the raw number of an entry into a color. A number above `color5` gives no color instead of
// an enum value without a name. `tab_color_value` is the way back and writes `no_tab_color` for an
// empty one.
std::optional<TabColor> tab_color_of(std::uint8_t color) {
    if (color > static_cast<std::uint8_t>(TabColor::color5)) return std::nullopt;
    return static_cast<TabColor>(color);
}

std::uint8_t tab_color_value(const std::optional<TabColor>& color) {
    return color ? static_cast<std::uint8_t>(*color) : no_tab_color;
}

// Positions in this list are what saved layouts and active indexes refer to. It is also a copy, so
// a caller can remove documents while walking it without disturbing the manager's own list.
std::vector<DocumentId> ids_in_tab_order(const DocumentManager& manager) {
    std::vector<DocumentId> ids;
    ids.reserve(manager.documents().size());
    for (const DocumentEntry& entry : manager.documents()) ids.push_back(entry.id);
    return ids;
}

// The state of a document without its text.
SessionDocumentData document_state(const DocumentEntry& entry) {
    SessionDocumentData data;
    data.path = entry.path;
    data.encoding = entry.encoding;
    data.line_ending = entry.line_ending;
    data.dirty = entry.dirty;
    // Monitoring is recorded just for a clean document with a path. A monitored file with unsaved
    // edits is stored as dirty and not monitored, so its restore takes the stored text and not the
    // file.
    data.monitoring = entry.monitoring && entry.path && !entry.dirty;
    data.tab_color = tab_color_of(entry.tab_color);
    data.language_override = entry.language_override;
    // Untitled metadata is kept for a document without a path, and then just when it holds
    // something worth storing.
    if (!entry.path && has_untitled_metadata(entry.untitled)) data.untitled = entry.untitled;
    return data;
}

std::string plural(std::size_t count) { return count == 1 ? "" : "s"; }

// The pointer leads into the optional itself, so it must not be used after that slot is reset or
// filled anew.
RestoreRun* run_of(SessionRestores& restores, RestoreKind kind) {
    std::optional<RestoreRun>& run = kind == RestoreKind::session ? restores.session : restores.recovery;
    return run ? &*run : nullptr;
}

void remove_document(FileCommandHost& host, DocumentId id) {
    // The views drop the id first, while the manager still holds the entry.
    host.remove_document_views(id);
    (void)host.documents().remove_document_entry(id);
}

// Removes every open document without a question and leaves one empty, unsplit view. A window that
// always holds a document makes a blank one when the last goes: that one is returned.
std::vector<DocumentId> remove_all_documents(FileCommandHost& host) {
    for (const DocumentId id : ids_in_tab_order(host.documents())) remove_document(host, id);
    host.update_split_layout([](SplitLayout& layout) { layout = SplitLayout{}; });
    return ids_in_tab_order(host.documents());
}

// The blank stand-ins go once the restore has brought documents of its own.
void close_placeholders(FileCommandHost& host, const RestoreRun& run) {
    // With nothing restored the placeholders stay, so the window is not left without a document.
    if (run.created.empty()) return;
    for (const DocumentId id : run.placeholders) {
        // Tabs stay usable while file reads are under way, so a placeholder may have been edited
        // since the restore began. One that is no longer blank is kept.
        if (is_blank_untitled_document(host.documents(), id)) remove_document(host, id);
    }
}

// Creates a document from the text saved with the session or snapshot. `read_failed` says that the
// text stands in for a file that could not be read. On failure the host's error becomes the status
// text and the result is empty, so the restore goes on with the next document.
std::optional<DocumentId> add_stored_document(SessionHost& session, RestoreRun& run, const SessionDocumentData& stored,
                                              bool read_failed) {
    FileCommandHost& host = session.host;
    DocumentContent content;
    std::string text = stored.text;
    // Restored texts hold LF line breaks only, like an opened file.
    (void)normalize_line_breaks_in_place(text);
    content.text = Rope(text);
    content.path = stored.path;
    content.encoding = stored.encoding;
    content.line_ending = stored.line_ending;
    NewDocumentOptions options;
    // Text that stands in for an unreadable file counts as unsaved even if it was stored clean,
    // because nothing shows that it matches the disk.
    options.dirty = stored.dirty || read_failed;
    options.tab_color = tab_color_value(stored.tab_color);
    options.language_override = stored.language_override;
    if (stored.untitled) options.untitled = *stored.untitled;
    auto added = host.add_document(std::move(content), std::move(options));
    if (!added) {
        host.set_status_text(added.error());
        return std::nullopt;
    }
    const MonitoringRestoreClass monitoring_class =
        stored_monitoring_class(stored.monitoring, stored.path.has_value(), stored.dirty, read_failed);
    // The outcome is counted in the run's tally, which the finish step adds to its closing status
    // text.
    classify_open_result(host.documents(), host.read_only_policy(), *added, monitoring_class, run.tally,
                         [&host](DocumentId id) { start_restored_monitoring(host, id); });
    return *added;
}

// Creates a document from a file that was just read. Text, path, encoding and line ending come
// from the disk, while the tab color, language override and monitoring wish come from the stored
// data. The stored text is not used.
std::optional<DocumentId> add_read_document(SessionHost& session, RestoreRun& run, const SessionDocumentData& stored,
                                            LoadedFile loaded) {
    FileCommandHost& host = session.host;
    // The stamp is copied out before parts of `loaded` are moved away below.
    const std::optional<FileStamp> stamp = loaded.disk_stamp;
    // A braced list is evaluated from left to right, so the rope is taken from `loaded` before its
    // path is moved out. Keep that order.
    DocumentContent content{take_loaded_rope(loaded), std::move(loaded.path), loaded.detection_report,
                            loaded.line_ending, loaded.encoding};
    NewDocumentOptions options;
    options.tab_color = tab_color_value(stored.tab_color);
    options.language_override = stored.language_override;
    auto added = host.add_document(std::move(content), std::move(options));
    if (!added) {
        host.set_status_text(added.error());
        return std::nullopt;
    }
    // The entry exists just from here on, so the stamp of the version read is set on it after the
    // add.
    if (DocumentEntry* entry = host.documents().find_document_entry(*added)) entry->disk_stamp = stamp;
    classify_open_result(host.documents(), host.read_only_policy(), *added,
                         stored_monitoring_class(stored.monitoring, true, false, false), run.tally,
                         [&host](DocumentId id) { start_restored_monitoring(host, id); });
    return *added;
}

// A document that could not be added leaves no gap: `created` holds ids of real documents.
void record_created(RestoreRun& run, std::optional<DocumentId> id) {
    if (id) run.created.push_back(*id);
}

// Shows the saved layout over `ids`, with the document at the saved active index in front.
void show_restored_layout(SessionHost& session, const RestoreRun& run, const std::vector<DocumentId>& ids) {
    std::optional<DocumentId> active;
    // The saved index is a position in `created`. One past its end, as when fewer documents came
    // back than were saved, names no document.
    if (run.active_index && *run.active_index < run.created.size()) active = run.created[*run.active_index];
    session.host.update_split_layout(
        [&](SplitLayout& layout) { restore_split_layout(layout, ids, run.split_layout, active); });
    const SplitLayout& layout = session.host.split_layout();
    // The manager's active document is taken from the layout after it was restored, so that both
    // agree on which one is in front.
    if (const auto shown = layout.view(layout.active_view).active) {
        (void)session.host.documents().set_active_document(*shown);
    }
    session.host.document_state_changed();
}

void finish_session_restore(SessionHost& session) {
    // The run is moved out and its slot cleared before anything else, so the code below, the
    // snapshot included, sees no session restore in progress. The recovery counterpart clears its
    // slot late instead.
    RestoreRun run = std::move(*session.restores.session);
    session.restores.session.reset();
    FileCommandHost& host = session.host;
    close_placeholders(host, run);
    // The layout is applied if at least one document came back. Otherwise the tabs stay as they
    // are, and a blank document is made if there are none, as after opening a session that holds
    // no documents.
    if (!run.created.empty()) {
        show_restored_layout(session, run, run.created);
    } else if (host.documents().documents().empty()) {
        host.new_untitled_document();
    }
    if (session.snapshot_now) session.snapshot_now();
    std::string text = "Session opened: " + display_path(run.session_path);
    if (run.unavailable != 0) {
        text += fmt::format("; {} unavailable file{} restored from the saved snapshot", run.unavailable,
                            plural(run.unavailable));
    }
    host.set_status_text(text + format_open_batch_summary(run.tally));
}

// The documents that were open before a recovery restore come back after the snapshot's.
void add_back_open_documents(SessionHost& session, RestoreRun& run) {
    DocumentManager& manager = session.host.documents();
    // The lookup by path runs after the snapshot's documents were created, so it tells whether the
    // restore has already brought that file back.
    for (SessionDocumentData& before : run.open_before) {
        const bool open_now = before.path && manager.find_document_by_path(*before.path).has_value();
        // A clean copy of a file that is open again adds nothing. A clean one that is not open
        // comes back from the text held in memory, without another read.
        if (before.path && !before.dirty && open_now) continue;
        // An empty, clean, untitled tab is dropped unless it carries a custom name, which would
        // otherwise be lost.
        if (!before.path && before.text.empty() && !before.dirty &&
            !(before.untitled && before.untitled->custom_name)) {
            continue;
        }
        if (before.path && before.dirty && open_now) {
            // Its own text survives as an untitled document beside the restored file.
            before.path.reset();
            before.monitoring = false;
        }
        (void)add_stored_document(session, run, before, false);
    }
}

void finish_recovery_restore(SessionHost& session) {
    // The restore stays registered until the tabs are whole again: no snapshot is written of a
    // half-restored set, which could stand for the old snapshot without all of its tabs.
    RestoreRun& run = *session.restores.recovery;
    // The placeholders go before the earlier documents return, so that step looks just at the
    // snapshot's own.
    close_placeholders(session.host, run);
    add_back_open_documents(session, run);
    // The layout covers every open document, because those added back are not in `created`. For
    // the same reason the count of recovered tabs below leaves them out.
    show_restored_layout(session, run, ids_in_tab_order(session.host.documents()));
    const std::size_t remaining = session.restores.recovery_queue.size();
    // The snapshot being restored was taken off the queue at the start, so this counts just the
    // others.
    if (session.set_recovery_pending) session.set_recovery_pending(remaining != 0);
    std::vector<RecoverySource>& restored = session.restores.restored_sources;
    // The sources of the restored snapshot, and of the older ones it replaces, are handed to
    // `restored_sources` before the run that owns them is cleared.
    if (run.source) restored.push_back(std::move(*run.source));
    for (RecoverySource& older : run.superseded) restored.push_back(std::move(older));
    // `run` refers into the slot that is reset next, so the counts for the status text are moved
    // to a local first.
    const RestoreRun done = std::move(run);
    session.restores.recovery.reset();
    // This comes after the reset, since the tabs are whole again and the run no longer stands for
    // a half-restored set.
    if (session.snapshot_now) session.snapshot_now();
    std::string unavailable;
    if (done.unavailable != 0) {
        unavailable = fmt::format("; {} unavailable monitored file{} restored from the saved snapshot",
                                  done.unavailable, plural(done.unavailable));
    }
    session.host.set_status_text(fmt::format("Recovered {} tabs with {} unsaved{}{}; {} snapshot(s) remain",
                                             done.created.size(), done.unsaved, format_open_batch_summary(done.tally),
                                             unavailable, remaining));
}

// Creates documents until one must be read from its file or none is left.
void continue_restore(SessionHost& session, RestoreKind kind) {
    for (;;) {
        // The run is looked up again on each pass, as its slot may have been cleared in between.
        // If `reading` is set, a reply is due and will resume the loop, so a second entry does
        // nothing.
        RestoreRun* run = run_of(session.restores, kind);
        if (run == nullptr || run->reading) return;
        if (run->queue.empty()) {
            if (kind == RestoreKind::session) {
                // Finishing clears the slot and `run` with it, so the loop must end right after.
                finish_session_restore(session);
            } else {
                finish_recovery_restore(session);
            }
            return;
        }
        SessionDocumentData document = std::move(run->queue.front());
        run->queue.pop_front();
        const std::string shown = document.path ? display_path(*document.path) : "unsaved tab";
        // The number shown is one more than the documents created so far: with 2 created out of 5,
        // the text says file 3 of 5.
        session.host.set_status_text(fmt::format("Restoring {} file {} of {}: {}",
                                                 kind == RestoreKind::session ? "session" : "recovery",
                                                 run->created.size() + 1, run->total, shown));
        // A clean document with a path shows its file as it is now, never text that may be stale.
        if (document.path && !document.dirty) {
            // The request carries the kind and generation of the run, by which the reply finds its
            // restore or is recognized as outdated.
            auto sent =
                submit_file_read(session.files, *document.path, detect_encoding_value,
                                 StoredDocumentRead{kind == RestoreKind::session ? StoredReadKind::session_restore
                                                                                 : StoredReadKind::recovery_restore,
                                                    run->generation});
            if (sent) {
                // The stored data waits here for the reply. It supplies the color and language of
                // the tab, and its text if the read fails.
                run->reading = std::move(document);
                return;
            }
            // The read could not even be submitted. The stored text is used as for a failed read,
            // and the loop moves on without waiting.
            ++run->unavailable;
            record_created(*run, add_stored_document(session, *run, document, true));
            continue;
        }
        // Unsaved documents and those without a path come from the stored text at once, so edits
        // are not replaced by what is on disk.
        record_created(*run, add_stored_document(session, *run, document, false));
    }
}

}  // namespace

FileDialogFilter session_file_filter(const std::vector<std::string>& session_extensions) {
    return FileDialogFilter{"Quillmark sessions", session_extensions};
}

// Takes the first configured extension and falls back to a built-in one, so the result is not
// empty when the list is.
std::string default_session_extension(const std::vector<std::string>& session_extensions) {
    return session_extensions.empty() ? "qmsession" : session_extensions.front();
}

// Replaces document ids by their positions in `ids`, because the ids of this run mean nothing
// after a restart. `ids` must have the order in which the documents are saved. With ids 7, 9, 4 a
// view showing 9 is saved with active index 1.
SavedSplitLayout build_saved_split_layout(const SplitLayout& layout, std::span<const DocumentId> ids,
                                          double divider_fraction) {
    SavedSplitLayout saved;
    saved.orientation = layout.orientation;
    saved.active_pane = layout.active_view;
    for (std::size_t pane = 0; pane < 2; ++pane) {
        const SplitView& view = layout.views[pane];
        SavedSplitView& out = saved.views[pane];
        out.tabs = view_tab_indices(view, ids);
        for (const DocumentId id : view.pinned) {
            // A pinned id that is not among `ids` has no position and is left out.
            if (auto index = optional_document_index(id, ids)) out.pinned.push_back(*index);
        }
        out.active = optional_document_index(view.active, ids);
    }
    // NaN is replaced first, because `std::clamp` would let it through and rounding it gives no
    // usable number. A fraction of 0.437 is stored as 44 percent, one of 0.05 as 20.
    const double clamped = std::clamp(std::isnan(divider_fraction) ? 0.5 : divider_fraction, 0.2, 0.8);
    saved.divider_percent = static_cast<std::uint8_t>(std::lround(clamped * 100.0));
    return saved;
}

// Reads the percentage back and limits it again, since a stored value may lie outside the range:
// 95 gives 0.8. Without a layout the divider goes to the middle.
double restored_divider_fraction(const std::optional<SavedSplitLayout>& layout) {
    if (!layout) return 0.5;
    return std::clamp(static_cast<double>(layout->divider_percent) / 100.0, 0.2, 0.8);
}

// Adds the whole text as one string, so each call copies the document. A restore also uses it to
// keep the tabs it is about to close.
SessionDocumentData session_document_data(const DocumentEntry& entry) {
    SessionDocumentData data = document_state(entry);
    data.text = entry.text.to_string();
    return data;
}

SavedSession build_saved_session(const DocumentManager& manager, const SplitLayout& layout, double divider_fraction) {
    SavedSession session;
    for (const DocumentEntry& entry : manager.documents()) session.documents.push_back(session_document_data(entry));
    // Taken from the same list in the same order as the documents above, so each saved index
    // points at its own document.
    const std::vector<DocumentId> ids = ids_in_tab_order(manager);
    session.active_index = optional_document_index(manager.active_id(), ids);
    session.split_layout = build_saved_split_layout(layout, ids, divider_fraction);
    return session;
}

// A snapshot is worth writing if some document has unsaved changes, is a monitored file, or is
// untitled with a custom name. Clean files that are not monitored do not count.
bool documents_need_snapshot(const DocumentManager& manager) {
    return std::any_of(manager.documents().begin(), manager.documents().end(), [](const DocumentEntry& entry) {
        return entry.dirty || (entry.monitoring && entry.path) || (!entry.path && entry.untitled.custom_name);
    });
}

RecoverySnapshot build_recovery_snapshot(const DocumentManager& manager, const SplitLayout& layout,
                                         double divider_fraction) {
    RecoverySnapshot snapshot;
    snapshot.documents.reserve(manager.documents().size());
    for (const DocumentEntry& entry : manager.documents()) {
        SnapshotDocument document{document_state(entry), entry.text};
        // A path that is not valid UTF-8 is not stored as a path. The document is kept as an
        // untitled one named after the displayed path, and a restore then uses the snapshot's text
        // and does not read the file.
        if (document.data.path && !is_valid_utf8(document.data.path->native())) {
            UntitledDocumentMetadata untitled = entry.untitled;
            untitled.custom_name = display_path(*document.data.path);
            document.data.path.reset();
            document.data.monitoring = false;
            document.data.untitled = std::move(untitled);
        }
        snapshot.documents.push_back(std::move(document));
    }
    const std::vector<DocumentId> ids = ids_in_tab_order(manager);
    snapshot.active_index = optional_document_index(manager.active_id(), ids);
    snapshot.split_layout = build_saved_split_layout(layout, ids, divider_fraction);
    return snapshot;
}

// The first number counts all waiting snapshots, while the other two describe just the front one,
// which the next restore or discard will take.
RecoveryPromptCounts recovery_prompt_counts(const SessionRestores& restores) {
    if (restores.recovery_queue.empty()) return {};
    const RecoverySession& front = restores.recovery_queue.front().session;
    const auto unsaved = static_cast<std::size_t>(std::count_if(front.documents.begin(), front.documents.end(),
                                                                [](const SessionDocumentData& d) { return d.dirty; }));
    return {restores.recovery_queue.size(), front.documents.size(), unsaved};
}

bool recovery_is_pending(const SessionRestores& restores) { return !restores.recovery_queue.empty(); }

void cancel_pending_file_reads(FileOperations& files) {
    // Each read is told to stop before its entry is dropped, as the cancel handle goes with the
    // entry.
    for (auto& [id, entry] : files.pending) entry.cancel.cancel();
    files.pending.clear();
}

std::optional<std::string> session_command_refusal(const SessionRestores& restores) {
    if (recovery_is_pending(restores)) return "Restore or discard the pending recovery first";
    return std::nullopt;
}

// Replaces the open tabs with those of a session. Until the checks have passed nothing is changed,
// so a refusal or a cancelled question leaves the tabs as they were.
void apply_opened_session(SessionHost& session, SavedSession opened, const std::filesystem::path& path) {
    FileCommandHost& host = session.host;
    const auto& documents = host.documents().documents();
    // The question is asked just when there are unsaved changes to lose.
    if (std::any_of(documents.begin(), documents.end(), [](const DocumentEntry& entry) { return entry.dirty; })) {
        const QuestionAnswer answer = host.ask(Question{"Replace open tabs?", std::string(replace_tabs_question),
                                                        QuestionButtons::yes_no, MessageLevel::warning});
        if (answer != QuestionAnswer::yes) {
            host.set_status_text("Session open cancelled");
            return;
        }
    }
    SessionRestores& restores = session.restores;
    if (restores.recovery) {
        host.set_status_text("Wait for the recovery restore to finish before opening a session");
        return;
    }
    if (restores.session) {
        // An older session restore gives way to the new one. What was left in its queue is
        // dropped.
        restores.session->cancel.cancel();
        restores.session.reset();
    }
    // Reads still under way belong to tabs that are about to close or to the abandoned restore.
    cancel_pending_file_reads(session.files);
    RestoreRun run;
    run.placeholders = remove_all_documents(host);
    if (session.set_divider_fraction) session.set_divider_fraction(restored_divider_fraction(opened.split_layout));
    run.kind = RestoreKind::session;
    run.total = opened.documents.size();
    run.queue.assign(std::make_move_iterator(opened.documents.begin()),
                     std::make_move_iterator(opened.documents.end()));
    run.active_index = opened.active_index;
    run.split_layout = std::move(opened.split_layout);
    run.session_path = path;
    // Each restore gets its own number. A late reply marked 3 is ignored once run 4 is registered.
    run.generation = ++restores.session_generation;
    run.created.reserve(run.total);
    // The run must be in its slot before the restore continues, because `continue_restore` looks
    // it up there.
    restores.session = std::move(run);
    continue_session_restore(session);
}

void continue_session_restore(SessionHost& session) { continue_restore(session, RestoreKind::session); }

void continue_recovery_restore(SessionHost& session) { continue_restore(session, RestoreKind::recovery); }

// Restores the snapshot at the front of the queue. It refuses while either kind of restore is
// running, and does nothing if the queue is empty.
void restore_recovery_command(SessionHost& session) {
    SessionRestores& restores = session.restores;
    FileCommandHost& host = session.host;
    if (restores.recovery) {
        host.set_status_text("A recovery snapshot is already being restored");
        return;
    }
    if (restores.session) {
        host.set_status_text("Wait for the session restore to finish before restoring recovery data");
        return;
    }
    if (restores.recovery_queue.empty()) return;
    LoadedRecoverySnapshot snapshot = std::move(restores.recovery_queue.front());
    restores.recovery_queue.pop_front();
    cancel_pending_file_reads(session.files);
    // Registered before the open tabs go, so that no snapshot is written without them.
    RestoreRun& run = restores.recovery.emplace();
    run.kind = RestoreKind::recovery;
    // Counted now, because the documents are moved into the run's queue below.
    run.unsaved =
        static_cast<std::size_t>(std::count_if(snapshot.session.documents.begin(), snapshot.session.documents.end(),
                                               [](const SessionDocumentData& document) { return document.dirty; }));
    // The open tabs are copied with their text before they are removed; `add_back_open_documents`
    // returns them at the end.
    for (const DocumentEntry& entry : host.documents().documents())
        run.open_before.push_back(session_document_data(entry));
    run.placeholders = remove_all_documents(host);
    if (session.set_divider_fraction) {
        session.set_divider_fraction(restored_divider_fraction(snapshot.session.split_layout));
    }
    run.total = snapshot.session.documents.size();
    run.queue.assign(std::make_move_iterator(snapshot.session.documents.begin()),
                     std::make_move_iterator(snapshot.session.documents.end()));
    run.active_index = snapshot.session.active_index;
    run.split_layout = std::move(snapshot.session.split_layout);
    run.source = std::move(snapshot.source);
    run.superseded = std::move(snapshot.superseded);
    run.generation = ++restores.recovery_generation;
    continue_recovery_restore(session);
}

// The snapshot leaves the queue after its stored data was discarded. If that fails it stays in
// front, so the command can be tried again.
void discard_recovery_command(SessionHost& session) {
    SessionRestores& restores = session.restores;
    if (restores.recovery_queue.empty()) return;
    if (auto discarded = discard_loaded_snapshot(restores.recovery_queue.front()); !discarded) {
        session.host.set_status_text("Recovery data could not be discarded: " + recovery_error_text(discarded.error()));
        return;
    }
    restores.recovery_queue.pop_front();
    if (session.set_recovery_pending) session.set_recovery_pending(!restores.recovery_queue.empty());
    session.host.set_status_text(
        fmt::format("Discarded recovery snapshot; {} snapshot(s) remain", restores.recovery_queue.size()));
}

// Takes the reply to a file read and resumes the restore that asked for it.
void apply_stored_document_read(SessionHost& session, const StoredDocumentRead& read, FileReadResult result) {
    const RestoreKind kind =
        read.kind == StoredReadKind::session_restore ? RestoreKind::session : RestoreKind::recovery;
    RestoreRun* run = run_of(session.restores, kind);
    // A reply of an abandoned or earlier restore creates nothing.
    if (run == nullptr || run->generation != read.generation || run->cancel.is_cancelled() || !run->reading) return;
    SessionDocumentData stored = std::move(*run->reading);
    // `reading` must be empty before the restore continues, or `continue_restore` would take the
    // read as still open and return.
    run->reading.reset();
    if (result) {
        record_created(*run, add_read_document(session, *run, stored, std::move(*result)));
    } else {
        // A failed read is handled like one that could not be submitted: the stored text is used
        // and counted as unavailable.
        ++run->unavailable;
        record_created(*run, add_stored_document(session, *run, stored, true));
    }
    continue_restore(session, kind);
}

}  // namespace quillmark
