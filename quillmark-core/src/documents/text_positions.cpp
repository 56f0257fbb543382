/*
 * Converts between byte offsets, lines and columns in a Rope and decides which go-to targets are
 * acceptable. Offsets count UTF-8 bytes; reported lines and columns start at 1, while the Rope's
 * line indexes start at 0. Position and range lookups step back to the start of a character,
 * whereas a go-to offset or a character lookup inside one is refused. A refused target becomes a
 * GoToError, which line_offset_error_text puts into words. A document size test and a sort arrow
 * label complete the set.
 */
#include "quillmark/documents/text_positions.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

// The end of the text and anything past it count as boundaries, which also keeps byte_at within
// the text.
bool on_boundary(const Rope& text, std::size_t offset) {
    return offset >= text.size() || !is_utf8_continuation(text.byte_at(offset));
}

std::size_t back_to_boundary(const Rope& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    while (offset > 0 && !on_boundary(text, offset)) --offset;
    return offset;
}

std::optional<char32_t> decode_at(const Rope& text, std::size_t offset) {
    const std::string bytes = text.substr(offset, 4);
    const std::size_t n = utf8_sequence_length(bytes, 0);
    if (n == 0) return std::nullopt;
    return utf8_scalar_at(bytes, 0, n);
}

}  // namespace

// The value in the error depends on its kind: the highest accepted number for the two range
// errors, the rejected offset itself for the boundary error.
std::string line_offset_error_text(const GoToError& error) {
    switch (error.kind) {
        case GoToError::Kind::line_too_large:
            return fmt::format("Line must be between 1 and {}", error.value);
        case GoToError::Kind::offset_too_large:
            return fmt::format("Offset must be between 0 and {}", error.value);
        case GoToError::Kind::not_char_boundary:
            break;
    }
    return fmt::format("Offset {} is inside a UTF-8 character; use a character boundary", error.value);
}

// Columns count characters, not bytes: in "aéb", offset 3 is the b, two characters follow the line
// start, so the column is 3.
TextPosition line_column_at_offset(const Rope& text, std::size_t offset) {
    offset = back_to_boundary(text, offset);
    const std::size_t line = text.line_of(offset);
    const std::size_t start = text.line_start(line);
    const std::size_t column = utf8_scalar_count(text.substr(start, offset - start)) + 1;
    return {offset, line + 1, column};
}

std::expected<TextPosition, GoToError> resolve_go_to_target(const Rope& text, GoToMode mode, std::uint64_t value) {
    if (mode == GoToMode::line) {
        const std::uint64_t lines = text.line_count();
        // Zero is tested first because value - 1 would wrap around in unsigned arithmetic.
        if (value == 0 || value - 1 >= lines) return std::unexpected(GoToError{GoToError::Kind::line_too_large, lines});
        return line_column_at_offset(text, text.line_start(static_cast<std::size_t>(value - 1)));
    }
    // An offset inside a character is reported as such even past the last character's start.
    if (value < text.size() && !on_boundary(text, static_cast<std::size_t>(value))) {
        return std::unexpected(GoToError{GoToError::Kind::not_char_boundary, value});
    }
    // The highest accepted offset is the start of the last character, not the text size: "abc"
    // accepts 0 to 2, and empty text accepts only 0.
    const std::size_t last_start = text.empty() ? 0 : back_to_boundary(text, text.size() - 1);
    if (value > last_start) return std::unexpected(GoToError{GoToError::Kind::offset_too_large, last_start});
    return line_column_at_offset(text, static_cast<std::size_t>(value));
}

LineRange line_range_at(const Rope& text, std::size_t offset) {
    offset = back_to_boundary(text, offset);
    const std::size_t line = text.line_of(offset);
    LineRange range;
    range.start = text.line_start(line);
    range.next_line_start = std::min(text.line_start(line + 1), text.size());
    range.content_end = range.next_line_start > range.start && text.byte_at(range.next_line_start - 1) == '\n'
                            ? range.next_line_start - 1
                            : range.next_line_start;
    // Empty text has no preceding character, and subtracting 1 from 0 would wrap.
    if (range.next_line_start > 0) {
        range.char_before_next_line = decode_at(text, back_to_boundary(text, range.next_line_start - 1));
    }
    return range;
}

std::optional<char32_t> char_at_offset(const Rope& text, std::size_t offset) {
    if (offset >= text.size() || !on_boundary(text, offset)) return std::nullopt;
    return decode_at(text, offset);
}

bool is_large_document(const DocumentManager& manager, const LargeFilePolicy& policy, DocumentId id) {
    const DocumentEntry* entry = manager.find_document_entry(id);
    if (!entry || !policy.restriction) return false;
    constexpr std::uint64_t mib = 1'048'576;
    // A limit too big for 64 bits would wrap to a small one, so it counts as never reached.
    if (policy.size_mib > std::numeric_limits<std::uint64_t>::max() / mib) return false;
    return entry->text.size() >= policy.size_mib * mib;
}

std::string sort_header_label(std::string_view label, bool sort_column, SortDirection direction) {
    std::string out(label);
    if (sort_column) out += direction == SortDirection::ascending ? " ▲" : " ▼";
    return out;
}

}  // namespace quillmark
