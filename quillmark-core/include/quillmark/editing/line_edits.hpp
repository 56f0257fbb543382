// The six line edits of the caret's line: duplicate, delete, move up, move down, blank line
// above and below. Each is planned as a value (one replaced range, its text and the new caret)
// from a text snapshot and the caret offset; the window applies it as one undo step. Bookmarked
// lines follow the edit. Offsets are bytes; line numbers in bookmarks are 1-based.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/text/text_source.hpp"

namespace quillmark {

enum class LineEditKind : std::uint8_t {
    duplicate = 0,
    delete_line = 1,
    move_up = 2,
    move_down = 3,
    blank_line_above = 4,
    blank_line_below = 5,
};

struct LineEdit {
    std::size_t start = 0;
    std::size_t end = 0;  // [start, end) is replaced by `replacement`
    std::string replacement;
    std::size_t caret = 0;  // the single caret afterwards
    friend bool operator==(const LineEdit&, const LineEdit&) = default;
};

// The edit, or the kind's failure text ("The line is already at the top"…).
[[nodiscard]] std::expected<LineEdit, std::string_view> plan_line_edit(const TextSource& text, std::size_t caret,
                                                                       LineEditKind kind);

[[nodiscard]] std::string_view line_edit_success_text(LineEditKind kind);

// Where the bookmarked lines go (1-based, sorted, unique) when the caret line `caret_line` is edited.
[[nodiscard]] std::vector<std::size_t> map_bookmarked_lines(std::vector<std::size_t> lines, std::size_t caret_line,
                                                            LineEditKind kind);

}  // namespace quillmark
