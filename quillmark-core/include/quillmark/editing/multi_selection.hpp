// Commands that change only the selection: add or select every occurrence of the search text,
// skip or drop the latest added region, add a caret above or below, make a rectangle of one
// region per line, collapse to one caret. The primary region is `Selection::main` (the latest
// added); regions come out in document order with overlapping ones merged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/editing/edit_values.hpp"
#include "quillmark/search/matching.hpp"

namespace quillmark {

struct MultiSelectMode {
    bool match_case = false;
    bool whole_word = false;
    friend bool operator==(const MultiSelectMode&, const MultiSelectMode&) = default;
};
[[nodiscard]] std::string_view multi_select_mode_label(MultiSelectMode mode);

// The ranges as forward regions, overlapping ones merged; the region holding `chosen` becomes
// the primary one (the last region when chosen is not among the ranges).
[[nodiscard]] Selection append_selection_range(std::vector<SearchMatch> ranges, std::optional<SearchMatch> chosen);

// Multi-select All (all = yes) and Multi-select Next.
enum class OccurrenceScope : std::uint8_t { next, all };
[[nodiscard]] EditResult select_all_occurrences(const TextSource& text, const Selection& selection,
                                                OccurrenceScope scope, MultiSelectMode mode);
[[nodiscard]] EditResult skip_to_next_occurrence(const TextSource& text, const Selection& selection,
                                                 MultiSelectMode mode);
[[nodiscard]] EditResult undo_latest_added_selection(const Selection& selection);
enum class CaretSide : std::uint8_t { above, below };
[[nodiscard]] EditResult add_caret_above_below(const TextSource& text, const Selection& selection, CaretSide side);

// The record Make rectangular selection leaves for the Column Editor, redaction and undo.
struct RectangularSelection {
    std::vector<SearchMatch> regions;  // one per line, in line order
    std::optional<std::vector<SearchMatch>> previous_regions;
    DocumentId document = 0;
    std::uint64_t stamp = 0;  // the editor-state trigger's value right after the command
    std::uint64_t left_column = 0;
    friend bool operator==(const RectangularSelection&, const RectangularSelection&) = default;
};

struct RectangularPlan {
    Selection selection;
    std::vector<SearchMatch> ranges;
    std::uint64_t left_column = 0;
    std::string status;
};
[[nodiscard]] std::expected<RectangularPlan, std::string> make_rectangular_selection(const TextSource& text,
                                                                                     const Selection& selection);
// As an edit value (no edits) for callers that only show the result.
[[nodiscard]] EditResult plan_rectangular_selection(const TextSource& text, const Selection& selection);

// The record when it still describes the editor's current selection; none otherwise.
[[nodiscard]] std::optional<RectangularSelection> valid_rectangular_selection(
    const std::optional<RectangularSelection>& record, std::optional<DocumentId> active_document,
    std::uint64_t editor_state_stamp, const Selection& selection);

// The record after a command rewrote the rectangle's regions (redaction, undo, redo): the new
// regions, the regions before as its previous ones, the same document and left column, and the
// editor-state value after the command's bump.
[[nodiscard]] RectangularSelection rewritten_rectangular_selection(const RectangularSelection& record,
                                                                   const Selection& before, const Selection& after,
                                                                   std::uint64_t stamp);

// After a successful undo or redo: when the selection is the record's regions, only the stamp
// becomes the editor-state value; when it is its previous regions, those become its regions
// again and the regions its previous ones; otherwise the record stays as it is. So a rectangle
// survives undo and redo and can be toggled back and forth with them.
void follow_history_move(RectangularSelection& record, const Selection& selection, std::uint64_t stamp);

// One range (low, high) per region in region order, neither sorted nor merged.
[[nodiscard]] std::vector<SearchMatch> selection_ranges(const Selection& selection);

// One caret at the end of the latest added region.
[[nodiscard]] EditOutcome collapse_to_one_caret(const Selection& selection);

}  // namespace quillmark
