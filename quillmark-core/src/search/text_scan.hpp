// Character classes of the search units: the word-character class and the whole-word rule.
// Characters are decoded by base/utf8.
#pragma once

#include <optional>

namespace quillmark::search_detail {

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

}  // namespace quillmark::search_detail
