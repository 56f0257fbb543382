#include "search/text_scan.hpp"

#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmark::search_detail {

namespace {

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

DecodedChar decode_char_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t need = sequence_length(lead);
    if (need == 1) return {lead, 1};
    if (need == 0 || pos + need > text.size()) return {0xFFFD, 1};
    char32_t code = lead & (0xFF >> (need + 1));
    for (std::size_t k = 1; k < need; ++k) {
        const auto byte = static_cast<unsigned char>(text[pos + k]);
        if ((byte & 0xC0) != 0x80) return {0xFFFD, 1};
        code = (code << 6) | (byte & 0x3F);
    }
    return {code, need};
}

DecodedChar decode_char_before(std::string_view text, std::size_t pos) {
    std::size_t start = pos - 1;
    const std::size_t floor = pos >= 4 ? pos - 4 : 0;
    while (start > floor && is_continuation_byte(text[start])) --start;
    const DecodedChar decoded = decode_char_at(text, start);
    if (start + decoded.length == pos) return decoded;
    return {0xFFFD, 1};
}

bool is_word_char(char32_t code) {
    if (code < 0x80) {
        return code == '_' || (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
               (code >= 'A' && code <= 'Z');
    }
    const auto c = static_cast<UChar32>(code);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::size_t count_scalars(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) count += is_continuation_byte(byte) ? 0 : 1;
    return count;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
#if defined(__SSE2__)
        if (i + 16 <= size &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + need > size) return i;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) return i;
        for (std::size_t k = 2; k < need; ++k) {
            if (!is_continuation_byte(bytes[i + k])) return i;
        }
        i += need;
    }
    return std::nullopt;
}

}  // namespace quillmark::search_detail
