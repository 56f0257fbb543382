// The compare model: two documents' texts as read, split into lines, and their numbered
// differences (with moved blocks recognised), rebuilt whole on every refresh. Line ranges are
// 0-based and half-open. Snapshots are taken on the window thread; `compare_snapshots` is a pure
// function of them that a worker runs, its cost bounded by the line diff's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/documents/document_manager.hpp"
#include "quillmark/text/rope.hpp"

namespace quillmark {

enum class DifferenceKind : std::uint8_t { Inserted = 0, Deleted = 1, Modified = 2, Moved = 3 };

// "Inserted", "Deleted", "Modified" or "Moved".
[[nodiscard]] std::string_view difference_kind_text(DifferenceKind kind);

struct CompareDifference {
    std::size_t index = 0;  // always its position in the model's list
    std::size_t left_start = 0;
    std::size_t left_end = 0;
    std::size_t right_start = 0;
    std::size_t right_end = 0;
    DifferenceKind kind = DifferenceKind::Modified;

    friend bool operator==(const CompareDifference&, const CompareDifference&) = default;
};

struct CompareModel {
    std::string left_name;
    std::string right_name;
    std::string left_text;
    std::string right_text;
    std::vector<std::string> left_lines;
    std::vector<std::string> right_lines;
    std::vector<CompareDifference> differences;
    DocumentId left_id = 0;
    DocumentId right_id = 0;
    std::uint64_t left_revision = 0;
    std::uint64_t right_revision = 0;
};

// What the window thread hands the worker: rope snapshots (cheap copies that never change),
// the names, ids and the revisions the texts had.
struct CompareSnapshot {
    std::string left_name;
    std::string right_name;
    Rope left_text;
    Rope right_text;
    DocumentId left_id = 0;
    DocumentId right_id = 0;
    std::uint64_t left_revision = 0;
    std::uint64_t right_revision = 0;
};

enum class CompareCopyDirection : std::uint8_t { to_right = 0, to_left = 1 };

struct CompareApplyError {
    enum class Kind : std::uint8_t { ChangeUnavailable, DestinationChanged, OverlappingChanges } kind;
    std::size_t index = 0;  // the unavailable index, for ChangeUnavailable

    [[nodiscard]] std::string message() const;
    friend bool operator==(const CompareApplyError&, const CompareApplyError&) = default;
};

// Lines without their terminators: "\n", "\r\n" and a lone "\r" each end a line; a terminator
// at the very end adds no empty line; an empty text has no lines.
[[nodiscard]] std::vector<std::string> split_compare_lines(std::string_view text);
// The same lines as views into the text (no copies); the diff works on these.
[[nodiscard]] std::vector<std::string_view> split_compare_line_views(std::string_view text);
// The lines joined with "\n" plus a final "\n" when there is any line.
[[nodiscard]] std::string join_compare_lines(std::span<const std::string> lines);

// The numbered differences of the two line lists: the line diff's hunks, kinds from their
// ranges, then moved blocks (a deleted block whose exact lines an insertion carries; an
// insertion pairs with the last unpaired equal deletion).
[[nodiscard]] std::vector<CompareDifference> compare_line_lists(std::span<const std::string> left,
                                                                std::span<const std::string> right);
[[nodiscard]] std::vector<CompareDifference> compare_line_views(std::span<const std::string_view> left,
                                                                std::span<const std::string_view> right);

// Both documents' snapshots, or none when either is not open (the two may be the same).
[[nodiscard]] std::optional<CompareSnapshot> snapshot_compare_documents(const DocumentManager& documents,
                                                                        DocumentId left_id, DocumentId right_id);
// The model of two texts under the given names (ids and revisions left 0); pure.
[[nodiscard]] CompareModel compare_texts(std::string left_name, std::string right_name, std::string left_text,
                                         std::string right_text);
// The model of the snapshots; pure, for a worker thread.
[[nodiscard]] CompareModel compare_snapshots(const CompareSnapshot& snapshot);
// Both steps at once.
[[nodiscard]] std::optional<CompareModel> build_compare_model(const DocumentManager& documents, DocumentId left_id,
                                                              DocumentId right_id);

// True when either document is closed or its text revision moved since the comparison.
[[nodiscard]] bool compare_model_is_stale(const DocumentManager& documents, const CompareModel& model);

struct PlannedCompareChange {
    std::size_t destination_start = 0;
    std::size_t destination_end = 0;
    std::vector<std::string> source_lines;

    friend bool operator==(const PlannedCompareChange&, const PlannedCompareChange&) = default;
};

// Per selected index in the order given: its destination range and the source lines; the first
// index past the differences refuses with ChangeUnavailable.
[[nodiscard]] std::expected<std::vector<PlannedCompareChange>, CompareApplyError> plan_selected_changes(
    const CompareModel& model, std::span<const std::size_t> selected, CompareCopyDirection direction);

// The destination's new whole text with the selected differences copied from the source side,
// or why not. `current_destination_text` is the destination document's text now.
[[nodiscard]] std::expected<std::string, CompareApplyError> merge_selected_changes(
    const CompareModel& model, std::span<const std::size_t> selected, CompareCopyDirection direction,
    std::string_view current_destination_text);

// The one edit that turns `old_text` into `new_text`: the span between their common prefix and
// common suffix, and what replaces it. A copy applies only this, so marks outside it survive.
struct TextSpanReplacement {
    std::size_t start = 0;
    std::size_t removed_bytes = 0;
    std::string inserted;

    friend bool operator==(const TextSpanReplacement&, const TextSpanReplacement&) = default;
};
[[nodiscard]] TextSpanReplacement changed_span(std::string_view old_text, std::string_view new_text);

// Previous/Next difference: forward wraps from the last to the first, backward from the first
// to the last; without differences the current one stays.
enum class StepDirection : std::uint8_t { backward, forward };
[[nodiscard]] std::size_t step_current_difference(std::size_t current, std::size_t count, StepDirection direction);

// What one side of a difference card shows: the 1-based number of its first line (also for an
// empty range), a line feed, then its lines joined by line feeds. The view draws every card at
// once, so a block is cut after `max_lines` lines and a line after `max_line_bytes` bytes (on a
// character boundary), each cut marked with "…"; copying always uses the whole lines.
struct CardTextLimits {
    std::size_t max_lines = 400;
    std::size_t max_line_bytes = 4000;
};
[[nodiscard]] std::string difference_cell_text(std::span<const std::string> lines, std::size_t start, std::size_t end,
                                               CardTextLimits limits = {});

// The unified view: "--- left", "+++ right", then per difference a hunk header and its lines.
[[nodiscard]] std::string unified_compare_text(const CompareModel& model);

}  // namespace quillmark
