// The open documents of the main window in tab order, the active document and the id counter:
// the UI-free half of every document (text, naming, encoding, flags, history). The window-side
// parts (editor buffer, views, signals) hang off the entry by id in the app. Ids start at 1 and
// are never reused in a run; lookups are linear scans in tab order. Window thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/file_stamp.hpp"
#include "quillmark/documents/document_history.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/preferences/remote_file_origin.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

inline constexpr std::uint8_t no_tab_color = 255;
// Texts longer than this get no first revision and no saved snapshot.
inline constexpr std::uint64_t history_text_limit_bytes = 33'554'432;
inline constexpr std::string_view document_id_overflow_message = "document ID overflow";

struct DocumentEntry {
    UntitledDocumentMetadata untitled;
    // Set for a document opened over SFTP (it then has no path): every save goes back to the server.
    std::optional<RemoteFileOrigin> remote_origin;
    std::optional<std::filesystem::path> path;
    bool dirty = false;
    LineEnding line_ending = LineEnding::lf;
    std::uint8_t tab_color = no_tab_color;  // 0 to 4, or no_tab_color
    TextEncoding encoding = TextEncoding::utf8;
    Rope text;  // the same text as the editor's buffer, LF line breaks only
    std::uint64_t text_revision = 0;
    bool history_suspended = false;
    DocumentHistory history;
    bool read_only = false;
    bool monitoring = false;
    std::optional<FileStamp> disk_stamp;
    std::optional<std::string> language_override;
    std::optional<EncodingDetectionReport> detection_report;
    bool large_file = false;
    DocumentId id = 0;
};

// The text and how it was read (the window-side form of a loaded file).
struct DocumentContent {
    Rope text;
    std::optional<std::filesystem::path> path;
    EncodingDetectionReport detection_report = metadata_detection_report();
    LineEnding line_ending = LineEnding::lf;
    TextEncoding encoding = TextEncoding::utf8;
};

// The content of a new empty document (New): no path, the preferred encoding and line ending, and
// a report of 0 sampled bytes from new-document metadata.
[[nodiscard]] DocumentContent new_document_content(TextEncoding encoding, LineEnding line_ending);

// The editor font size of a new document: the preferred size raised by the zoom level (a signed
// step count), held within 1 to 255.
[[nodiscard]] std::uint8_t zoomed_font_size(std::int64_t font_size, std::int64_t zoom_level);

struct LargeFilePolicy {
    bool restriction = false;
    std::uint64_t size_mib = 0;
};

struct NewDocumentOptions {
    bool dirty = false;  // work taken from recovery or the closed-document history
    std::uint8_t tab_color = no_tab_color;
    std::optional<std::string> language_override;
    UntitledDocumentMetadata untitled;  // used only without a path
    bool read_only = false;             // the launch's full read-only policy
    LargeFilePolicy large_file;
    std::int64_t now_unix_seconds = 0;  // creation time of an untitled document without one
    // The active document stays active and the new one's tab goes behind it (the files of a long
    // list before its last, which alone comes to the front).
    bool behind_active = false;
};

// What one change of the text did to a document's state.
struct DocumentChangeOutcome {
    HistoryTrimReport trim;
    bool dirty = false;
    bool dirty_changed = false;  // "Modified" or "Back at the saved version"
};

class DocumentManager {
public:
    DocumentManager() = default;
    // Starts the id counter elsewhere (tests of the overflow).
    explicit DocumentManager(DocumentId next_id) : next_id_(next_id) {}

    // Builds the entry (large-file mode, untitled names, history with its first revision and
    // saved state), appends it and makes it active. Fails only on id exhaustion.
    [[nodiscard]] std::expected<DocumentId, std::string> add_document_entry(DocumentContent content,
                                                                            NewDocumentOptions options);

    [[nodiscard]] DocumentEntry* find_document_entry(DocumentId id);
    [[nodiscard]] const DocumentEntry* find_document_entry(DocumentId id) const;
    [[nodiscard]] std::optional<std::size_t> document_index(DocumentId id) const;
    // The first entry whose path is equal component by component ("\" and "/" alike; case counts).
    [[nodiscard]] std::optional<DocumentId> find_document_by_path(const std::filesystem::path& path) const;
    [[nodiscard]] DocumentEntry* active_document_entry();
    [[nodiscard]] const DocumentEntry* active_document_entry() const;
    // False (and nothing changes) for an unknown id.
    bool set_active_document(DocumentId id);
    // True when the entry exists and its encoding changed; that makes it dirty.
    bool set_document_encoding(DocumentId id, TextEncoding encoding);
    struct DirtyUpdate {
        bool exists = false;
        bool changed = false;
    };
    DirtyUpdate set_document_dirty(DocumentId id, bool dirty);
    void mark_document_reloaded(DocumentId id, TextEncoding encoding, LineEnding line_ending);
    // The caller guarantees that index is in range.
    [[nodiscard]] DocumentEntry take_document_entry_at(std::size_t index);
    // When the removed entry was active, the one now at its place becomes active, or the new last
    // one when it was last; none when no entry is left.
    std::optional<DocumentEntry> remove_document_entry(DocumentId id);
    // Moves the entry at `from` to position `to` (tab moves and sorting).
    void move_document(std::size_t from, std::size_t to);

    [[nodiscard]] const std::vector<DocumentEntry>& documents() const { return documents_; }
    [[nodiscard]] std::vector<DocumentEntry>& documents() { return documents_; }
    [[nodiscard]] std::optional<DocumentId> active_id() const { return active_id_; }
    [[nodiscard]] DocumentId next_id() const { return next_id_; }

    // Told when budgets collapsed a document's history to its current revision, so that the
    // editor's own undo and redo, which the history drives, are emptied as well.
    std::function<void(DocumentId)> on_history_collapsed;

private:
    std::optional<DocumentId> active_id_;
    std::vector<DocumentEntry> documents_;
    // Where the last lookup by id found its document.
    mutable std::size_t lookup_hint_ = 0;
    DocumentId next_id_ = 1;
};

// Copy Name and Copy Path of selected documents: one line per selected document that is still open,
// in the order given; paths skip the documents without one.
enum class CopiedDocumentText : std::uint8_t { names, paths };
[[nodiscard]] std::vector<std::string> selected_document_lines(const DocumentManager& manager,
                                                               std::span<const DocumentId> ids,
                                                               CopiedDocumentText what);
// "Copied 2 document path(s)", or why nothing was copied when `count` is 0.
[[nodiscard]] std::string selected_document_copy_status(std::size_t count, CopiedDocumentText what);

// Records a change of a document's text reported by the editor: bumps `text_revision`, stores
// the text, and unless the history is suspended records it (folding group 0 into a typing run)
// and updates `dirty` from the history. Nothing happens for an unknown id.
DocumentChangeOutcome record_document_change(DocumentManager& manager, DocumentId id, Rope text, std::uint64_t group);

// The same for one edit as the editor reports it (bytes removed at a position, text inserted
// there), applied to the document's rope in place.
DocumentChangeOutcome record_document_edit(DocumentManager& manager, DocumentId id, std::size_t position,
                                           std::size_t removed_bytes, std::string_view inserted, std::uint64_t group);

// After budgets dropped revisions (or cleared the history), the ring keeps only the current
// revision and the count joins the running report; `on_history_collapsed` then empties the
// editor's own undo and redo, so that the editor cannot undo past the history. A document that is
// gone is skipped.
HistoryTrimReport trim_document_history(DocumentManager& manager, DocumentId id, HistoryTrimReport running);

}  // namespace quillmark
