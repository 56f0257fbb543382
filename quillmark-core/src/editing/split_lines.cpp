/*
 * Plans the edit that turns soft wraps into real line breaks for one caret or selection.
 * split_lines_wrap_range tells which lines the region touches, and plan_split_lines takes wrap
 * offsets, checks them against the whole lines of the region and inserts a line feed at each. The
 * offsets are absolute positions in the text as it was before the edit.
 */
#include "quillmark/editing/split_lines.hpp"

#include <algorithm>
#include <vector>

#include "quillmark/editing/line_operations.hpp"

namespace quillmark {

WrapLineRange split_lines_wrap_range(const TextSource& text, const SelectionRegion& region) {
    const std::size_t lo = std::min(region.lower(), text.size());
    const std::size_t hi = std::min(region.upper(), text.size());
    WrapLineRange range{text.line_of(lo), text.line_of(hi)};
    if (hi > lo && hi == text.line_start(range.last) && range.last > 0) --range.last;
    range.last = std::max(range.last, range.first);
    return range;
}

EditResult plan_split_lines(const TextSource& text, const Selection& selection,
                            std::span<const std::size_t> wrap_points) {
    if (selection.regions.size() != 1) return std::unexpected("Split Lines requires one caret or continuous selection");
    const SelectionRegion region = selection.regions.front();
    const std::string invalid = line_operation_error_text({LineOperationErrorKind::invalid_selection, 0, {}});
    if (!check_selection_bounds(text, region.anchor, region.caret)) return std::unexpected(invalid);
    WholeLines span;
    // A bare caret stands for its whole line, with the line feed if there is one.
    if (region.empty()) {
        const std::size_t line = text.line_of(region.caret);
        span.first_line = line;
        span.line_count = 1;
        span.start = text.line_start(line);
        span.ends_with_line_feed = line < text.line_of(text.size());
        span.end = span.ends_with_line_feed ? text.line_start(line + 1) : text.size();
    } else {
        span = selected_line_span(text, region.anchor, region.caret, true);
    }
    // Duplicates must go, or one wrap point would insert two line feeds.
    std::vector<std::size_t> points(wrap_points.begin(), wrap_points.end());
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const std::size_t point : points) {
        // Strictly inside a line: not at its start (just after a line feed) and not at its line feed.
        const bool inside = point > span.start && point < span.end && is_char_boundary(text, point) &&
                            text.byte_at(point) != '\n' && text.byte_at(point - 1) != '\n';
        // One bad offset rejects the whole plan, so no partial split is returned.
        if (!inside) return std::unexpected(invalid);
    }
    if (points.empty()) return std::unexpected(std::string(split_lines_fit_text));
    std::string new_text = text.substr(span.start, span.end - span.start);
    // Working from the last point back keeps the earlier offsets valid. With the span at 10 and
    // points 13 and 16, the inserts go to 6 and then 3.
    for (auto it = points.rbegin(); it != points.rend(); ++it) new_text.insert(*it - span.start, 1, '\n');
    // The new selection covers the split lines but stops before their final line feed.
    const std::size_t end = span.start + new_text.size() - (span.ends_with_line_feed ? 1 : 0);
    Selection after = single_region(span.start, end);
    return EditOutcome{{TextEdit{span.start, span.end, std::move(new_text)}},
                       std::move(after),
                       "Split " + counted(span.line_count, "line") + " at the editor width"};
}

}  // namespace quillmark
