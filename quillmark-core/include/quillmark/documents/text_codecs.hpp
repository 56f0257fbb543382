// Strict conversion between file bytes and UTF-8 text for every `TextEncoding`. Nothing is ever
// replaced by a substitute character: a byte sequence with no character is `invalid_bytes` (or
// `invalid_utf16`), a character with no exact byte form is `unrepresentable`. Every accepted
// character decodes back to itself, so an encode followed by a decode never changes the text.
// Pure functions, safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmark/documents/text_encoding.hpp"

namespace quillmark {

enum class Endianness : std::uint8_t { little, big };

// Bytes in `encoding` to UTF-8 text. Line breaks are kept as they are. For `utf8_bom`, `utf16_le`
// and `utf16_be` a leading byte-order mark of the encoding is dropped when present.
[[nodiscard]] std::expected<std::string, DocumentError> decode_with_encoding(std::string_view bytes,
                                                                             TextEncoding encoding);

// UTF-8 text to the bytes of `encoding`, without a byte-order mark. Text that is not well-formed
// UTF-8 is `unrepresentable`.
[[nodiscard]] std::expected<std::string, DocumentError> encode_with_encoding(std::string_view text,
                                                                             TextEncoding encoding);

// UTF-16 code units (no byte-order mark handling) to UTF-8; an odd byte count or an unpaired
// surrogate is `invalid_utf16`.
[[nodiscard]] std::expected<std::string, DocumentError> decode_utf16(std::string_view bytes, Endianness order);

}  // namespace quillmark
