// Bookmarks of a document: an ordered set of byte offsets, each standing for the line that holds
// it. Commands keep them at line starts; edits move them with the text. Offsets are bytes, line
// numbers handed to and from the line edits are 1-based.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "quillmark/text/text_source.hpp"

namespace quillmark {

using BookmarkSet = std::set<std::size_t>;

// Every offset clamped to the text and replaced by the start of its line; duplicates merge.
[[nodiscard]] BookmarkSet bookmarked_line_starts(const TextSource& text, const BookmarkSet& bookmarks);

// The bookmarks after one replacement of the text (an offset inside the removed bytes, or at the
// insertion point, moves with the text that follows), kept at line starts of the new text.
[[nodiscard]] BookmarkSet map_bookmarks_through_change(const TextSource& text_after, const BookmarkSet& bookmarks,
                                                       std::size_t position, std::size_t removed, std::size_t inserted);

enum class BookmarkDirection : bool { previous, next };

// The bookmark to jump to from the line starting at `line_start`, wrapping around; none without
// bookmarks. `line_starts` must be normalised.
[[nodiscard]] std::optional<std::size_t> bookmark_target(const BookmarkSet& line_starts, std::size_t line_start,
                                                         BookmarkDirection direction);

// 1-based line numbers of the bookmarks, sorted and unique.
[[nodiscard]] std::vector<std::size_t> bookmarked_line_numbers(const TextSource& text, const BookmarkSet& bookmarks);
// The line starts of 1-based line numbers; numbers beyond the text are dropped.
[[nodiscard]] BookmarkSet bookmarks_from_line_numbers(const TextSource& text, const std::vector<std::size_t>& lines);

}  // namespace quillmark
