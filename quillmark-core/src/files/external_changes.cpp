/*
 * Notices when the file behind an open document changes on disk and brings the new text into the
 * editor. Watch messages are narrowed down to open documents, and check_document_file compares
 * each one's stored stamp with a fresh one and submits a read if they differ. apply_reloaded_text
 * later takes a loaded file, replaces only the span that differs, rebuilds or extends the history
 * and stores the stamp of the bytes read. Between these steps questions may be asked and tabs
 * activated, so entries are looked up again by id instead of keeping a pointer.
 */
#include "quillmark/files/external_changes.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/documents/document_names.hpp"

namespace quillmark {

namespace {

// Counts equal leading bytes chunk by chunk, so the rope need not be flattened. done cannot pass
// new_text.size(), which keeps the subtraction below from wrapping. It stops inside the first
// chunk that differs or once new_text is used up.
std::size_t common_prefix(const Rope& old_text, std::string_view new_text) {
    std::size_t done = 0;
    for (const std::string_view chunk : old_text.chunks()) {
        const std::size_t length = std::min(chunk.size(), new_text.size() - done);
        const auto [mismatch, unused] =
            std::mismatch(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(length),
                          new_text.begin() + static_cast<std::ptrdiff_t>(done));
        const auto same = static_cast<std::size_t>(mismatch - chunk.begin());
        done += same;
        if (same < chunk.size() || done == new_text.size()) break;
    }
    return done;
}

// Common bytes at the ends, at most `limit`, walking the rope's chunks backwards.
std::size_t common_suffix(const Rope& old_text, std::string_view new_text, std::size_t limit) {
    std::size_t done = 0;
    std::size_t old_end = old_text.size();
    std::size_t new_end = new_text.size();
    // The limit must not exceed either text's size; then old_end and new_end are at least 1
    // whenever the loop runs, and the - 1 below cannot wrap.
    while (done < limit) {
        const RopeChunk chunk = old_text.chunk_at(old_end - 1);
        // Bytes of this chunk that lie before old_end. With a chunk at offset 10 and old_end 14
        // this is 4, so the comparison starts at chunk.text[3] and moves down.
        const std::size_t in_chunk = old_end - chunk.offset;
        const std::size_t length = std::min(in_chunk, limit - done);
        std::size_t same = 0;
        while (same < length && chunk.text[in_chunk - 1 - same] == new_text[new_end - 1 - same]) ++same;
        done += same;
        old_end -= same;
        new_end -= same;
        if (same < length) break;
    }
    return done;
}

// The two ropes may be cut at different places, so each side keeps the unread rest of its chunk
// and fetches another only when that is empty. With "abcd", "ef" against "ab", "cdxf", the first
// two rounds match 2 bytes each, then "ef" meets "xf" and the result is 4.
std::size_t common_prefix(const Rope& old_text, const Rope& new_text) {
    Rope::ChunkIterator old_chunks = old_text.chunks().begin(), new_chunks = new_text.chunks().begin();
    // A default-constructed iterator marks the end for both ropes.
    const Rope::ChunkIterator end;
    std::string_view old_chunk, new_chunk;
    std::size_t done = 0;
    while (true) {
        if (old_chunk.empty()) {
            if (old_chunks == end) break;
            old_chunk = *old_chunks++;
        }
        if (new_chunk.empty()) {
            if (new_chunks == end) break;
            new_chunk = *new_chunks++;
        }
        const std::size_t length = std::min(old_chunk.size(), new_chunk.size());
        const auto same = static_cast<std::size_t>(
            std::mismatch(old_chunk.begin(), old_chunk.begin() + static_cast<std::ptrdiff_t>(length), new_chunk.begin())
                .first -
            old_chunk.begin());
        done += same;
        if (same < length) break;
        old_chunk.remove_prefix(length);
        new_chunk.remove_prefix(length);
    }
    return done;
}

std::size_t common_suffix(const Rope& old_text, const Rope& new_text, std::size_t limit) {
    std::size_t done = 0;
    std::size_t old_end = old_text.size();
    std::size_t new_end = new_text.size();
    while (done < limit) {
        const RopeChunk old_chunk = old_text.chunk_at(old_end - 1);
        const RopeChunk new_chunk = new_text.chunk_at(new_end - 1);
        const std::size_t old_in = old_end - old_chunk.offset;
        const std::size_t new_in = new_end - new_chunk.offset;
        // Each round stays inside one chunk of either rope; whichever chunk runs out first is
        // replaced by the one before it on the next round.
        const std::size_t length = std::min({old_in, new_in, limit - done});
        std::size_t same = 0;
        while (same < length && old_chunk.text[old_in - 1 - same] == new_chunk.text[new_in - 1 - same]) ++same;
        done += same;
        old_end -= same;
        new_end -= same;
        if (same < length) break;
    }
    return done;
}

DocumentEntry* find(FileCommandHost& host, DocumentId id) { return host.documents().find_document_entry(id); }

// Cancels and forgets this document's pending reads of one kind: external updates if
// external_update is true, otherwise reloads. Reads of the other kind and those of other documents
// stay pending.
void cancel_pending(FileOperations& files, DocumentId id, bool external_update) {
    std::erase_if(files.pending, [&](auto& item) {
        const PendingFileEntry& entry = item.second;
        bool match = false;
        if (external_update) {
            const auto* operation = std::get_if<ExternalUpdateOperation>(&entry.operation);
            match = operation != nullptr && operation->id == id;
        } else {
            const auto* operation = std::get_if<ReloadOperation>(&entry.operation);
            match = operation != nullptr && operation->id == id;
        }
        if (match) entry.cancel.cancel();
        return match;
    });
}

void read_external_update(FileCommandHost& host, FileOperations& files, DocumentId id,
                          const std::filesystem::path& path, std::optional<FileStamp> previous,
                          std::optional<FileStamp> current, bool monitoring) {
    DocumentEntry* entry = find(host, id);
    if (entry == nullptr) return;
    const std::uint64_t revision = entry->text_revision;
    // A newer change replaces an external read still under way for this document, so at most the
    // latest one stays pending.
    cancel_pending(files, id, true);
    auto submitted =
        submit_file_read(files, path, detect_encoding_value,
                         ExternalUpdateOperation{previous, current, id, revision, host.settings().misc, monitoring});
    if (submitted) {
        host.set_status_text("Reading external update for " + display_path(path) + "…");
        return;
    }
    // The next notification tries again.
    if ((entry = find(host, id)) != nullptr) entry->disk_stamp = previous;
    host.set_status_text("External reload failed: " + submitted.error().message());
}

// Steps 4 to 8 for one open document whose file may have changed.
void check_document_file(FileCommandHost& host, FileOperations& files, DocumentId id) {
    DocumentEntry* entry = find(host, id);
    if (entry == nullptr || !entry->path) return;
    const bool monitoring = entry->monitoring;
    // Monitoring goes before the preference: a monitored document is checked even if detection is
    // disabled or its tab is in the background.
    if (!monitoring) {
        const FileStatusDetection detection = host.settings().misc.file_status_detection;
        if (detection == FileStatusDetection::disabled) return;
        if (detection == FileStatusDetection::current_file && host.documents().active_id() != id) {
            // Looked at when its tab becomes active.
            files.background_changes.insert(id);
            return;
        }
    }
    const std::filesystem::path path = *entry->path;
    const std::optional<FileStamp> previous = entry->disk_stamp;
    const std::optional<FileStamp> current = read_file_stamp(path);
    // Stored before the comparison, so a second notification for the same change finds equal
    // stamps and starts no second read. A missing file stores nullopt, which makes its return
    // count as a change.
    entry->disk_stamp = current;
    // Also true if both are nullopt, so a removed file is announced once and not on each later
    // notification.
    if (previous == current) return;
    if (!current) {
        host.activate_document_tab(id);
        if (monitoring) {
            host.set_status_text("Monitoring: file was removed; waiting for it to reappear");
            return;
        }
        host.set_status_text("File was removed on disk");
        host.show_warning_dialog(
            "File removed",
            "The active file was removed or renamed outside Quillmark. Its editor contents remain open.");
        return;
    }
    read_external_update(host, files, id, path, previous, current, monitoring);
}

bool is_being_written(const FileOperations& files, const std::filesystem::path& path) {
    return std::ranges::any_of(files.files_being_written,
                               [&](const auto& written) { return same_path(PathNormalisation::none, written, path); });
}

}  // namespace

bool document_text_equals(const Rope& text, std::string_view other) {
    // Equal sizes are what keep other.data() + offset within bounds in the loop below.
    if (text.size() != other.size()) return false;
    std::size_t offset = 0;
    for (const std::string_view chunk : text.chunks()) {
        if (std::memcmp(chunk.data(), other.data() + offset, chunk.size()) != 0) return false;
        offset += chunk.size();
    }
    return true;
}

// Finds the smallest middle part to replace by keeping the common start and end, moved to
// character boundaries. Old "abcXdef" and new "abcYYdef" share 3 bytes at each end, so the edit
// replaces old bytes 3 to 4 with "YY". Equal texts give an empty range and an empty replacement.
TextReplacement plan_reload_edit(const Rope& old_text, std::string_view new_text) {
    const std::size_t old_size = old_text.size();
    const std::size_t new_size = new_text.size();
    std::size_t prefix = common_prefix(old_text, new_text);
    // Both texts hold the same bytes before `prefix`, so backing off to a character start works for both.
    while (prefix > 0 && ((prefix < new_size && is_utf8_continuation(new_text[prefix])) ||
                          (prefix < old_size && is_utf8_continuation(old_text.byte_at(prefix))))) {
        --prefix;
    }
    // The limit leaves out the prefix so the two kept parts cannot overlap. Old "aa" and new "aaa"
    // have prefix 2, hence limit 0, and the edit inserts one "a" at 2.
    std::size_t suffix = common_suffix(old_text, new_text, std::min(old_size, new_size) - prefix);
    // The first kept byte must begin a character. "é" (C3 A9) and "©" (C2 A9) share their last
    // byte, but A9 is a continuation byte, so suffix drops from 1 to 0 and the whole character is
    // replaced.
    while (suffix > 0 && (is_utf8_continuation(new_text[new_size - suffix]) ||
                          is_utf8_continuation(old_text.byte_at(old_size - suffix)))) {
        --suffix;
    }
    return TextReplacement{prefix, old_size - suffix, new_text.substr(prefix, new_size - suffix - prefix), {}};
}

// The same plan for a text loaded as a rope. The changed bytes are gathered in the caller's
// string, and the edit also carries the whole new rope, which the other overload leaves empty.
TextReplacement plan_reload_edit(const Rope& old_text, const Rope& new_text, std::string& replacement) {
    const std::size_t old_size = old_text.size();
    const std::size_t new_size = new_text.size();
    std::size_t prefix = common_prefix(old_text, new_text);
    while (prefix > 0 && ((prefix < new_size && is_utf8_continuation(new_text.byte_at(prefix))) ||
                          (prefix < old_size && is_utf8_continuation(old_text.byte_at(prefix))))) {
        --prefix;
    }
    std::size_t suffix = common_suffix(old_text, new_text, std::min(old_size, new_size) - prefix);
    while (suffix > 0 && (is_utf8_continuation(new_text.byte_at(new_size - suffix)) ||
                          is_utf8_continuation(old_text.byte_at(old_size - suffix)))) {
        --suffix;
    }
    replacement = new_text.substr(prefix, new_size - suffix - prefix);
    return TextReplacement{prefix, old_size - suffix, replacement, new_text};
}

void reload_from_disk(FileCommandHost& host, FileOperations& files, DocumentId id) {
    const DocumentEntry* entry = find(host, id);
    if (entry == nullptr || !entry->path) {
        host.set_status_text("Save this document before reloading it");
        return;
    }
    // Copied so that the path from before the question can be compared with the entry's path after
    // it.
    const std::filesystem::path path = *entry->path;
    if (entry->dirty) {
        const QuestionAnswer answer =
            host.ask(Question{"Unsaved changes", "Reload from disk and discard this tab's unsaved changes?",
                              QuestionButtons::yes_no, MessageLevel::warning});
        if (answer != QuestionAnswer::yes) {
            host.set_status_text("Reload cancelled");
            return;
        }
    }
    // The document may have been closed or given another path while the question was open; the yes
    // was given for the old path, so it is not applied to a different file.
    entry = find(host, id);
    if (entry == nullptr || !entry->path || !same_path(PathNormalisation::none, *entry->path, path)) {
        host.set_status_text("The selected file is no longer available");
        host.refocus_active_editor();
        return;
    }
    cancel_pending(files, id, false);
    // nullopt stands where a reopen passes its encoding's name: here the encoding is detected
    // afresh.
    auto submitted =
        submit_file_read(files, path, detect_encoding_value, ReloadOperation{std::nullopt, id, entry->text_revision});
    if (!submitted) {
        host.set_status_text("Reload failed: " + submitted.error().message());
        return;
    }
    host.set_status_text("Reloading " + display_path(path) + "…");
}

void apply_reloaded_text(FileCommandHost& host, DocumentId id, const LoadedFile& loaded) {
    DocumentEntry* entry = find(host, id);
    if (entry == nullptr) return;
    // In Monitoring mode, or without the preference, a reload cannot be undone.
    bool undoable = !entry->monitoring && host.settings().misc.preserve_reload_history;
    std::string replacement;
    // A non-empty loaded.text is used, otherwise the rope. An empty file leaves both empty, and
    // the rope plan then deletes the old text.
    const TextReplacement edit = loaded.text.empty() ? plan_reload_edit(entry->text, loaded.rope, replacement)
                                                     : plan_reload_edit(entry->text, loaded.text);
    if (edit.start == edit.end && edit.replacement.empty()) {
        host.redraw_document(id);
    } else {
        // The editor reports the edit back; it is recorded below, not as a typed change.
        entry->history_suspended = true;
        // Without the step in the editor's undo, Undo could not bring the old text back; the
        // history then starts again from the loaded text as well.
        undoable =
            host.replace_document_text(id, edit, undoable ? ReloadUndo::kept : ReloadUndo::cleared) == ReloadUndo::kept;
        // Replacing the text runs through the host, so the entry is fetched again before its flag
        // is cleared. Leaving the flag set would keep later typing out of the history.
        if ((entry = find(host, id)) == nullptr) return;
        entry->history_suspended = false;
    }
    DocumentHistory& history = entry->history;
    // Taken after the edit, so it holds the new text. Encoding and line ending come from the
    // loaded file because the entry gets them only further down.
    HistorySnapshot snapshot{entry->text, loaded.encoding, loaded.line_ending};
    HistoryTrimReport trim;
    if (!undoable) {
        // A text over either limit cannot be kept as a snapshot, so the history is cleared and the
        // loss reported. The size is checked while the snapshot is still whole; it is moved away
        // below.
        if (snapshot.size() > history.max_snapshot_bytes || snapshot.size() > history.max_total_bytes) {
            trim = history.clear_history();
        } else {
            // The history starts again with the loaded text as its one revision, at cursor 0.
            // set_saved must come before the push, which moves the snapshot out; both then
            // describe the same text, and Undo has no older revision to go to.
            history.reset_history();
            history.set_saved(snapshot);
            history.push_history_revision({std::move(snapshot), 0, RevisionKind::reload});
            history.set_cursor(0);
        }
    } else {
        // A changed text went in as one of the editor's undo steps, which Undo runs back.
        const bool text_changed = edit.start != edit.end || !edit.replacement.empty();
        // If only the encoding or line ending changed, the revision counts 0 editor steps, as
        // there is no text edit for Undo to run back.
        trim = history.record_history_revision(std::move(snapshot), RevisionKind::reload, text_changed ? 1 : 0);
        // Marked after the new revision is recorded, so the saved state is the reloaded text. The
        // report gathers the losses from both calls before the final trim adds to it.
        trim += history.mark_history_saved();
        trim = trim_document_history(host.documents(), id, trim);
    }
    host.documents().mark_document_reloaded(id, loaded.encoding, loaded.line_ending);
    entry->detection_report = loaded.detection_report;
    // The stamp taken before the bytes were read: a file that grew meanwhile differs from it, so
    // the next notification reads the rest instead of losing it.
    entry->disk_stamp = loaded.disk_stamp;
    host.document_state_changed();
    host.report_history_trim(trim);
    host.set_status_text("Reloaded external changes");
}

// Moves the caret only in the active tab, and only if the caller's flag or monitoring asks for it.
void scroll_to_last_line_after_reload(FileCommandHost& host, DocumentId id, bool flag, bool monitoring) {
    if (!flag && !monitoring) return;
    const DocumentEntry* entry = find(host, id);
    if (entry == nullptr || host.documents().active_id() != id) return;
    const Rope& text = entry->text;
    std::size_t line = text.line_count() - 1;
    // A final newline leaves an empty last line, so the caret goes one line up: "a\nb\n" counts 3
    // lines, line starts at 2 and ends at 1, the start of "b". Testing line > 0 first keeps size()
    // - 1 from wrapping on an empty text.
    if (line > 0 && text.byte_at(text.size() - 1) == '\n') --line;
    host.place_active_caret(text.line_start(line));
}

void apply_background_file_change(FileCommandHost& host, FileOperations& files, DocumentId id) {
    // The order matters: the mark is erased only if the document is active, so one still in the
    // background keeps it for later. A result of 0 means no change was noted and nothing is
    // checked.
    if (host.documents().active_id() != id || files.background_changes.erase(id) == 0) return;
    check_document_file(host, files, id);
}

void apply_file_watch_events(FileCommandHost& host, FileOperations& files, const WatchMessage& message) {
    if (const auto* error = std::get_if<WatchError>(&message)) {
        host.set_status_text("File monitoring error: " + watch_error_text(*error));
        return;
    }
    if (const auto* refusal = std::get_if<WatchRefusal>(&message)) {
        host.set_status_text("Could not monitor file: " + refusal->text);
        return;
    }
    if (const auto* folders = std::get_if<ChangedFolders>(&message)) {
        // Every open document directly in these folders is compared again.
        std::vector<DocumentId> ids;
        for (const DocumentEntry& entry : host.documents().documents()) {
            if (!entry.path) continue;
            const std::filesystem::path parent = entry.path->parent_path();
            if (std::ranges::any_of(folders->folders, [&](const auto& folder) {
                    return same_path(PathNormalisation::none, folder, parent);
                })) {
                ids.push_back(entry.id);
            }
        }
        // Run after the loop over the documents, since a check can activate a tab or show a dialog
        // while the list is being walked. Each check looks its id up again and skips a document
        // that has gone.
        for (const DocumentId id : ids) check_document_file(host, files, id);
        return;
    }
    const auto& changed = std::get<ChangedPaths>(message);
    // A burst may name thousands of files: only names that an open document has are looked at.
    std::set<std::filesystem::path> open_names;
    for (const DocumentEntry& entry : host.documents().documents()) {
        if (entry.path) open_names.insert(entry.path->filename());
    }
    for (const std::filesystem::path& reported : changed.paths) {
        // The cheap name test comes before the path is resolved, so unrelated names in a burst
        // cost one set lookup each.
        if (!open_names.contains(reported.filename())) continue;
        const std::filesystem::path path = canonical_path_or_original(reported);
        // Skips paths listed in files_being_written, so a write in progress is not taken for an
        // outside change.
        if (is_being_written(files, path)) continue;
        const std::optional<DocumentId> id = host.documents().find_document_by_path(path);
        if (!id) continue;
        check_document_file(host, files, *id);
    }
}

}  // namespace quillmark
