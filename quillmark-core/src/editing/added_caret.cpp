/*
 * Finds where an extra caret goes on the line above or below an existing one. The caret's offset
 * becomes a line and a character column, and plan_added_caret walks the target line to the same
 * column.
 */
#include "quillmark/editing/added_caret.hpp"

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// The end of a line's content: before its line feed, or the text's end on the last line.
std::size_t content_end(const TextSource& text, std::size_t line) {
    return line + 1 < text.line_count() ? text.line_start(line + 1) - 1 : text.size();
}

}  // namespace

// A caret inside a character is measured from that character's start.
LinePrefix line_prefix_width(const TextSource& text, std::size_t offset) {
    const std::size_t at = floor_char_boundary(text, offset);
    const std::size_t line = text.line_of(at);
    const std::size_t start = text.line_start(line);
    return {line, range_char_count(text, start, at)};
}

std::expected<std::size_t, std::string_view> plan_added_caret(const TextSource& text, std::size_t caret,
                                                              CaretDirection direction) {
    const LinePrefix from = line_prefix_width(text, caret);
    std::size_t target = 0;
    if (direction == CaretDirection::above) {
        if (from.line == 0) return std::unexpected(std::string_view("No line above the first caret"));
        target = from.line - 1;
    } else {
        if (from.line + 1 >= text.line_count())
            return std::unexpected(std::string_view("No line below the last caret"));
        target = from.line + 1;
    }
    const std::size_t start = text.line_start(target);
    const std::size_t end = content_end(text, target);
    const std::string content = text.substr(start, end - start);
    std::size_t column = 0;
    // Continuation bytes are skipped so that columns count characters. With "abé\nxéz" and the
    // caret at byte 2, the column is 2; below, x and é use columns 0 and 1, so the result is byte
    // 8, before the z.
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (is_utf8_continuation(content[i])) continue;
        if (column == from.column) return start + i;
        ++column;
    }
    // A target line with no character at that column puts the caret at the end of its content,
    // before the line feed.
    return end;
}

std::string added_caret_status_text(std::size_t carets) { return fmt::format("{} active carets", carets); }

}  // namespace quillmark
