// The closed-document history of the main window: a bounded store of recently closed documents from
// which Restore Last Closed Document reopens the newest one at its old tab places and with its old
// state. A document with a path keeps only the path; an untitled one keeps a snapshot of its text.
// Limits: 32 records, 32 MiB in all, 16 MiB per record (accounted sizes). Window thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

// A tab's state in one view as the record keeps it.
enum class ClosedTabState : std::uint8_t { not_pinned = 0, pinned = 1, absent = 2 };

struct ClosedDocumentRecord {
    std::variant<std::filesystem::path, Rope> content;
    std::optional<std::string> language_override;
    std::uint64_t primary_position = 0;
    ClosedTabState primary_state = ClosedTabState::absent;
    std::uint64_t secondary_position = 0;
    ClosedTabState secondary_state = ClosedTabState::absent;
    SplitPane restore_view = SplitPane::primary;
    bool dirty = false;  // untitled documents only
    bool read_only = false;
    bool monitoring = false;
    LineEnding line_ending = LineEnding::lf;
    std::uint8_t tab_color = no_tab_color;
    TextEncoding encoding = TextEncoding::utf8;
    std::uint64_t sequence = 0;
    std::uint64_t size = 0;

    [[nodiscard]] const std::filesystem::path* path() const { return std::get_if<std::filesystem::path>(&content); }
};

// 512 + the override's length + the path's or the text's length, saturating.
[[nodiscard]] std::uint64_t closed_record_size(const ClosedDocumentRecord& record);

// How a close was recorded; chooses the status text.
struct CloseOutcome {
    enum class Kind : std::uint8_t { remembered, too_large, remote, not_remembered };
    Kind kind = Kind::not_remembered;
    std::uint64_t dropped = 0;  // older records evicted by `remembered`
};

[[nodiscard]] std::string close_outcome_text(const CloseOutcome& outcome);

class ClosedDocumentHistory {
public:
    // Gives the record its sequence and size and stores it, then evicts the oldest records beyond
    // the limits; `too_large` (nothing stored) when the record alone exceeds them.
    CloseOutcome store(ClosedDocumentRecord record);

    [[nodiscard]] const ClosedDocumentRecord* newest() const;
    [[nodiscard]] const ClosedDocumentRecord* find(std::uint64_t sequence) const;
    bool remove(std::uint64_t sequence);

    [[nodiscard]] const std::deque<ClosedDocumentRecord>& records() const { return records_; }
    [[nodiscard]] std::uint64_t total_size() const { return total_size_; }

    std::uint64_t max_records = 32;
    std::uint64_t max_total_size = 33'554'432;
    std::uint64_t max_record_size = 16'777'216;

private:
    std::deque<ClosedDocumentRecord> records_;
    std::uint64_t total_size_ = 0;
    std::uint64_t next_sequence_ = 1;
};

// The record of a document about to close, from its entry and the tabs that show it; the outcome
// when it cannot be recorded (`not_remembered`: in no view, gone, or an empty clean untitled
// document; `remote`: opened over SFTP).
[[nodiscard]] std::variant<ClosedDocumentRecord, CloseOutcome> build_closed_record(const DocumentManager& manager,
                                                                                   const SplitLayout& layout,
                                                                                   DocumentId id);

// Records the document (when it can be) into the history; the outcome chooses the status text.
CloseOutcome remember_closed_document(ClosedDocumentHistory& history, const DocumentManager& manager,
                                      const SplitLayout& layout, DocumentId id);

// The one document open, active, local, without a path, clean and empty: Restore replaces it.
[[nodiscard]] std::optional<DocumentId> restore_placeholder(const DocumentManager& manager);

// An existing document with neither a path nor a remote origin, clean and empty.
[[nodiscard]] bool is_blank_untitled_document(const DocumentManager& manager, DocumentId id);

}  // namespace quillmark
