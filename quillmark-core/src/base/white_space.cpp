/*
 * Trims Unicode white space from both ends of UTF-8 text, using a decoder of its own that answers
 * U+FFFD with length 1 where the bytes form no valid sequence. U+FFFD is not white space, so
 * trimming stops at such bytes.
 */
#include "quillmark/base/white_space.hpp"

namespace quillmark::syntax_detail {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode_utf8_at(std::string_view text, std::size_t offset, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
    const unsigned char lead = byte(0);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t need = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    // need counts the continuation bytes, so the last one sits at offset + need. A sequence cut
    // off by the end of the text leaves length at 1.
    if (offset + need >= text.size()) return 0xFFFD;
    for (std::size_t i = 1; i <= need; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms and surrogates show only in the finished value: E0 80 A0 gives 0x20, below
    // 0x800, and must not pass for a space.
    if ((need == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
        (need == 3 && (value < 0x10000 || value > 0x10FFFF)))
        return 0xFFFD;
    length = need + 1;
    return value;
}

// Needs end > 0, since end - 1 would wrap. For "a" followed by E3 80 80 and end 4, start steps
// back from 3 to 1 and the result is 3.
std::size_t utf8_length_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 0;
    static_cast<void>(decode_utf8_at(text, start, length));
    return start + length == end ? length : 1;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode_utf8_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = utf8_length_before(text, end);
        std::size_t decoded = 0;
        if (!is_white_space(decode_utf8_at(text, end - length, decoded)) || decoded != length) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace quillmark::syntax_detail
