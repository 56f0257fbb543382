/*
 * Treats bookmarks as an ordered set of text offsets, each standing for the line that holds it.
 * Offsets are snapped to line starts, so two on one line merge into one. After an edit they are
 * moved and snapped again; navigation searches the snapped set, and two functions convert to and
 * from one-based line numbers.
 */
#include "quillmark/editing/bookmarks.hpp"

#include <algorithm>

#include "quillmark/text/line_shift.hpp"

namespace quillmark {

BookmarkSet bookmarked_line_starts(const TextSource& text, const BookmarkSet& bookmarks) {
    BookmarkSet starts;
    for (const std::size_t offset : bookmarks) {
        starts.insert(text.line_start(text.line_of(std::min(offset, text.size()))));
    }
    return starts;
}

// text_after must already contain the change, because the moved offsets are snapped against its
// lines. Bookmarks whose lines were joined merge into one here.
BookmarkSet map_bookmarks_through_change(const TextSource& text_after, const BookmarkSet& bookmarks,
                                         std::size_t position, std::size_t removed, std::size_t inserted) {
    BookmarkSet moved;
    for (const std::size_t offset : bookmarks) moved.insert(map_offset(offset, position, removed, inserted));
    return bookmarked_line_starts(text_after, moved);
}

std::optional<std::size_t> bookmark_target(const BookmarkSet& line_starts, std::size_t line_start,
                                           BookmarkDirection direction) {
    if (line_starts.empty()) return std::nullopt;
    if (direction == BookmarkDirection::next) {
        // Strictly after, wrapping at the end: with starts {0, 10, 20}, next from 20 gives 0 and
        // previous from 0 gives 20.
        const auto after = line_starts.upper_bound(line_start);
        return after != line_starts.end() ? *after : *line_starts.begin();
    }
    const auto at_or_after = line_starts.lower_bound(line_start);
    return at_or_after != line_starts.begin() ? *std::prev(at_or_after) : *line_starts.rbegin();
}

std::vector<std::size_t> bookmarked_line_numbers(const TextSource& text, const BookmarkSet& bookmarks) {
    std::vector<std::size_t> lines;
    for (const std::size_t offset : bookmarks) lines.push_back(text.line_of(std::min(offset, text.size())) + 1);
    std::ranges::sort(lines);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

BookmarkSet bookmarks_from_line_numbers(const TextSource& text, const std::vector<std::size_t>& lines) {
    BookmarkSet starts;
    const std::size_t count = text.line_count();
    for (const std::size_t line : lines) {
        // Zero and numbers past the last line are dropped, not clamped.
        if (line >= 1 && line <= count) starts.insert(text.line_start(line - 1));
    }
    return starts;
}

}  // namespace quillmark
