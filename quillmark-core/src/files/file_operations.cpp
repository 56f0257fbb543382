/*
 * Sends file reads to a worker, applies the replies to documents, and closes documents or restores
 * closed ones. submit_file_read files a request in files.pending under the worker's id;
 * apply_file_io_result pulls that entry out when the reply comes and passes the result to the
 * handler for its operation. Opens from a list share a batch record and can queue in
 * files.waiting_opens until admit_waiting_opens finds room. Handlers look documents up by id or
 * path when the reply arrives, since much may change during a read. Closing goes through
 * close_document_entry, which can leave a record in files.closed for a later restore.
 */
#include "quillmark/files/file_operations.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quillmark/base/paths.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/prepared_documents.hpp"
#include "quillmark/files/recent_files.hpp"

namespace quillmark {

namespace {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    return same_path(PathNormalisation::none, a, b);
}

void remember_recent(FileCommandHost& host, const std::filesystem::path& path) {
    add_recent_file(host.settings(), path);
    host.recent_files_changed();
}

void drop_recent(FileCommandHost& host, const std::filesystem::path& path) {
    forget_recent_file(host.settings(), path);
    host.recent_files_changed();
}

// Braces evaluate their items from left to right, so the rope is taken while the rest of loaded is
// still intact, and only then is the path moved out.
DocumentContent content_of(LoadedFile loaded) {
    return DocumentContent{take_loaded_rope(loaded), std::move(loaded.path), loaded.detection_report,
                           loaded.line_ending, loaded.encoding};
}

// Closes the untitled document that an open or restore was meant to replace, but only if it is
// still blank and is not the document to keep. Callers run this once the new document exists;
// otherwise closing the last document would make close_document_entry create another untitled one.
void close_placeholder_if_blank(FileCommandHost& host, FileOperations& files, std::optional<DocumentId> placeholder,
                                DocumentId keep) {
    if (placeholder && *placeholder != keep && is_blank_untitled_document(host.documents(), *placeholder)) {
        close_document_entry(host, files, *placeholder, Remember::no);
    }
}

// How many reads of waiting opens stand in the reader's queue.
std::size_t waiting_opens_in_flight(const FileOperations& files) {
    // Counted from pending on demand, so there is no separate counter to keep in step when a reply
    // removes an entry. Opens that do not wait, reloads and restores are left out of the count.
    return static_cast<std::size_t>(std::count_if(files.pending.begin(), files.pending.end(), [](const auto& item) {
        const auto* open = std::get_if<OpenOperation>(&item.second.operation);
        return open != nullptr && open->options.wait == OpenWait::wait;
    }));
}

// Counts one open of a batch. Each open reports itself; when the last is done the recent files
// are persisted once, and a document that opened behind the active one while the list came in
// comes to the front, as it would have had it opened alone.
void note_open_outcome(FileCommandHost& host, FileOperations& files, const OpenFileOptions& options,
                       std::optional<DocumentId> opened = std::nullopt) {
    // Batch 0 stands for an open on its own, which has nothing to count.
    if (options.batch == 0) return;
    const auto found = files.open_batches.find(options.batch);
    if (found == files.open_batches.end()) return;
    OpenBatch& batch = found->second;
    ++batch.done;
    if (opened) batch.last_opened = opened;
    if (batch.done < batch.total) return;
    // Moved out first because the erase destroys the record that batch refers to. The host calls
    // below then run with the batch already gone.
    const OpenBatch finished = std::move(batch);
    files.open_batches.erase(found);
    if (finished.recent_files_changed) host.recent_files_changed();
    // With three files where the third fails, the first two have opened behind the active tab and
    // last_opened is the second, so that one is brought forward here. If the third had opened in
    // front, active_id would already match and nothing happens.
    if (finished.last_opened && host.documents().find_document_entry(*finished.last_opened) != nullptr &&
        host.documents().active_id() != finished.last_opened) {
        host.activate_document_tab(*finished.last_opened);
    }
}

// The path goes to the front of the recent files; a batch persists them once, when it ends.
void remember_opened(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                     const OpenFileOptions& options) {
    // Callers run this before note_open_outcome: the outcome of the last open erases the batch,
    // and the flag set here would then have no record to live in. An unknown batch is treated like
    // a single open and persisted at once.
    const auto batch = options.batch == 0 ? files.open_batches.end() : files.open_batches.find(options.batch);
    if (batch == files.open_batches.end()) {
        remember_recent(host, path);
        return;
    }
    add_recent_file(host.settings(), path);
    batch->second.recent_files_changed = true;
}

// Digits in groups of three: "204,800".
std::string grouped_digits(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right so that positions still to be visited do not shift. For 1234567, at is
    // 7 and a comma goes in at 4, then at is 4 and one goes in at 1, giving "1,234,567"; at
    // becomes 1 and the loop ends. Three digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return digits;
}

std::string byte_count_text(std::uint64_t bytes) { return grouped_digits(bytes) + (bytes == 1 ? " byte" : " bytes"); }

// What the user chose about the rescue copy of an interrupted save beside a file just read.
enum class RescueOutcome : std::uint8_t {
    apply,       // the file as read goes on to be shown
    read_again,  // the copy was put back and the file is being read again
    cancelled,   // neither: the caller reports its own cancellation
    failed,      // the copy could not be put back; reported
};

// A save in place that was interrupted leaves the whole old file beside it as a rescue copy
// while the file itself may hold half of the new text. Before the text is shown the user
// chooses: Restore puts the copy back and reads the file again, Keep current shows the file as
// it is and moves the copies to the trash, Cancel leaves both alone. Older copies of earlier
// interrupted saves go to the trash with either choice.
RescueOutcome settle_rescue_copies(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                                   const LoadedFile& loaded, std::uint8_t encoding, const PendingFileOperation& again) {
    if (loaded.rescue_copies.empty()) return RescueOutcome::apply;
    // The front of the list is treated as the newest copy: it is the one offered in the question
    // and the one put back on Restore.
    const RescueCopy& newest = loaded.rescue_copies.front();
    const std::string name = path.filename().string();
    // A read without a stamp shows the current file as 0 bytes in the question.
    const std::uint64_t current_size = loaded.disk_stamp ? loaded.disk_stamp->size : 0;
    Question question{"Interrupted save",
                      fmt::format("A save of {} was interrupted. Restore the copy saved before it ({})?\n\n"
                                  "The file now: {} ({})\nThe copy saved before it: {} ({})",
                                  name, byte_count_text(newest.size), display_path(path), byte_count_text(current_size),
                                  display_path(newest.path), byte_count_text(newest.size)),
                      QuestionButtons::yes_no_cancel, MessageLevel::warning};
    question.yes_label = "Restore";
    question.no_label = "Keep current";
    const QuestionAnswer answer = host.ask(question);
    if (answer == QuestionAnswer::cancel) return RescueOutcome::cancelled;
    // Moves the copies from index from onward. A failed move only sets the status text and the
    // loop goes on, so one stubborn copy does not stop the file from being shown. With three
    // copies, Keep current passes 0 and moves all three; Restore passes 1 and moves the two older
    // ones.
    const auto trash_copies = [&](std::size_t from) {
        for (std::size_t i = from; i < loaded.rescue_copies.size(); ++i) {
            const std::filesystem::path& copy = loaded.rescue_copies[i].path;
            if (auto moved = host.move_to_trash(copy); !moved) {
                host.set_status_text("Could not move " + display_path(copy) + " to the trash: " + moved.error());
            }
        }
    };
    if (answer == QuestionAnswer::no) {
        trash_copies(0);
        return RescueOutcome::apply;
    }
    // Restoring comes before any copy goes to the trash, so when it fails the older copies are
    // still beside the file.
    if (auto restored = restore_rescue_copy(path, newest.path); !restored) {
        host.set_status_text("Restore failed; both files were kept");
        host.show_error_dialog(
            "Could not restore the copy",
            file_error_box_text(path, document_io_error_text(DocumentError::io(restored.error().message))));
        return RescueOutcome::failed;
    }
    trash_copies(1);
    // The text in loaded is from before the restore, so it cannot be shown. The new read carries
    // the same operation under a new request id, and its reply returns to the same handler as if
    // it were the first.
    if (auto submitted = submit_file_read(files, path, encoding, again); !submitted) {
        host.set_status_text("Restored the copy saved before the interrupted save; reading it failed: " +
                             submitted.error().message());
        return RescueOutcome::failed;
    }
    host.set_status_text("Restored the copy saved before the interrupted save of " + display_path(path));
    return RescueOutcome::read_again;
}

// Ends one open, whether its read succeeded or failed. The paths that finish it report to
// note_open_outcome once, or the batch would not reach its total; the exception is read_again,
// where the open is still running and its second reply does the counting.
void apply_opened_file(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                       FileReadResult result, const OpenFileOptions& options, std::uint8_t encoding) {
    if (!result) {
        const FileReadError& error = result.error();
        switch (error.kind) {
            case FileReadError::Kind::detection_inconclusive:
            case FileReadError::Kind::invalid_for_encoding:
                // Keeps the options and the path together so that the open can be retried with an
                // encoding the user picks. The recent files entry stays, as it does for a
                // cancelled read; only other errors drop it.
                files.encoding_choice = PendingEncodingChoice{OpenOperation{options}, path};
                host.set_status_text("Choose Encoding for " + display_path(path) + " to finish opening it");
                host.show_error_dialog("Choose an encoding to open this file",
                                       error.message() +
                                           "\n\nChoose a specific format from Encoding or Encoding > Character sets to "
                                           "retry this file.");
                break;
            case FileReadError::Kind::cancelled:
                host.set_status_text("Open cancelled: " + display_path(path));
                break;
            default:
                drop_recent(host, path);
                host.set_status_text("Open failed: " + error.message());
                host.show_error_dialog("Could not open file", error.message());
                break;
        }
        note_open_outcome(host, files, options);
        return;
    }
    // The file has now been read, so an encoding choice still waiting for this same path has
    // nothing left to settle. One for another path is kept.
    if (files.encoding_choice && same_file(files.encoding_choice->path, path)) files.encoding_choice.reset();
    // The document can have been opened by another route while the read was running. Its tab is
    // shown and the text just read is dropped, which avoids two documents for one file.
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        note_open_outcome(host, files, options, *open);
        return;
    }
    switch (settle_rescue_copies(host, files, path, *result, encoding, OpenOperation{options})) {
        case RescueOutcome::apply:
            break;
        case RescueOutcome::cancelled:
            host.set_status_text("Open cancelled: " + display_path(path));
            note_open_outcome(host, files, options);
            return;
        case RescueOutcome::failed:
            note_open_outcome(host, files, options);
            return;
        case RescueOutcome::read_again:
            return;
    }
    // Taken out before result is moved into the new document below; after that move result must
    // not be read.
    const std::optional<FileStamp> stamp = result->disk_stamp;
    NewDocumentOptions new_options;
    new_options.language_override = options.language_override;
    // Of a long list only the last file comes to the front: bringing each one forward in turn
    // would build an editor for every file on the way.
    new_options.behind_active = options.batch != 0 && options.index < options.total;
    auto added = host.add_document(content_of(std::move(*result)), std::move(new_options));
    if (!added) {
        host.set_status_text("Open failed: " + added.error());
        note_open_outcome(host, files, options);
        return;
    }
    const DocumentId id = *added;
    // The stamp is set on the entry after it is added, since DocumentContent does not carry it.
    // External updates later compare this stamp to tell which version of the file the document
    // holds.
    if (DocumentEntry* entry = host.documents().find_document_entry(id)) {
        entry->disk_stamp = stamp;
        if (options.read_only) entry->read_only = true;
    }
    remember_opened(host, files, path, options);
    close_placeholder_if_blank(host, files, options.replace_document, id);
    // Looked up again because closing the placeholder changes the document list. Monitoring starts
    // only when this document is the active one, so a file that a batch opened behind the active
    // tab does not start it.
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (options.monitoring && entry != nullptr && host.documents().active_id() == id && !entry->monitoring) {
        (void)switch_monitoring_on(host, id);
    }
    if (options.launch_positions) host.apply_launch_positions_later(*options.launch_positions);
    host.document_state_changed();
    host.refocus_active_editor();
    if (options.total < 2) {
        host.set_status_text("File opened");
    } else {
        host.set_status_text(fmt::format("Opened file {} of {}: {}", options.index, options.total, display_path(path)));
    }
    // Counted last: on the batch's final open this call may bring another tab forward and erases
    // the batch, which remember_opened above still needed.
    note_open_outcome(host, files, options, id);
}

// done means the worker took the read; queue_full means the open went back to the head of the
// waiting list and the caller should stop admitting more.
enum class Admission : std::uint8_t { done, queue_full };

// The read of one open, now; a waiting open finds the queue full and waits on (at its head). A
// refusal comes back as the text the status bar shows.
std::expected<Admission, std::string> start_open_read(FileCommandHost& host, FileOperations& files,
                                                      const std::filesystem::path& path, OpenFileOptions options) {
    const std::uint64_t index = options.index;
    const std::uint64_t total = options.total;
    auto submitted = submit_file_read(files, path, detect_encoding_value, OpenOperation{options});
    if (!submitted) {
        // A full queue drains with every reply while the coordinator runs.
        if (options.wait == OpenWait::wait && !files.worker.ended()) {
            files.waiting_opens.push_front(WaitingOpen{path, std::move(options)});
            return Admission::queue_full;
        }
        drop_recent(host, path);
        std::string refusal = "Open failed: " + submitted.error().message();
        host.set_status_text(refusal);
        note_open_outcome(host, files, options);
        return std::unexpected(std::move(refusal));
    }
    if (total < 2) {
        host.set_status_text("Opening " + display_path(path) + "…");
    } else {
        host.set_status_text(fmt::format("Opening file {} of {}: {}", index, total, display_path(path)));
    }
    return Admission::done;
}

// What every open does first: a document already open is brought to the front instead.
bool activate_if_open(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                      const OpenFileOptions& options) {
    const auto open = host.documents().find_document_by_path(path);
    if (!open) return false;
    host.activate_document_tab(*open);
    remember_opened(host, files, path, options);
    const DocumentEntry* entry = host.documents().find_document_entry(*open);
    if (options.monitoring && entry != nullptr && !entry->monitoring) (void)switch_monitoring_on(host, *open);
    if (options.launch_positions) host.apply_launch_positions_later(*options.launch_positions);
    note_open_outcome(host, files, options, *open);
    return true;
}

void apply_restore_closed(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                          FileReadResult result, RestoreClosedOperation operation, std::uint8_t encoding) {
    // The closed record may have been removed while the read ran. Without it there is nothing to
    // restore, so the text is dropped and no tab is made.
    if (files.closed.find(operation.sequence) == nullptr) {
        host.set_status_text("Ignored an expired closed-document restore result");
        return;
    }
    if (!result) {
        // On failure the record stays in files.closed, which lets the user try the restore again.
        host.set_status_text(result.error().kind == FileReadError::Kind::cancelled
                                 ? "Closed-document restore cancelled; the entry remains available"
                                 : "Could not reopen the closed document; the entry remains available");
        return;
    }
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        // The open document takes the place of the restored one: the blank placeholder goes, and
        // the record is removed because its file is already on screen.
        close_placeholder_if_blank(host, files, operation.placeholder, *open);
        files.closed.remove(operation.sequence);
        host.set_status_text("Activated the already-open document");
        return;
    }
    switch (settle_rescue_copies(host, files, path, *result, encoding, operation)) {
        case RescueOutcome::apply:
            break;
        case RescueOutcome::cancelled:
            host.set_status_text("Closed-document restore cancelled; the entry remains available");
            return;
        case RescueOutcome::read_again:
        case RescueOutcome::failed:
            return;
    }
    const std::optional<FileStamp> stamp = result->disk_stamp;
    // No dirty flag is passed, unlike the restore from kept text, because this text has just come
    // from disk.
    NewDocumentOptions options;
    options.tab_color = operation.record.tab_color;
    options.language_override = operation.record.language_override;
    auto added = host.add_document(content_of(std::move(*result)), std::move(options));
    if (!added) {
        host.set_status_text("Could not reopen the closed document; the entry remains available");
        return;
    }
    if (DocumentEntry* entry = host.documents().find_document_entry(*added)) entry->disk_stamp = stamp;
    finish_restore_closed_document(host, files, operation.sequence, *added, operation.record, operation.placeholder);
}

void apply_reload_result(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
                         FileReadResult result, const ReloadOperation& operation, std::uint8_t encoding) {
    const DocumentEntry* entry = host.documents().find_document_entry(operation.id);
    // The revision noted at the request shows whether the text was edited during the read. If it
    // was, or the document now has another path, replacing the text would lose work, so the reply
    // is dropped.
    if (entry == nullptr || !entry->path || !same_file(*entry->path, path) ||
        entry->text_revision != operation.text_revision) {
        host.set_status_text("Ignored a stale file reload result");
        return;
    }
    if (!result) {
        if (result.error().kind == FileReadError::Kind::cancelled) {
            host.set_status_text("Reload cancelled");
            return;
        }
        host.set_status_text("Reload failed: " + result.error().message());
        host.show_error_dialog("Could not reload file", result.error().message());
        return;
    }
    switch (settle_rescue_copies(host, files, path, *result, encoding, operation)) {
        case RescueOutcome::apply:
            break;
        case RescueOutcome::cancelled:
            host.set_status_text("Reload cancelled");
            return;
        case RescueOutcome::read_again:
        case RescueOutcome::failed:
            return;
    }
    // The question may have taken a while: the document must still be the one the read was for.
    const DocumentEntry* now = host.documents().find_document_entry(operation.id);
    // The entry pointer from the start is not used after the question; a new lookup and the
    // revision decide whether the reload still applies.
    if (now == nullptr || now->text_revision != operation.text_revision) {
        host.set_status_text("Ignored a stale file reload result");
        return;
    }
    apply_reloaded_text(host, operation.id, *result);
    // Reopening with another encoding is written one interval later, like the encoding commands.
    if (!operation.encoding_name) host.snapshot_recovery_now();
    host.refocus_active_editor();
    host.set_status_text(operation.encoding_name ? "Reopened as " + *operation.encoding_name : "Reloaded from disk");
}

// Handles a change made to the file outside the editor. In order, it drops a reply that no longer
// fits, accepts equal content without replacing text, reloads at once for Monitoring or for a
// clean document with silent updates on, and otherwise asks. The order matters: a monitored
// document is reloaded before the dirty check or the question can be reached.
void apply_external_update(FileCommandHost& host, const std::filesystem::path& path, FileReadResult result,
                           const ExternalUpdateOperation& operation) {
    DocumentEntry* entry = host.documents().find_document_entry(operation.id);
    const bool same_document = entry != nullptr && entry->path && same_file(*entry->path, path);
    // Sets the stamp back so that the next watcher notification tries again.
    const auto roll_back_stamp = [&] {
        // Sets the stamp back only while it is still the one this operation brought. If a later
        // update has replaced it, writing the older value would undo that update's mark.
        if (same_document && entry->disk_stamp == operation.new_stamp) entry->disk_stamp = operation.previous_stamp;
    };
    // The request had already moved the entry to new_stamp, so a different value here means
    // another update or save has overtaken this read.
    if (!same_document || entry->text_revision != operation.text_revision || entry->disk_stamp != operation.new_stamp) {
        roll_back_stamp();
        return;
    }
    if (!result) {
        if (result.error().kind == FileReadError::Kind::cancelled) {
            roll_back_stamp();
            return;
        }
        entry->disk_stamp = operation.previous_stamp;
        host.set_status_text("External reload failed: " + result.error().message());
        return;
    }
    const LoadedFile& loaded = *result;
    // A file rewritten with the same text, encoding and line ending needs no reload and no
    // question, even if the document was marked dirty. Loaded text arrives either as a string or
    // as a rope, so an empty string means the rope is compared; for an empty file both are
    // expected to be empty.
    if ((loaded.text.empty() ? entry->text == loaded.rope : document_text_equals(entry->text, loaded.text)) &&
        entry->encoding == loaded.encoding && entry->line_ending == loaded.line_ending) {
        host.documents().mark_document_reloaded(operation.id, loaded.encoding, loaded.line_ending);
        entry->detection_report = loaded.detection_report;
        // The current point in the undo history becomes the saved one, since the text now matches
        // the disk. The trim report is passed on through trim_document_history so that the host
        // gets a single report for both steps.
        HistoryTrimReport trim = entry->history.mark_history_saved();
        host.redraw_document(operation.id);
        trim = trim_document_history(host.documents(), operation.id, trim);
        host.report_history_trim(trim);
        host.document_state_changed();
        host.snapshot_recovery_now();
        return;
    }
    const bool scroll = operation.preferences.scroll_to_last_line_after_update;
    if (operation.monitoring) {
        apply_reloaded_text(host, operation.id, loaded);
        host.snapshot_recovery_now();
        scroll_to_last_line_after_reload(host, operation.id, scroll, true);
        host.set_status_text("Monitoring: reloaded external changes");
        return;
    }
    // Silent updating gives way when there are unsaved edits; that case goes on to the question so
    // they are not dropped without a word.
    if (operation.preferences.update_silently && !entry->dirty) {
        apply_reloaded_text(host, operation.id, loaded);
        host.snapshot_recovery_now();
        scroll_to_last_line_after_reload(host, operation.id, scroll, false);
        host.set_status_text("File updated from disk silently");
        return;
    }
    host.activate_document_tab(operation.id);
    // A copy of the rope is a snapshot: it costs no copy of the text.
    const Rope noted_text = entry->text;
    const TextEncoding noted_encoding = entry->encoding;
    const LineEnding noted_line_ending = entry->line_ending;
    const Question question{"File changed on disk",
                            entry->dirty ? "This file changed outside Quillmark and also has unsaved edits. Reload "
                                           "it and discard the unsaved edits?"
                                         : "This file changed outside Quillmark. Reload the updated file?",
                            QuestionButtons::yes_no, MessageLevel::warning};
    // The question took the keyboard focus; typing goes back to the editor after it.
    if (host.ask(question) != QuestionAnswer::yes) {
        // The stamp stays at the new version, unlike on a cancelled read, so the user's answer
        // holds for this version of the file.
        host.set_status_text("Keeping the editor version of externally changed file");
        host.refocus_active_editor();
        return;
    }
    // The file may change again while the question is open, and then loaded holds an older version
    // than the disk. The stamp is read afresh and must match the one the read was made for,
    // besides the checks on the entry itself.
    const auto stamp_now = read_file_stamp(path);
    entry = host.documents().find_document_entry(operation.id);
    const bool still_current = entry != nullptr && entry->path && same_file(*entry->path, path) &&
                               entry->text_revision == operation.text_revision &&
                               entry->disk_stamp == operation.new_stamp && stamp_now == operation.new_stamp &&
                               entry->text == noted_text && entry->encoding == noted_encoding &&
                               entry->line_ending == noted_line_ending;
    if (!still_current) {
        host.set_status_text("Ignored a stale external reload prompt");
        host.refocus_active_editor();
        return;
    }
    apply_reloaded_text(host, operation.id, loaded);
    host.snapshot_recovery_now();
    scroll_to_last_line_after_reload(host, operation.id, scroll, false);
    host.refocus_active_editor();
}

}  // namespace

// Covers opens already sent to the worker and those still in the waiting list. Reloads and
// restores of the same path do not count as opening.
bool FileOperations::is_opening(const std::filesystem::path& path) const {
    for (const auto& [id, entry] : pending) {
        if (std::holds_alternative<OpenOperation>(entry.operation) && same_file(entry.path, path)) return true;
    }
    return std::ranges::any_of(waiting_opens, [&](const WaitingOpen& open) { return same_file(open.path, path); });
}

void FileOperations::cancel_pending_file_operations() {
    // Only raises the flags. The entries stay in pending until their replies arrive, so the
    // handlers can still report the cancellation; opens not yet sent are handled by
    // cancel_waiting_opens.
    for (auto& [id, entry] : pending) entry.cancel.cancel();
}

bool has_shortcut_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // Lowers ASCII letters by hand, independent of the locale: 'L' is 76, and 76 - 65 + 97 gives
    // 108, 'l'. So "Notes.LNK" matches. A file named just ".lnk" does not, because the standard
    // library treats a leading dot as part of the name and returns no extension.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == ".lnk";
}

std::expected<std::uint64_t, FileReadError> submit_file_read(FileOperations& files, const std::filesystem::path& path,
                                                             std::uint8_t encoding, PendingFileOperation operation) {
    CancelFlag cancel;
    // The entry is filed only once the worker has accepted the read, so a refusal leaves nothing
    // in pending. The flag given to the worker is also kept in the entry, where
    // cancel_pending_file_operations reaches it.
    auto id = files.worker.submit_read_request(path, encoding, cancel);
    if (!id) return id;
    files.pending.insert_or_assign(*id, PendingFileEntry{std::move(operation), path, std::move(cancel), encoding});
    return id;
}

void open_path(FileCommandHost& host, FileOperations& files, const std::filesystem::path& path,
               OpenFileOptions options) {
    if (has_shortcut_extension(path)) {
        // The shortcut's own road reports how it ends.
        note_open_outcome(host, files, options);
        // The shortcut was just counted as one finished open of the batch. Clearing the number
        // keeps whatever it leads to from being counted a second time.
        options.batch = 0;
        host.open_shortcut(path, options);
        return;
    }
    request_open_file(host, files, canonical_path_or_original(path), std::move(options));
}

void open_paths(FileCommandHost& host, FileOperations& files, const std::vector<std::filesystem::path>& paths) {
    // The total is fixed before the first open because some opens end inside the loop, such as a
    // file already on screen. For one path no batch is made and 0 is passed, so the recent files
    // are persisted directly.
    const std::uint64_t batch = paths.size() < 2 ? 0 : begin_open_batch(files, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        OpenFileOptions options;
        // Counted from 1, since index is both shown to the user and compared with total to find
        // the last file.
        options.index = i + 1;
        options.total = paths.size();
        options.wait = OpenWait::wait;
        options.batch = batch;
        open_path(host, files, paths[i], std::move(options));
    }
}

// Returns the refusal text, or nothing when the file was shown, its read was started or the open
// was put in line. Nothing returned therefore does not mean that the file is open yet.
std::optional<std::string> request_open_file(FileCommandHost& host, FileOperations& files,
                                             const std::filesystem::path& path, OpenFileOptions options) {
    // A new request drops the encoding choice left by an earlier open, so a later pick cannot
    // retry that older file.
    files.encoding_choice.reset();
    if (activate_if_open(host, files, path, options)) return std::nullopt;
    // The same path twice in one list ends here: for a, b, a the third open is refused while the
    // first is still reading, yet it is counted so that the batch can reach 3.
    if (files.is_opening(path)) {
        std::string refusal = "Already opening " + display_path(path);
        host.set_status_text(refusal);
        note_open_outcome(host, files, options);
        return refusal;
    }
    // Waiting opens keep their order and leave room in the queue for everything else.
    if (options.wait == OpenWait::wait && !files.worker.ended() &&
        (!files.waiting_opens.empty() || waiting_opens_in_flight(files) >= waiting_open_window)) {
        files.waiting_opens.push_back(WaitingOpen{path, std::move(options)});
        return std::nullopt;
    }
    auto admitted = start_open_read(host, files, path, std::move(options));
    if (!admitted) return std::move(admitted.error());
    return std::nullopt;
}

std::uint64_t begin_open_batch(FileOperations& files, std::uint64_t total) {
    const std::uint64_t id = files.next_open_batch++;
    // Starts with no opens done, no document opened and no change to the recent files. The batch
    // lives until note_open_outcome has counted total outcomes, so a caller must see to it that
    // every one of them is reported.
    files.open_batches.emplace(id, OpenBatch{total, 0, std::nullopt, false});
    return id;
}

void admit_waiting_opens(FileCommandHost& host, FileOperations& files) {
    while (!files.waiting_opens.empty() && waiting_opens_in_flight(files) < waiting_open_window) {
        WaitingOpen next = std::move(files.waiting_opens.front());
        // Removed before it is tried, so is_opening and the queue see it in one place only.
        // start_open_read puts it back at the front if the worker refuses.
        files.waiting_opens.pop_front();
        if (activate_if_open(host, files, next.path, next.options)) continue;
        // The comparison holds only for a result with that value. A refusal has already been
        // reported, so the loop moves on to the next open; a full queue must stop it, or the same
        // open would be popped and pushed back without end.
        if (start_open_read(host, files, next.path, std::move(next.options)) == Admission::queue_full) return;
    }
}

void cancel_waiting_opens(FileCommandHost& host, FileOperations& files) {
    // The list is emptied before any outcome is reported, so the host calls made for the last open
    // of a batch find no leftover opens waiting.
    std::deque<WaitingOpen> waiting = std::exchange(files.waiting_opens, {});
    for (const WaitingOpen& open : waiting) {
        host.set_status_text("Open cancelled: " + display_path(open.path));
        note_open_outcome(host, files, open.options);
    }
}

// Looks into the reply without taking it, so apply_file_io_result can still use the cell
// afterwards. An empty cell, a reply already taken, a failed read and a request no longer pending
// all give false.
bool answers_batch_open(const FileOperations& files, const FileReadReplyCell& cell) {
    if (!cell) return false;
    // A failed open shows its box: the views of the run before it follow first.
    const std::optional<std::uint64_t> request =
        cell->inspect([](const std::optional<FileReadReply>& reply) -> std::optional<std::uint64_t> {
            if (!reply || !reply->result) return std::nullopt;
            return reply->request_id;
        });
    if (!request) return false;
    const auto found = files.pending.find(*request);
    if (found == files.pending.end()) return false;
    const auto* open = std::get_if<OpenOperation>(&found->second.operation);
    return open != nullptr && open->options.batch != 0;
}

void apply_file_io_result(FileCommandHost& host, FileOperations& files, const FileReadReplyCell& cell) {
    if (!cell) return;
    // Taking the reply empties the cell, so a second call with the same cell does nothing.
    std::optional<FileReadReply> reply = cell->take();
    if (!reply) return;
    // The entry leaves pending before its handler runs. That lets the handler submit a new read of
    // the same path, and the window count no longer includes this one. A reply with an unknown id
    // is dropped.
    auto node = files.pending.extract(reply->request_id);
    if (node.empty()) return;
    PendingFileEntry entry = std::move(node.mapped());
    if (!same_file(entry.path, reply->path)) return;
    std::visit(
        [&](auto& operation) {
            using Kind = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<Kind, OpenOperation>) {
                apply_opened_file(host, files, reply->path, std::move(reply->result), operation.options,
                                  entry.encoding);
            } else if constexpr (std::is_same_v<Kind, RestoreClosedOperation>) {
                apply_restore_closed(host, files, reply->path, std::move(reply->result), std::move(operation),
                                     entry.encoding);
            } else if constexpr (std::is_same_v<Kind, ReloadOperation>) {
                apply_reload_result(host, files, reply->path, std::move(reply->result), operation, entry.encoding);
            } else if constexpr (std::is_same_v<Kind, StoredDocumentRead>) {
                // A restore after a crash is where an interrupted save is most likely: the user
                // chooses before the restored tab shows the file; Cancel restores it as it is.
                if (reply->result && settle_rescue_copies(host, files, reply->path, *reply->result, entry.encoding,
                                                          operation) == RescueOutcome::read_again) {
                    // Leaves the visitor, not the whole function: the stored read goes on under a
                    // new request, its callback waits for that reply, and waiting opens are still
                    // admitted below.
                    return;
                }
                if (files.stored_read_replies) files.stored_read_replies(operation, std::move(reply->result));
            } else {
                apply_external_update(host, reply->path, std::move(reply->result), operation);
            }
        },
        entry.operation);
    // This read made room in the queue.
    admit_waiting_opens(host, files);
}

// The single way a document leaves the program in this code. The record is made first, while the
// document and its place in the split layout still exist; then the views, the queued background
// change and the entry go in turn. Callers with their own message set it after this call, because
// the outcome text is written last here.
CloseOutcome close_document_entry(FileCommandHost& host, FileOperations& files, DocumentId id, Remember remember) {
    CloseOutcome outcome;
    if (remember == Remember::yes) {
        outcome = remember_closed_document(files.closed, host.documents(), host.split_layout(), id);
    }
    host.remove_document_views(id);
    files.background_changes.erase(id);
    (void)host.documents().remove_document_entry(id);
    // At least one document is kept open, so closing the last one makes a new untitled one.
    // Otherwise, a split pane left without a document hands the focus to the other pane.
    if (host.documents().documents().empty()) {
        host.new_untitled_document();
    } else {
        host.update_split_layout([](SplitLayout& layout) {
            if (layout.is_split() && !layout.view(layout.active_view).active) {
                layout.active_view = other_pane(layout.active_view);
            }
        });
        host.document_state_changed();
    }
    host.set_status_text(close_outcome_text(outcome));
    return outcome;
}

// Asks only when there is unsaved text. No closes without saving but still leaves a
// closed-document record; Cancel, or a save that fails, keeps the document open.
void close_document_with_prompt(FileCommandHost& host, FileOperations& files, DocumentId id) {
    const DocumentEntry* entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    if (!has_unsaved_text(*entry)) {
        close_document_entry(host, files, id, Remember::yes);
        return;
    }
    const QuestionAnswer answer =
        host.ask(Question{"Unsaved changes", "Save changes to this document before closing it?",
                          QuestionButtons::yes_no_cancel, MessageLevel::warning});
    if (answer == QuestionAnswer::no) {
        close_document_entry(host, files, id, Remember::yes);
        return;
    }
    if (answer != QuestionAnswer::yes) return;
    // True means the remote save has taken over and the close waits for its callback. The id is
    // captured by value, but host and files by reference, so both must live until the save ends.
    if (host.save_remote_document(id, [&host, &files, id] { close_document_entry(host, files, id, Remember::yes); })) {
        return;
    }
    // Looked up again, since the question and the remote attempt both ran after the first lookup.
    entry = host.documents().find_document_entry(id);
    if (entry == nullptr) return;
    if (!entry->path) {
        // An untitled document has to be given a path first. The close runs from the callback,
        // with the id that the save passes in.
        save_document_as(host, id, CloseAfterSave::yes, [&host, &files](DocumentId saved) {
            close_document_entry(host, files, saved, Remember::yes);
        });
        return;
    }
    const std::filesystem::path path = *entry->path;
    if (save_document_to_path(host, id, path)) close_document_entry(host, files, id, Remember::yes);
}

QuestionAnswer ask_save_changes(FileCommandHost& host, const std::string& name) {
    host.set_status_text("Waiting to close " + name);
    return host.ask(Question{"Unsaved changes", "Save changes to \"" + name + "\" before closing this tab?",
                             QuestionButtons::yes_no_cancel, MessageLevel::warning});
}

void close_matching_tabs(FileCommandHost& host, FileOperations& files, SplitPane pane, DocumentId anchor,
                         CloseTabsRule rule) {
    // A copy of the view, so the indexes and pins stay as they were when the command was given
    // while tabs are being closed.
    const SplitView view = host.split_layout().view(pane);
    const auto anchor_at = std::find(view.tabs.begin(), view.tabs.end(), anchor);
    if (anchor_at == view.tabs.end()) return;
    const auto anchor_index = static_cast<std::size_t>(anchor_at - view.tabs.begin());
    std::vector<DocumentId> targets;
    // With tabs A, B, C, D and anchor C at index 2, to_the_left picks A and B, to_the_right picks
    // D, and all_but_this picks A, B and D. all_but_pinned ignores the anchor, so an unpinned C is
    // closed as well.
    for (std::size_t i = 0; i < view.tabs.size(); ++i) {
        const DocumentId id = view.tabs[i];
        const DocumentEntry* entry = host.documents().find_document_entry(id);
        bool selected = false;
        switch (rule) {
            case CloseTabsRule::all_but_this:
                selected = id != anchor;
                break;
            case CloseTabsRule::all_but_pinned:
                selected = std::find(view.pinned.begin(), view.pinned.end(), id) == view.pinned.end();
                break;
            case CloseTabsRule::to_the_left:
                selected = i < anchor_index;
                break;
            case CloseTabsRule::to_the_right:
                selected = i > anchor_index;
                break;
            case CloseTabsRule::unchanged:
                selected = entry == nullptr || !has_unsaved_text(*entry);
                break;
        }
        if (selected) targets.push_back(id);
    }
    if (targets.empty()) {
        host.set_status_text("No tabs matched that close command");
        return;
    }
    // The questions come first and the closing after them, so a Cancel at the third document
    // leaves the tabs of the first two open; what was saved by then stays saved. A document with a
    // second view is skipped, as only its tab here goes away.
    for (const DocumentId id : targets) {
        const DocumentEntry* entry = host.documents().find_document_entry(id);
        if (entry == nullptr || !has_unsaved_text(*entry) || count_views_with_document(host.split_layout(), id) > 1)
            continue;
        const auto ordinal = host.documents().document_index(id).value_or(0) + 1;
        const std::string name = document_display_name(entry->remote_origin, entry->path, entry->untitled, ordinal);
        const QuestionAnswer answer = ask_save_changes(host, name);
        if (answer == QuestionAnswer::no) continue;
        // Yes with a save that fails falls through to the same end as Cancel, so unsaved text is
        // not closed over a failed write.
        if (answer == QuestionAnswer::yes && save_document_blocking(host, name, id)) continue;
        host.set_status_text("Close multiple tabs cancelled");
        return;
    }
    for (const DocumentId id : targets) {
        // Counted again for each target because earlier steps may have changed the layout. With
        // two views only the tab in this pane is removed; the last view closes the document
        // itself.
        if (count_views_with_document(host.split_layout(), id) > 1) {
            host.update_split_layout([&](SplitLayout& layout) { (void)remove_tab_from_view(layout, pane, id); });
            host.document_state_changed();
        } else if (host.documents().find_document_entry(id) != nullptr) {
            close_document_entry(host, files, id, Remember::yes);
        }
    }
    host.set_status_text("Closed matching tabs");
}

// Brings back the newest closed document by one of two roads. A record that kept the text is added
// at once, with its dirty state and no path; a record with a path is read from disk first and
// finished by apply_restore_closed. The record stays in files.closed until the document is back.
void restore_last_closed_document(FileCommandHost& host, FileOperations& files) {
    const ClosedDocumentRecord* newest = files.closed.newest();
    if (newest == nullptr) {
        host.set_status_text("No closed document is available to restore");
        return;
    }
    // A copy, because the record in files.closed is removed during the restore while its values
    // are still in use; path below refers into this copy.
    const ClosedDocumentRecord record = *newest;
    const std::optional<DocumentId> placeholder = restore_placeholder(host.documents());
    if (const auto* text = std::get_if<Rope>(&record.content)) {
        DocumentContent content{*text, std::nullopt, metadata_detection_report(), record.line_ending, record.encoding};
        NewDocumentOptions options;
        options.dirty = record.dirty;
        options.tab_color = record.tab_color;
        options.language_override = record.language_override;
        auto added = host.add_document(std::move(content), std::move(options));
        if (!added) {
            host.set_status_text("Could not reopen the closed document; the entry remains available");
            return;
        }
        finish_restore_closed_document(host, files, record.sequence, *added, record, placeholder);
        return;
    }
    const std::filesystem::path& path = *record.path();
    if (auto open = host.documents().find_document_by_path(path)) {
        host.activate_document_tab(*open);
        files.closed.remove(record.sequence);
        host.set_status_text("Activated the already-open document");
        return;
    }
    // Any kind of read under way for this path blocks the restore, not only an open, so two
    // replies do not compete for the same file.
    for (const auto& [id, entry] : files.pending) {
        if (same_file(entry.path, path)) {
            host.set_status_text("That closed document is already being opened; its history entry remains available");
            return;
        }
    }
    // Asks for the encoding the document had when it was closed, instead of detecting one from the
    // bytes again.
    auto submitted = submit_file_read(files, path, static_cast<std::uint8_t>(record.encoding),
                                      RestoreClosedOperation{placeholder, record, record.sequence});
    host.set_status_text(submitted ? "Restoring closed document…"
                                   : "Could not start the closed-document restore; the entry remains available");
}

// Puts an added document back where its record says it was: mode, tab positions, pins and active
// pane. Both restore roads end here, so this is also where the placeholder closes and the record
// is removed.
void finish_restore_closed_document(FileCommandHost& host, FileOperations& files, std::uint64_t sequence, DocumentId id,
                                    const ClosedDocumentRecord& record, std::optional<DocumentId> placeholder) {
    enum class MonitoringRestore { not_requested, restored, refused } monitoring = MonitoringRestore::not_requested;
    if (DocumentEntry* entry = host.documents().find_document_entry(id)) {
        if (record.monitoring) {
            MonitoringRestoreCounts counts;
            // The count starts at zero and one document is classified, so restored is 1 when
            // Monitoring began and otherwise it was refused. The saved read-only flag is applied
            // only without Monitoring, which sets that flag itself.
            classify_open_result(host.documents(), host.read_only_policy(), id, MonitoringRestoreClass::restore, counts,
                                 [&host](DocumentId shown) { start_restored_monitoring(host, shown); });
            monitoring = counts.restored == 1 ? MonitoringRestore::restored : MonitoringRestore::refused;
        } else {
            entry->read_only = record.read_only;
        }
    }
    host.update_split_layout([&](SplitLayout& layout) {
        // Adding the document may already have given it a tab. It is taken out first so that the
        // recorded positions are not shifted by its own tab and it does not appear twice.
        remove_document_from_views(layout, id);
        const auto place = [&](SplitPane pane, std::uint64_t position, ClosedTabState state) {
            SplitView& view = layout.view(pane);
            // Tabs may have been closed since, so the position is capped: a recorded 7 in a view
            // with 3 tabs becomes 3, which is the end.
            const std::size_t index = std::min<std::size_t>(position, view.tabs.size());
            insert_tab_at(view, id, index, state == ClosedTabState::pinned);
        };
        // Without a split there is just the primary pane, so a tab that was only in the secondary
        // one goes there at its old position. If both were recorded, the primary place wins.
        if (!layout.is_split()) {
            if (record.primary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.primary_position, record.primary_state);
            } else if (record.secondary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.secondary_position, record.secondary_state);
            } else {
                place(SplitPane::primary, layout.view(SplitPane::primary).tabs.size(), ClosedTabState::not_pinned);
            }
        } else {
            if (record.primary_state != ClosedTabState::absent) {
                place(SplitPane::primary, record.primary_position, record.primary_state);
            }
            if (record.secondary_state != ClosedTabState::absent) {
                place(SplitPane::secondary, record.secondary_position, record.secondary_state);
            }
        }
        // In a split, a record with neither place would leave the document without a tab; the
        // active pane takes it.
        if (count_views_with_document(layout, id) == 0) {
            open_tab_in_view(layout.view(layout.is_split() ? layout.active_view : SplitPane::primary), id);
        }
        // Prefers the recorded pane, then the primary. Secondary is a sound last choice because
        // the step above made sure that some view has the tab.
        SplitPane active = SplitPane::secondary;
        if (view_has_tab(layout, record.restore_view, id)) {
            active = record.restore_view;
        } else if (view_has_tab(layout, SplitPane::primary, id)) {
            active = SplitPane::primary;
        }
        layout.active_view = active;
        layout.view(active).active = id;
    });
    host.documents().set_active_document(id);
    host.activate_document_tab(id);
    // Runs after the restored document is active, so removing the placeholder cannot empty the
    // document list. It also sets a status text, which is why the final message is chosen at the
    // very end.
    close_placeholder_if_blank(host, files, placeholder, id);
    files.closed.remove(sequence);
    host.document_state_changed();
    host.snapshot_recovery_now();
    host.refocus_active_editor();
    switch (monitoring) {
        case MonitoringRestore::restored:
            host.set_status_text("Restored closed document with Monitoring");
            break;
        case MonitoringRestore::refused:
            host.set_status_text("Restored closed document; Monitoring could not be restored");
            break;
        case MonitoringRestore::not_requested:
            host.set_status_text("Restored closed document");
            break;
    }
}

}  // namespace quillmark
