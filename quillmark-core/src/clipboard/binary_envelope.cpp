/*
 * Packs bytes into clipboard text and unpacks them again. The text is a header line, a line with
 * the byte count in decimal, and the bytes in base64 without line breaks. Decoding takes the parts
 * in that order and succeeds only if the header matches, the count is within clipboard_payload_cap
 * and the base64 yields exactly that many bytes. A separate check judges bytes to be pasted, and
 * two helpers word the status messages.
 */
#include "quillmark/clipboard/binary_envelope.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::string_view k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_decode_table() {
    std::array<std::int8_t, 256> table{};
    // -1 marks bytes outside the alphabet. '=' is one of them, so the decoder refuses padding
    // anywhere but at the end.
    table.fill(-1);
    for (std::size_t i = 0; i < k_alphabet.size(); ++i)
        table[static_cast<unsigned char>(k_alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto k_decode = make_decode_table();

// ASCII digits after an optional "+", leading zeros allowed, within 64 bits.
std::optional<std::uint64_t> parse_count(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 but stops early, while a number past 64 bits is
    // read to its end and sets error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string counted_bytes(std::size_t count) {
    return std::to_string(count) + " binary-safe UTF-8 byte" + (count == 1 ? "" : "s");
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto at = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes: "Man" is 0x4D616E, which splits
        // into 19, 22, 5 and 46, or "TWFu".
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += k_alphabet[group >> 18 & 63];
        out += k_alphabet[group >> 12 & 63];
        out += k_alphabet[group >> 6 & 63];
        out += k_alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills 8 of the 12 bits that two symbols carry. The other four are zero, as
        // strict_base64_decode demands: "M" becomes "TQ==".
        const std::uint32_t group = at(i) << 16;
        out += k_alphabet[group >> 18 & 63];
        out += k_alphabet[group >> 12 & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t group = at(i) << 16 | at(i + 1) << 8;
        out += k_alphabet[group >> 18 & 63];
        out += k_alphabet[group >> 12 & 63];
        out += k_alphabet[group >> 6 & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> strict_base64_decode(std::string_view text) {
    // Text without its padding is refused here. Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) {
        padding = 2;
    } else if (text.ends_with('=')) {
        padding = 1;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t body = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < body; ++i) {
        const std::int8_t value = k_decode[static_cast<unsigned char>(text[i])];
        if (value < 0) return std::nullopt;
        group = group << 6 | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            out += static_cast<char>(group >> 16 & 0xFF);
            out += static_cast<char>(group >> 8 & 0xFF);
            out += static_cast<char>(group & 0xFF);
            // The reset leaves only the symbols of an incomplete last group in group when the loop
            // ends, which the padding branches rely on.
            group = 0;
        }
    }
    if (padding == 2) {
        // Two symbols carry 12 bits: one byte and four bits that must be zero.
        if ((group & 0xF) != 0) return std::nullopt;
        // For "TQ==" the group is 19 << 6 | 16 = 0x4D0, and dropping the low four bits leaves
        // 0x4D, "M".
        out += static_cast<char>(group >> 4 & 0xFF);
    } else if (padding == 1) {
        // Three symbols carry 18 bits: two bytes and two bits that must be zero.
        if ((group & 0x3) != 0) return std::nullopt;
        out += static_cast<char>(group >> 10 & 0xFF);
        out += static_cast<char>(group >> 2 & 0xFF);
    }
    return out;
}

std::string encode_binary_envelope(std::string_view bytes) {
    std::string out(binary_envelope_header);
    out += '\n';
    out += std::to_string(bytes.size());
    out += '\n';
    out += base64_encode(bytes);
    return out;
}

std::expected<std::string, ClipboardErrorKind> decode_binary_envelope(std::string_view text) {
    // Tested first, so that oversized text is neither searched nor decoded and gets its own error
    // kind.
    if (text.size() > binary_envelope_text_cap) return std::unexpected(ClipboardErrorKind::too_large);
    const auto malformed = std::unexpected(ClipboardErrorKind::malformed_binary_envelope);
    const std::size_t first_break = text.find('\n');
    if (first_break == std::string_view::npos || text.substr(0, first_break) != binary_envelope_header)
        return malformed;
    const std::string_view after_header = text.substr(first_break + 1);
    const std::size_t second_break = after_header.find('\n');
    if (second_break == std::string_view::npos) return malformed;
    const auto count = parse_count(after_header.substr(0, second_break));
    if (!count || *count > clipboard_payload_cap) return malformed;
    auto bytes = strict_base64_decode(after_header.substr(second_break + 1));
    // The count catches text cut off between groups of four symbols, which would still be valid
    // base64.
    if (!bytes || bytes->size() != *count) return malformed;
    // *bytes is an lvalue, so without the move the whole payload would be copied.
    return std::move(*bytes);
}

std::optional<ClipboardErrorKind> check_pasted_binary_bytes(std::string_view bytes) {
    if (bytes.empty()) return ClipboardErrorKind::format_missing;
    // The size is tested before the UTF-8 scan, so the scan never runs over more than the cap.
    if (bytes.size() > clipboard_payload_cap) return ClipboardErrorKind::too_large;
    if (!is_valid_utf8(bytes)) return ClipboardErrorKind::binary_not_utf8;
    return std::nullopt;
}

std::string binary_copy_status_text(bool cut, std::size_t count) {
    return (cut ? "Cut " : "Copied ") + counted_bytes(count);
}

std::string binary_paste_status_text(std::size_t count) {
    return "Pasted " + counted_bytes(count) + " as one undo step";
}

}  // namespace quillmark
