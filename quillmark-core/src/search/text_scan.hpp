// Character-level helpers of the search units: UTF-8 stepping that never reads outside the
// text (an ill-formed byte counts as one character of its own) and the word-character class.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillmark::search_detail {

struct DecodedChar {
    char32_t code = 0;
    std::size_t length = 0;  // bytes, at least 1
};

// The character that begins at pos (pos < text.size()).
[[nodiscard]] DecodedChar decode_char_at(std::string_view text, std::size_t pos);
// The character that ends at pos (pos > 0).
[[nodiscard]] DecodedChar decode_char_before(std::string_view text, std::size_t pos);

[[nodiscard]] inline bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
[[nodiscard]] inline bool is_char_boundary(std::string_view text, std::size_t pos) {
    return pos == 0 || pos == text.size() || (pos < text.size() && !is_continuation_byte(text[pos]));
}

// Underscore, Unicode Alphabetic, or general category Nd, Nl, No.
[[nodiscard]] bool is_word_char(char32_t code);
[[nodiscard]] inline bool is_word_char(std::optional<char32_t> code) { return code && is_word_char(*code); }

// The whole-word rule of one match from its four surrounding characters.
[[nodiscard]] inline bool passes_whole_word(std::optional<char32_t> before, std::optional<char32_t> first,
                                            std::optional<char32_t> last, std::optional<char32_t> after) {
    if (is_word_char(first) && is_word_char(before)) return false;
    if (is_word_char(last) && is_word_char(after)) return false;
    return true;
}

[[nodiscard]] std::size_t count_scalars(std::string_view text);

// The offset of the first byte that does not begin a well-formed UTF-8 sequence; none when all is
// well formed. ASCII runs are skipped sixteen bytes at a time.
[[nodiscard]] std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

}  // namespace quillmark::search_detail
