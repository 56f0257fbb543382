// A position in a document's text and the Go To resolution of a line or offset. Offsets are byte
// offsets into the UTF-8 text; lines and columns shown to the user are 1-based, columns counted in
// characters. Kept apart from the other text positions so that views can use them alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "quillmark/text/rope.hpp"

namespace quillmark {

struct TextPosition {
    std::size_t offset = 0;
    std::uint64_t line = 1;    // 1-based
    std::uint64_t column = 1;  // 1-based, in characters
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

enum class GoToMode : std::uint8_t { line, offset };

struct GoToError {
    enum class Kind : std::uint8_t { line_too_large, offset_too_large, not_char_boundary };
    Kind kind;
    std::uint64_t value;  // the largest valid value, or the offending offset
    friend bool operator==(const GoToError&, const GoToError&) = default;
};

// "Line must be between 1 and N", "Offset must be between 0 and N" or
// "Offset N is inside a UTF-8 character; use a character boundary".
[[nodiscard]] std::string line_offset_error_text(const GoToError& error);

[[nodiscard]] std::expected<TextPosition, GoToError> resolve_go_to_target(const Rope& text, GoToMode mode,
                                                                          std::uint64_t value);

// The offset clamped to the text and moved back to a character boundary, with its line and column.
[[nodiscard]] TextPosition line_column_at_offset(const Rope& text, std::size_t offset);

}  // namespace quillmark
