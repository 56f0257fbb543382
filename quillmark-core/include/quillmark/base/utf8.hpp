// UTF-8 and UTF-16 conversions shared by the core. Text in memory is UTF-8; these helpers
// never throw and say in their names whether they substitute U+FFFD for bad input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmark {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, with every maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_lossy_from_utf16(std::u16string_view text);

// UTF-8 to UTF-16; ill-formed input becomes U+FFFD.
[[nodiscard]] std::u16string utf16_from_utf8(std::string_view text);

// Length of the well-formed sequence that starts at bytes[index], or 0 when it is ill-formed.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes, std::size_t index);

// The scalar value of the well-formed sequence of `length` bytes at bytes[index].
[[nodiscard]] char32_t utf8_scalar_at(std::string_view bytes, std::size_t index, std::size_t length);

// Number of scalar values in well-formed UTF-8 (lead bytes counted).
[[nodiscard]] std::size_t utf8_scalar_count(std::string_view text);

// Appends the UTF-8 form of one scalar value (callers pass valid scalar values).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quillmark
