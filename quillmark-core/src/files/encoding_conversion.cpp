/*
 * Switches the active document to another encoding while its text stays as it is.
 * convert_active_document_encoding first checks that a non-Unicode target can hold the text, then
 * sets the encoding, and convert_document_encoding records the new state as a history revision.
 * Whatever the history dropped to make room goes back to the host as a trim report, which
 * history_trim_text can put into words. The encoding must be set before the revision is recorded,
 * because the snapshot copies it from the entry.
 */
#include "quillmark/files/encoding_conversion.hpp"

#include <fmt/format.h>

#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/save_encoding.hpp"

namespace quillmark {

// The cases run from the greatest loss to the smallest and the first match wins, so a cleared
// history is not also reported as pruned. One revision and two checkpoints give "pruned 1 entry
// and 2 checkpoints"; nullopt means there is nothing to tell.
std::optional<std::string> history_trim_text(const HistoryTrimReport& report) {
    if (report.cleared) return "History and checkpoints were cleared because the document exceeds the snapshot limit";
    if (report.saved_dropped) return "History memory limit dropped the saved-state snapshot";
    if (report.revisions_dropped == 0 && report.checkpoints_dropped == 0) return std::nullopt;
    return fmt::format("History memory limit pruned {} entr{} and {} checkpoint{}", report.revisions_dropped,
                       report.revisions_dropped == 1 ? "y" : "ies", report.checkpoints_dropped,
                       report.checkpoints_dropped == 1 ? "" : "s");
}

HistoryTrimReport convert_document_encoding(DocumentManager& manager, DocumentId id) {
    DocumentEntry* entry = manager.find_document_entry(id);
    if (entry == nullptr) return {};
    HistoryTrimReport report = entry->history.record_history_revision(
        HistorySnapshot{entry->text, entry->encoding, entry->line_ending}, RevisionKind::encoding_conversion, 0);
    // Asked of the history once the revision is in, not simply set to true, so the flag agrees
    // with the saved state kept there.
    entry->dirty = entry->history.history_has_unsaved_changes();
    return trim_document_history(manager, id, report);
}

void convert_active_document_encoding(FileCommandHost& host, TextEncoding target) {
    DocumentEntry* entry = host.documents().active_document_entry();
    if (entry == nullptr) {
        host.set_status_text("No active editor");
        return;
    }
    if (entry->encoding == target) {
        host.set_status_text(fmt::format("Document already uses {}", encoding_display_name(target)));
        host.refocus_active_editor();
        return;
    }
    if (!is_unicode_encoding(target)) {
        // Only the check: the text is encoded in slices as a save would, and the bytes are dropped.
        SaveEncoder check(target, entry->line_ending,
                          [](std::string_view) -> std::expected<void, DocumentError> { return {}; });
        std::expected<void, DocumentError> checked;
        for (const auto chunk : entry->text.chunks()) {
            checked = check.feed(chunk);
            if (!checked) break;
        }
        // finish runs only if no chunk was refused, so the first error is the one shown.
        if (checked) checked = check.finish();
        if (!checked) {
            host.set_status_text("Encoding conversion failed: " + checked.error().message());
            host.show_error_dialog("Could not convert encoding", document_io_error_text(checked.error()));
            host.refocus_active_editor();
            return;
        }
    }
    const DocumentId id = entry->id;
    if (!host.documents().set_document_encoding(id, target)) {
        host.set_status_text("Encoding was not changed");
        host.refocus_active_editor();
        return;
    }
    host.documents().find_document_entry(id)->detection_report = explicit_selection_report(0, 0);
    host.report_history_trim(convert_document_encoding(host.documents(), id));
    host.document_state_changed();
    host.refocus_active_editor();
    host.set_status_text(fmt::format("Converted encoding to {}", encoding_display_name(target)));
}

}  // namespace quillmark
