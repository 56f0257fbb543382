// A document's revision ring and named checkpoints, kept beside the editor's own undo stack. It
// answers one question after every change — is the text back at its saved state? — by comparing
// whole-text snapshots, which are rope copies that share structure with the live text. The byte
// budgets count every snapshot at full length, so the memory bound holds in the worst case.
// Undo and redo move the cursor; the editor's own undo steps are driven to follow it.
// Window thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/text/rope.hpp"
#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

struct HistorySnapshot {
    Rope text;
    TextEncoding encoding = TextEncoding::utf8;
    LineEnding line_ending = LineEnding::lf;

    [[nodiscard]] std::uint64_t size() const { return text.size(); }
};

// Same encoding, same line ending, same length, then the same text (shared pieces skipped).
[[nodiscard]] bool revision_equals(const HistorySnapshot& a, const HistorySnapshot& b);

enum class RevisionKind : std::uint8_t { edit = 0, encoding_conversion = 1, reload = 2, checkpoint_restore = 3 };

struct HistoryRevision {
    HistorySnapshot snapshot;
    // The most of the editor's own undo steps that lead from the revision before to this one: 1 for
    // a change that began an editing step, one more for each change folded in; 0 for revisions
    // recorded by other means (a whole-text restore, a conversion), which Undo restores whole.
    std::uint64_t group = 0;
    RevisionKind kind = RevisionKind::edit;
};

struct DocumentCheckpoint {
    std::string name;
    HistorySnapshot snapshot;
};

struct HistoryTrimReport {
    std::uint64_t revisions_dropped = 0;
    std::uint64_t checkpoints_dropped = 0;
    bool saved_dropped = false;
    bool cleared = false;  // the whole history was emptied because one snapshot was over a limit

    HistoryTrimReport& operator+=(const HistoryTrimReport& other);
    [[nodiscard]] bool dropped_anything() const {
        return revisions_dropped != 0 || checkpoints_dropped != 0 || saved_dropped || cleared;
    }
    friend bool operator==(const HistoryTrimReport&, const HistoryTrimReport&) = default;
};

inline constexpr std::uint64_t default_max_revisions = 256;
inline constexpr std::uint64_t default_max_checkpoints = 32;
inline constexpr std::uint64_t default_max_total_bytes = 134'217'728;    // 128 MiB, all snapshots
inline constexpr std::uint64_t default_max_snapshot_bytes = 33'554'432;  // 32 MiB, one snapshot

// Refusal of a checkpoint whose snapshot is over a budget, or of one without a current revision.
inline constexpr std::string_view checkpoint_limit_message = "This document exceeds the checkpoint snapshot limit";

class DocumentHistory {
public:
    DocumentHistory() = default;

    [[nodiscard]] const HistoryRevision* current_revision() const;
    [[nodiscard]] const HistoryRevision* revision_at(std::size_t index) const;
    [[nodiscard]] std::size_t revision_count() const { return revisions_.size(); }
    [[nodiscard]] std::uint64_t cursor() const { return cursor_; }
    [[nodiscard]] const std::optional<HistorySnapshot>& saved() const { return saved_; }
    [[nodiscard]] const std::deque<DocumentCheckpoint>& checkpoints() const { return checkpoints_; }

    // Over a budget: the whole history is cleared and the snapshot not kept. Equal to the current
    // revision: nothing changes. Otherwise the redo part goes, the revision is appended and becomes
    // current, and the ring is trimmed.
    HistoryTrimReport record_history_revision(HistorySnapshot snapshot, RevisionKind kind, std::uint64_t group);
    // A change reported by the editor: with group 0 it folds into the current revision when that is
    // the newest one, an edit, and started a typing run (non-zero group), whose count of steps
    // grows by one; else it is recorded.
    HistoryTrimReport record_edit(HistorySnapshot snapshot, std::uint64_t group);
    // Appends without equality test or trimming; the cursor stays.
    void push_history_revision(HistoryRevision revision);
    // Empties the revisions alone; checkpoints, saved state and cursor stay.
    void reset_history();
    void set_cursor(std::uint64_t cursor) { cursor_ = cursor; }
    void set_saved(std::optional<HistorySnapshot> saved) { saved_ = std::move(saved); }
    // The current revision takes the snapshot and keeps its group and kind; then trims.
    HistoryTrimReport replace_current_snapshot(HistorySnapshot snapshot);
    // The saved state becomes the current snapshot (none without one); then trims.
    HistoryTrimReport mark_history_saved();
    [[nodiscard]] bool history_has_unsaved_changes() const;
    HistoryTrimReport trim_revision_history();
    HistoryTrimReport clear_history();
    // Keeps only the current revision (group 0) at index 0; returns how many were dropped.
    std::uint64_t collapse_history_to_current();
    // Moves the undo cursor one revision back (undo) or forward (redo); false when there is none.
    bool move_cursor_back();
    bool move_cursor_forward();

    // Adds a checkpoint of the current snapshot under `name`, replacing one of the same name; the
    // new one goes last. Refused with `checkpoint_limit_message` when there is no current revision
    // or its snapshot is over a budget.
    [[nodiscard]] std::expected<HistoryTrimReport, std::string> add_checkpoint(std::string name);
    [[nodiscard]] std::optional<DocumentCheckpoint> remove_checkpoint(std::size_t index);
    [[nodiscard]] std::vector<std::string> checkpoint_names() const;

    // Budgets; tests shrink them.
    std::uint64_t max_revisions = default_max_revisions;
    std::uint64_t max_checkpoints = default_max_checkpoints;
    std::uint64_t max_total_bytes = default_max_total_bytes;
    std::uint64_t max_snapshot_bytes = default_max_snapshot_bytes;

private:
    [[nodiscard]] bool over_budget(const HistorySnapshot& snapshot) const;
    // Drops the oldest revision before the cursor, else the one right after it.
    void drop_one_revision();
    [[nodiscard]] std::uint64_t total_bytes() const;

    std::deque<HistoryRevision> revisions_;
    std::deque<DocumentCheckpoint> checkpoints_;
    std::optional<HistorySnapshot> saved_;
    std::uint64_t cursor_ = 0;
};

}  // namespace quillmark
