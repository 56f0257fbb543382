// Exact UTF-8 bytes through the clipboard: the raw format's name and the plain-text envelope
// ("QUILLMARK-BINARY-V1", LF, the byte count, LF, base64 on one line) that survives any channel
// that carries only text.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/clipboard/clipboard_errors.hpp"

namespace quillmark {

inline constexpr std::string_view binary_clipboard_format = "application/x-quillmark-utf8-bytes;version=1";
inline constexpr std::string_view binary_envelope_header = "QUILLMARK-BINARY-V1";
// A longer plain text is not examined as an envelope.
inline constexpr std::size_t binary_envelope_text_cap = 11'534'336;

// Standard base64 (RFC 4648 alphabet) with "=" padding.
[[nodiscard]] std::string base64_encode(std::string_view bytes);
// Strict: exact padding, nothing but the alphabet, zero bits after the last whole byte.
[[nodiscard]] std::optional<std::string> strict_base64_decode(std::string_view text);

[[nodiscard]] std::string encode_binary_envelope(std::string_view bytes);
// The bytes an envelope text carries, or `too_large` (text over the cap) or
// `malformed_binary_envelope`. The bytes themselves are checked by `check_pasted_binary_bytes`.
[[nodiscard]] std::expected<std::string, ClipboardErrorKind> decode_binary_envelope(std::string_view text);
// Pasted bytes must be present, within the payload cap and UTF-8.
[[nodiscard]] std::optional<ClipboardErrorKind> check_pasted_binary_bytes(std::string_view bytes);

// "Copied 3 binary-safe UTF-8 bytes", "Cut 1 binary-safe UTF-8 byte".
[[nodiscard]] std::string binary_copy_status_text(bool cut, std::size_t count);
// "Pasted 3 binary-safe UTF-8 bytes as one undo step".
[[nodiscard]] std::string binary_paste_status_text(std::size_t count);

}  // namespace quillmark
