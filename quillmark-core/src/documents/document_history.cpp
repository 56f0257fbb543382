/*
 * Keeps the revisions of one document with a cursor on the current one, plus named checkpoints and
 * a snapshot of the saved state. Recording cuts off the revisions after the cursor, appends the
 * new one and trims to the limits on count and bytes. Comparing the current revision with the
 * saved snapshot tells whether there are unsaved changes. Methods that may drop something return a
 * report of it, so that the caller can react.
 */
#include "quillmark/documents/document_history.hpp"

#include <limits>
#include <utility>

namespace quillmark {

namespace {

// Tests against max - b because a + b could itself wrap; a sum that is too large stays at the
// maximum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

// The cheap fields and the size come first, so the texts are compared only when they could be
// equal. A changed encoding or line ending alone makes a different revision.
bool revision_equals(const HistorySnapshot& a, const HistorySnapshot& b) {
    return a.encoding == b.encoding && a.line_ending == b.line_ending && a.text.size() == b.text.size() &&
           a.text == b.text;
}

HistoryTrimReport& HistoryTrimReport::operator+=(const HistoryTrimReport& other) {
    revisions_dropped = saturating_add(revisions_dropped, other.revisions_dropped);
    checkpoints_dropped = saturating_add(checkpoints_dropped, other.checkpoints_dropped);
    saved_dropped = saved_dropped || other.saved_dropped;
    cleared = cleared || other.cleared;
    return *this;
}

const HistoryRevision* DocumentHistory::current_revision() const { return revision_at(cursor_); }

// The pointer refers into revisions_ and must not be kept across a call that changes the list.
const HistoryRevision* DocumentHistory::revision_at(std::size_t index) const {
    return index < revisions_.size() ? &revisions_[index] : nullptr;
}

// Such a snapshot could not be kept even if it were alone.
bool DocumentHistory::over_budget(const HistorySnapshot& snapshot) const {
    return snapshot.size() > max_snapshot_bytes || snapshot.size() > max_total_bytes;
}

// A snapshot over budget clears the whole history, checkpoints and saved state included. One equal
// to the current revision adds nothing and leaves the redo revisions in place.
HistoryTrimReport DocumentHistory::record_history_revision(HistorySnapshot snapshot, RevisionKind kind,
                                                           std::uint64_t group) {
    if (over_budget(snapshot)) return clear_history();
    if (const HistoryRevision* current = current_revision(); current && revision_equals(current->snapshot, snapshot)) {
        return {};
    }
    // A new change ends the redo path: with the cursor at 1 of four revisions, 2 and 3 are erased.
    if (cursor_ + 1 < revisions_.size()) {
        revisions_.erase(revisions_.begin() + static_cast<std::ptrdiff_t>(cursor_) + 1, revisions_.end());
    }
    revisions_.push_back({std::move(snapshot), group, kind});
    cursor_ = revisions_.size() - 1;
    return trim_revision_history();
}

// An edit with group 0 that follows a grouped edit is merged into that revision; other edits go
// through record_history_revision.
HistoryTrimReport DocumentHistory::record_edit(HistorySnapshot snapshot, std::uint64_t group) {
    if (over_budget(snapshot)) return clear_history();
    // Merging is allowed on the newest revision alone, as redo revisions would otherwise follow a
    // changed text. The test also fails for an empty history, which protects the index below.
    if (cursor_ + 1 == revisions_.size()) {
        HistoryRevision& current = revisions_[cursor_];
        if (group == 0 && current.kind == RevisionKind::edit && current.group != 0) {
            // The editor may have kept the change as an undo step of its own: the revision's count
            // of steps, the most that lead to it, grows by one.
            current.group = saturating_add(current.group, 1);
            return replace_current_snapshot(std::move(snapshot));
        }
    }
    return record_history_revision(std::move(snapshot), RevisionKind::edit, group);
}

// Neither moves the cursor nor trims, so the caller must call trim_revision_history when done.
void DocumentHistory::push_history_revision(HistoryRevision revision) { revisions_.push_back(std::move(revision)); }

// Leaves the cursor, checkpoints and saved state alone, unlike clear_history.
void DocumentHistory::reset_history() { revisions_.clear(); }

HistoryTrimReport DocumentHistory::replace_current_snapshot(HistorySnapshot snapshot) {
    if (cursor_ < revisions_.size()) revisions_[cursor_].snapshot = std::move(snapshot);
    return trim_revision_history();
}

// The saved copy counts towards the byte limit, hence the trim, which may drop old revisions.
HistoryTrimReport DocumentHistory::mark_history_saved() {
    const HistoryRevision* current = current_revision();
    saved_ = current ? std::optional(current->snapshot) : std::nullopt;
    return trim_revision_history();
}

// Without a current revision or a saved snapshot there is nothing to compare, and the document
// counts as changed.
bool DocumentHistory::history_has_unsaved_changes() const {
    const HistoryRevision* current = current_revision();
    if (!current || !saved_) return true;
    return !revision_equals(current->snapshot, *saved_);
}

// Needs at least two revisions. It removes the oldest, or the second when the cursor is on the
// oldest, so the current revision survives. With the cursor at 2, the front goes and the cursor
// becomes 1 to stay on the same revision.
void DocumentHistory::drop_one_revision() {
    if (cursor_ > 0) {
        revisions_.pop_front();
        --cursor_;
    } else {
        revisions_.erase(revisions_.begin() + 1);
    }
}

std::uint64_t DocumentHistory::total_bytes() const {
    std::uint64_t total = 0;
    for (const auto& revision : revisions_) total = saturating_add(total, revision.snapshot.size());
    for (const auto& checkpoint : checkpoints_) total = saturating_add(total, checkpoint.snapshot.size());
    if (saved_) total = saturating_add(total, saved_->size());
    return total;
}

// Applies the count limits first and then the byte limit. To save bytes it gives up revisions
// until one is left, then checkpoints from the oldest on, and the saved snapshot last.
HistoryTrimReport DocumentHistory::trim_revision_history() {
    HistoryTrimReport report;
    while (revisions_.size() > max_revisions && revisions_.size() > 1) {
        drop_one_revision();
        ++report.revisions_dropped;
    }
    while (checkpoints_.size() > max_checkpoints) {
        checkpoints_.pop_front();
        ++report.checkpoints_dropped;
    }
    while (total_bytes() > max_total_bytes) {
        if (revisions_.size() >= 2) {
            drop_one_revision();
            ++report.revisions_dropped;
        } else if (!checkpoints_.empty()) {
            checkpoints_.pop_front();
            ++report.checkpoints_dropped;
        } else if (saved_) {
            saved_.reset();
            report.saved_dropped = true;
        } else {
            // Nothing more can be dropped, and without this exit the loop would not end.
            break;
        }
    }
    return report;
}

HistoryTrimReport DocumentHistory::clear_history() {
    // Filled in before the lists are emptied, while their sizes are still known.
    HistoryTrimReport report{revisions_.size(), checkpoints_.size(), saved_.has_value(), true};
    revisions_.clear();
    checkpoints_.clear();
    saved_.reset();
    cursor_ = 0;
    return report;
}

// Returns how many revisions went: 4 out of 5, for example. If the cursor points at no revision,
// all of them go.
std::uint64_t DocumentHistory::collapse_history_to_current() {
    const std::uint64_t before = revisions_.size();
    if (cursor_ >= revisions_.size()) {
        revisions_.clear();
        cursor_ = 0;
        return before;
    }
    HistoryRevision current = std::move(revisions_[cursor_]);
    // The steps that led to this revision are gone, so its step count starts again at zero.
    current.group = 0;
    revisions_.clear();
    revisions_.push_back(std::move(current));
    cursor_ = 0;
    return before - 1;
}

bool DocumentHistory::move_cursor_back() {
    if (cursor_ == 0 || revisions_.empty()) return false;
    --cursor_;
    return true;
}

// Written as cursor_ + 1 because size() - 1 would wrap on an empty list.
bool DocumentHistory::move_cursor_forward() {
    if (cursor_ + 1 >= revisions_.size()) return false;
    ++cursor_;
    return true;
}

// Reusing a name replaces the older checkpoint and puts the new one at the back, where it is the
// last to be trimmed. It fails without a current revision.
std::expected<HistoryTrimReport, std::string> DocumentHistory::add_checkpoint(std::string name) {
    const HistoryRevision* current = current_revision();
    if (!current || over_budget(current->snapshot)) return std::unexpected(std::string(checkpoint_limit_message));
    HistorySnapshot snapshot = current->snapshot;
    std::erase_if(checkpoints_, [&](const DocumentCheckpoint& checkpoint) { return checkpoint.name == name; });
    checkpoints_.push_back({std::move(name), std::move(snapshot)});
    return trim_revision_history();
}

std::optional<DocumentCheckpoint> DocumentHistory::remove_checkpoint(std::size_t index) {
    if (index >= checkpoints_.size()) return std::nullopt;
    DocumentCheckpoint removed = std::move(checkpoints_[index]);
    checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

std::vector<std::string> DocumentHistory::checkpoint_names() const {
    std::vector<std::string> names;
    names.reserve(checkpoints_.size());
    for (const auto& checkpoint : checkpoints_) names.push_back(checkpoint.name);
    return names;
}

}  // namespace quillmark
