// UTF-8 in one place: decoding one scalar value, the continuation-byte test, character boundaries,
// validation, and the UTF-16 conversions. Every rule here is strict UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), so every unit agrees on what a character is. Positions are
// byte offsets; nothing throws, and the names say where U+FFFD stands in for ill-formed bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

// A byte that continues a sequence (10xxxxxx); every other byte starts a character or is ill-formed.
[[nodiscard]] constexpr bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

struct Utf8Scalar {
    char32_t value = 0;      // U+FFFD when the bytes are ill-formed
    std::size_t length = 0;  // bytes read: the sequence's length, or 1 for an ill-formed byte
    bool well_formed = false;
};

// The character that begins at pos (pos < text.size()).
[[nodiscard]] Utf8Scalar decode_utf8_at(std::string_view text, std::size_t pos);
// The character that ends at end (0 < end <= text.size()): the well-formed sequence of at most four
// bytes that ends exactly there, or one ill-formed byte.
[[nodiscard]] Utf8Scalar decode_utf8_before(std::string_view text, std::size_t end);

// The start, the end, or a byte that is no continuation byte; false past the end.
[[nodiscard]] bool is_utf8_boundary(std::string_view text, std::size_t pos);
// The nearest boundary at or before pos (pos first capped at the text's size).
[[nodiscard]] std::size_t floor_utf8_boundary(std::string_view text, std::size_t pos);
// The nearest boundary at or after pos (pos first capped at the text's size).
[[nodiscard]] std::size_t ceil_utf8_boundary(std::string_view text, std::size_t pos);
// How many bytes at the end of the text begin a character that the text cuts short (0 to 3): a lead
// byte and the fitting continuation bytes after it, too few for its sequence. A reader of chunks
// carries these over to the next chunk.
[[nodiscard]] std::size_t utf8_incomplete_tail(std::string_view text);

// True when the bytes are well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);
// The offset of the first byte that does not begin a well-formed sequence; none when all are.
[[nodiscard]] std::optional<std::size_t> first_invalid_utf8(std::string_view bytes);

// Length of the well-formed sequence that starts at bytes[index], or 0 when it is ill-formed.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view bytes, std::size_t index);
// The scalar value of the well-formed sequence of `length` bytes at bytes[index].
[[nodiscard]] char32_t utf8_scalar_at(std::string_view bytes, std::size_t index, std::size_t length);
// Number of scalar values in well-formed UTF-8 (the bytes that are no continuation bytes).
[[nodiscard]] std::size_t utf8_scalar_count(std::string_view text);
// How often `byte` occurs (line feeds, mostly); counted in 64-byte blocks the compiler vectorises.
[[nodiscard]] std::size_t count_byte(std::string_view text, char byte);

// How many bytes the UTF-8 form of a scalar value takes.
[[nodiscard]] constexpr std::size_t utf8_encoded_length(char32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Appends the UTF-8 form of one scalar value (callers pass valid scalar values).
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8, with every maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_lossy_from_utf16(std::u16string_view text);
// UTF-8 to UTF-16; ill-formed input becomes U+FFFD.
[[nodiscard]] std::u16string utf16_from_utf8(std::string_view text);

}  // namespace quillmark
