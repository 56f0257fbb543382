/*
 * Keeps a bounded history of closed documents so that they can be reopened.
 * remember_closed_document has build_closed_record take a snapshot of the document and its tabs,
 * then passes it to the history's store, which drops the oldest records to stay within its limits.
 * A document that cannot or need not be kept yields a CloseOutcome instead, and close_outcome_text
 * words it for the user. The snapshot reads the layout and the manager, so it has to be taken
 * while the document is still in both.
 */
#include "quillmark/files/closed_documents.hpp"

#include <fmt/format.h>

#include <limits>

namespace quillmark {

namespace {

// Sticks at the largest value instead of wrapping, so a huge size can't look small and pass a
// limit.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

ClosedTabState tab_state(const std::optional<TabPosition>& position) {
    if (!position) return ClosedTabState::absent;
    return position->pinned ? ClosedTabState::pinned : ClosedTabState::not_pinned;
}

}  // namespace

// An estimate for the limits: a flat 512 plus the variable parts. A document with a path counts
// only the length of that path, while an untitled one counts its whole text.
std::uint64_t closed_record_size(const ClosedDocumentRecord& record) {
    std::uint64_t size = 512;
    if (record.language_override) size = saturating_add(size, record.language_override->size());
    if (const auto* path = record.path()) {
        size = saturating_add(size, path->native().size());
    } else {
        size = saturating_add(size, std::get<Rope>(record.content).size());
    }
    return size;
}

std::string close_outcome_text(const CloseOutcome& outcome) {
    switch (outcome.kind) {
        case CloseOutcome::Kind::remembered:
            if (outcome.dropped == 0) return "Document closed; use Restore Last Closed Document to reopen it";
            return fmt::format("Document closed; pruned {} older restore entr{} to stay within limits", outcome.dropped,
                               outcome.dropped == 1 ? "y" : "ies");
        case CloseOutcome::Kind::too_large:
            return "Document closed; its untitled recovery snapshot exceeded restore-history limits";
        case CloseOutcome::Kind::remote:
            return "Document closed; remote documents are not retained in restore history";
        case CloseOutcome::Kind::not_remembered:
            break;
    }
    return "Document closed";
}

CloseOutcome ClosedDocumentHistory::store(ClosedDocumentRecord record) {
    record.size = closed_record_size(record);
    // A record that could not fit even in an empty history is refused before anything older is
    // dropped for it.
    if (max_records == 0 || record.size > max_record_size || record.size > max_total_size) {
        return {CloseOutcome::Kind::too_large, 0};
    }
    record.sequence = next_sequence_;
    // After the largest number the sequence goes on at 1, so wrapping never hands out 0.
    next_sequence_ = next_sequence_ == std::numeric_limits<std::uint64_t>::max() ? 1 : next_sequence_ + 1;
    total_size_ = saturating_add(total_size_, record.size);
    records_.push_back(std::move(record));
    std::uint64_t dropped = 0;
    // New records go in at the back, so the front is the oldest. The check above ensures that the
    // new record fits alone, so the loop ends before it would be dropped. If max_records were 3
    // and three were held, a fourth would push out one.
    while (!records_.empty() && (records_.size() > max_records || total_size_ > max_total_size)) {
        total_size_ -= std::min(total_size_, records_.front().size);
        records_.pop_front();
        ++dropped;
    }
    return {CloseOutcome::Kind::remembered, dropped};
}

// The pointer leads into records_, so use it before the next store or remove.
const ClosedDocumentRecord* ClosedDocumentHistory::newest() const {
    return records_.empty() ? nullptr : &records_.back();
}

const ClosedDocumentRecord* ClosedDocumentHistory::find(std::uint64_t sequence) const {
    for (const auto& record : records_) {
        if (record.sequence == sequence) return &record;
    }
    return nullptr;
}

bool ClosedDocumentHistory::remove(std::uint64_t sequence) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (it->sequence == sequence) {
            // The total must shrink with the record, or later calls to store would drop entries
            // too early.
            total_size_ -= std::min(total_size_, it->size);
            records_.erase(it);
            return true;
        }
    }
    return false;
}

std::variant<ClosedDocumentRecord, CloseOutcome> build_closed_record(const DocumentManager& manager,
                                                                     const SplitLayout& layout, DocumentId id) {
    const auto primary = tab_position(layout, id, SplitPane::primary);
    const auto secondary = tab_position(layout, id, SplitPane::secondary);
    if (!primary && !secondary) return CloseOutcome{};
    ClosedDocumentRecord record;
    record.primary_position = primary ? primary->index : 0;
    record.primary_state = tab_state(primary);
    record.secondary_position = secondary ? secondary->index : 0;
    record.secondary_state = tab_state(secondary);
    // Prefers the active pane when it shows the document, then the primary one, and the secondary
    // only when no other has it.
    if (view_has_tab(layout, layout.active_view, id)) {
        record.restore_view = layout.active_view;
    } else {
        record.restore_view = primary ? SplitPane::primary : SplitPane::secondary;
    }
    const DocumentEntry* entry = manager.find_document_entry(id);
    if (entry == nullptr) return CloseOutcome{};
    if (entry->remote_origin) return CloseOutcome{CloseOutcome::Kind::remote, 0};
    // With a path only the path is kept, so unsaved changes are not part of the record. Without
    // one the text itself is stored along with its dirty flag.
    if (entry->path) {
        record.content = *entry->path;
    } else {
        // An empty untitled document is worth a record only if it was edited.
        if (entry->text.size() == 0 && !entry->dirty) return CloseOutcome{};
        record.content = entry->text;
        record.dirty = entry->dirty;
    }
    record.encoding = entry->encoding;
    record.line_ending = entry->line_ending;
    record.tab_color = entry->tab_color;
    record.read_only = entry->read_only;
    record.monitoring = entry->monitoring;
    record.language_override = entry->language_override;
    return record;
}

CloseOutcome remember_closed_document(ClosedDocumentHistory& history, const DocumentManager& manager,
                                      const SplitLayout& layout, DocumentId id) {
    auto built = build_closed_record(manager, layout, id);
    if (auto* outcome = std::get_if<CloseOutcome>(&built)) return *outcome;
    return history.store(std::move(std::get<ClosedDocumentRecord>(built)));
}

bool is_blank_untitled_document(const DocumentManager& manager, DocumentId id) {
    const DocumentEntry* entry = manager.find_document_entry(id);
    return entry != nullptr && !entry->path && !entry->remote_origin && !entry->dirty && entry->text.size() == 0;
}

// Finds the blank document that a restore may take the place of: it must be the only one open,
// active, and without path, remote origin, edits or text.
std::optional<DocumentId> restore_placeholder(const DocumentManager& manager) {
    if (manager.documents().size() != 1) return std::nullopt;
    const DocumentEntry& only = manager.documents().front();
    if (manager.active_id() != only.id || !is_blank_untitled_document(manager, only.id)) return std::nullopt;
    return only.id;
}

}  // namespace quillmark
