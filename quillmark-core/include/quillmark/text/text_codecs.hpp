// Strict conversion between file bytes and UTF-8 text for every `TextEncoding`. Nothing is ever
// replaced by a substitute character: a byte sequence with no character is `invalid_bytes` (or
// `invalid_utf16`), a character with no exact byte form is `unrepresentable`. Every accepted
// character decodes back to itself, so an encode followed by a decode never changes the text.
// Pure functions, safe on any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "quillmark/text/text_encoding.hpp"

namespace quillmark {

enum class Endianness : std::uint8_t { little, big };

// Bytes in `encoding` to UTF-8 text. Line breaks are kept as they are. For `utf8_bom`, `utf16_le`
// and `utf16_be` a leading byte-order mark of the encoding is dropped when present.
[[nodiscard]] std::expected<std::string, DocumentError> decode_with_encoding(std::string_view bytes,
                                                                             TextEncoding encoding);

// Whether every byte of `encoding` is one character on its own (the single-byte code pages), so
// that its bytes decode the same cut anywhere.
[[nodiscard]] bool decodes_byte_by_byte(TextEncoding encoding);

// UTF-8 text to the bytes of `encoding`, without a byte-order mark. Text that is not well-formed
// UTF-8 is `unrepresentable`.
[[nodiscard]] std::expected<std::string, DocumentError> encode_with_encoding(std::string_view text,
                                                                             TextEncoding encoding);

// Converts a text slice by slice (a save's staging buffers) to the same bytes as converting it in
// one piece: the shift state of ISO-2022-JP carries over from one slice to the next. Slices must
// end on character boundaries.
class EncodingStream {
public:
    explicit EncodingStream(TextEncoding encoding) : encoding_(encoding) {}

    // Appends the bytes of `text` to `out`; on error `out` may hold a part of them.
    [[nodiscard]] std::expected<void, DocumentError> encode(std::string_view text, std::string& out);
    // Appends what ends the output (ISO-2022-JP's return to ASCII).
    void finish(std::string& out);

private:
    TextEncoding encoding_;
    std::uint8_t shift_state_ = 0;
};

// UTF-16 code units (no byte-order mark handling) to UTF-8; an odd byte count or an unpaired
// surrogate is `invalid_utf16`.
[[nodiscard]] std::expected<std::string, DocumentError> decode_utf16(std::string_view bytes, Endianness order);

}  // namespace quillmark
