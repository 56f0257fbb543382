// Character tests the editing transforms share: blanks, UTF-8 continuation bytes, and the
// Unicode properties (Alphabetic, Numeric) that make letters and word characters.
#pragma once

#include <cstddef>

#include "quillmark/base/utf8.hpp"

namespace quillmark::editing_detail {

// The space and the tab.
[[nodiscard]] constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The Alphabetic property.
[[nodiscard]] bool is_letter(char32_t c);
// Alphabetic, or Numeric (general categories Nd, Nl, No).
[[nodiscard]] bool is_letter_or_number(char32_t c);

// An offset moved by a running length change.
[[nodiscard]] constexpr std::size_t shifted(std::size_t offset, std::ptrdiff_t delta) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(offset) + delta);
}
// How much a replacement changes the text's length.
[[nodiscard]] constexpr std::ptrdiff_t length_change(std::size_t old_length, std::size_t new_length) {
    return static_cast<std::ptrdiff_t>(new_length) - static_cast<std::ptrdiff_t>(old_length);
}

}  // namespace quillmark::editing_detail
