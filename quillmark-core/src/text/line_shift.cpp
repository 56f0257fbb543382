/*
 * Describes one text change in terms of lines, then carries old line numbers and offsets over to
 * the changed text. line_shift_for_change measures the text after the change, and the line
 * mappings read only the resulting LineShift. map_first_line follows the start of a line and
 * map_last_line its end, so a range of lines needs both.
 */
#include "quillmark/text/line_shift.hpp"

#include <algorithm>
#include <utility>

namespace quillmark {

// The old lines whose text and line break the change removed entirely, as [first, end).
std::pair<std::size_t, std::size_t> fully_removed_lines(const LineShift& shift) {
    if (shift.removed_breaks == 0) return {0, 0};
    const std::size_t first = shift.at_line_start ? shift.line : shift.line + 1;
    return {first, shift.line + shift.removed_breaks};
}

LineShift line_shift_for_change(const TextSource& text_after, std::size_t position, std::size_t removed,
                                std::size_t inserted, std::size_t removed_breaks) {
    LineShift shift;
    const std::size_t size = text_after.size();
    shift.position = std::min(position, size);
    shift.removed = removed;
    shift.inserted = std::min(inserted, size - shift.position);
    // Text before the position is untouched, so this is the line's number in the old text too.
    shift.line = text_after.line_of(shift.position);
    shift.removed_breaks = removed_breaks;
    const std::size_t end = shift.position + shift.inserted;
    shift.inserted_breaks = text_after.line_of(end) - shift.line;
    shift.at_line_start = text_after.line_start(shift.line) == shift.position;
    shift.at_line_end = removed == 0 && (end == size || text_after.byte_at(end) == '\n');
    shift.line_count = text_after.line_count();
    return shift;
}

std::size_t map_first_line(std::size_t line, const LineShift& shift) {
    if (line < shift.line) return line;
    if (line == shift.line) return shift.at_line_start ? shift.line + shift.inserted_breaks : line;
    if (line <= shift.line + shift.removed_breaks) return shift.line + shift.inserted_breaks;
    return line - shift.removed_breaks + shift.inserted_breaks;
}

std::size_t map_last_line(std::size_t line, const LineShift& shift) {
    if (line < shift.line) return line;
    if (line == shift.line) {
        // The line keeps its end before the change when the change removed its line break or was
        // typed at its very end; otherwise its end follows the inserted text.
        const bool end_before_change = shift.removed_breaks > 0 || shift.at_line_end;
        return end_before_change ? line : shift.line + shift.inserted_breaks;
    }
    if (line <= shift.line + shift.removed_breaks) return shift.line + shift.inserted_breaks;
    return line - shift.removed_breaks + shift.inserted_breaks;
}

std::size_t map_offset(std::size_t offset, std::size_t position, std::size_t removed, std::size_t inserted) {
    if (offset < position) return offset;
    // With position 10, removed 3 and inserted 5, offset 12 falls in the removed text and gives
    // 15, while offset 20 gives 22.
    if (offset < position + removed) return position + inserted;
    return offset - removed + inserted;
}

}  // namespace quillmark
