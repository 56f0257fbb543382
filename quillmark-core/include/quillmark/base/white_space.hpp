// Trimming by the Unicode White_Space property, shared by the language registry, the outline
// name cleanup and the Raku lexer. Works on UTF-8; bytes that do not decode are never white space.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark::syntax_detail {

[[nodiscard]] bool is_white_space(char32_t c);

// Decodes the scalar value at `offset`; `length` receives its byte length (1 for a bad byte, which
// decodes as U+FFFD).
[[nodiscard]] char32_t decode_utf8_at(std::string_view text, std::size_t offset, std::size_t& length);

// The length of the UTF-8 sequence that ends at `end` (1 when malformed).
[[nodiscard]] std::size_t utf8_length_before(std::string_view text, std::size_t end);

[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace quillmark::syntax_detail
