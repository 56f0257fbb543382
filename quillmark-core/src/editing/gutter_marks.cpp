/*
 * Finds how a line relates to bookmarks and hidden line ranges, for its gutter marks and for
 * looking up the hidden range next to it.
 */
#include "quillmark/editing/gutter_marks.hpp"

#include <algorithm>

namespace quillmark {

GutterMarks gutter_marks_for_line(const DocumentSyntaxState& syntax, const BookmarkSet& bookmarks, std::size_t line,
                                  std::size_t line_start) {
    GutterMarks marks;
    marks.bookmark = bookmarks.contains(line_start);
    // The merged ranges are sorted and disjoint: only the ranges around the line can touch it.
    const std::vector<LineRange>& hidden = syntax.merged_hidden_ranges();
    const auto after = std::ranges::lower_bound(hidden, line, {}, &LineRange::first);
    if (after != hidden.end() && after->first >= 1 && after->first - 1 == line) marks.before_hidden_lines = true;
    if (after != hidden.begin() && std::prev(after)->last + 1 == line) marks.after_hidden_lines = true;
    marks.fold = syntax.is_fold_collapsed_at(line);
    return marks;
}

std::optional<LineRange> hidden_range_bounded_by(const DocumentSyntaxState& syntax, std::size_t line) {
    for (const LineRange& range : syntax.hidden_ranges()) {
        if ((range.first > 0 && range.first - 1 == line) || range.last + 1 == line) return range;
    }
    return std::nullopt;
}

}  // namespace quillmark
