// One replacement of a document's text seen in lines, so that line-based marks (fold regions,
// collapsed folds, hidden lines) move with the text they stand on. A line moves with its own
// text: lines above the change keep their index, lines below it shift by the net number of line
// breaks, and lines whose text and line break were removed entirely disappear. Lines are
// zero-based, positions bytes.
#pragma once

#include <cstddef>
#include <utility>

#include "quillmark/text/text_source.hpp"

namespace quillmark {

struct LineShift {
    std::size_t position = 0;  // where the replacement starts (the same in the old and new text)
    std::size_t removed = 0;   // bytes removed there
    std::size_t inserted = 0;  // bytes inserted there
    std::size_t line = 0;      // the line that holds `position`
    std::size_t removed_breaks = 0;
    std::size_t inserted_breaks = 0;
    bool at_line_start = false;  // `position` is the start of `line`
    bool at_line_end = false;    // `position` was the end of `line`'s content before the change
    std::size_t line_count = 1;  // lines of the new text
};

// Describes a replacement from the text after it and the number of line breaks it removed.
[[nodiscard]] LineShift line_shift_for_change(const TextSource& text_after, std::size_t position, std::size_t removed,
                                              std::size_t inserted, std::size_t removed_breaks);

// Where an old line's first character goes (the line's text moves with an insertion at its start).
[[nodiscard]] std::size_t map_first_line(std::size_t line, const LineShift& shift);
// Where an old line's last character goes (an insertion at the very end of the line stays after it).
[[nodiscard]] std::size_t map_last_line(std::size_t line, const LineShift& shift);

// The old lines whose text and line break the change removed entirely, as [first, end).
[[nodiscard]] std::pair<std::size_t, std::size_t> fully_removed_lines(const LineShift& shift);

// A byte offset after the change: one inside the removed bytes, or at an insertion point, moves
// with the text that follows.
[[nodiscard]] std::size_t map_offset(std::size_t offset, std::size_t position, std::size_t removed,
                                     std::size_t inserted);

}  // namespace quillmark
