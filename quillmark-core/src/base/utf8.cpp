#include "quillmark/base/utf8.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillmark {

namespace {

// What a lead byte asks of the bytes after it, after the Unicode table of well-formed byte
// sequences: the sequence length (0 for a byte that starts none) and the range of the second byte.
struct LeadRule {
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
};

constexpr LeadRule lead_rule(unsigned char lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    return {};
}

// How many bytes from bytes[i] on fit the sequence its lead byte starts (the lead counted), at most
// the sequence's length; fewer when a byte does not fit or the text ends.
std::size_t fitting_prefix(std::string_view bytes, std::size_t i, const LeadRule& rule) {
    std::size_t k = 1;
    while (k < rule.length && i + k < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i + k]);
        const unsigned char low = k == 1 ? rule.second_low : 0x80;
        const unsigned char high = k == 1 ? rule.second_high : 0xBF;
        if (b < low || b > high) break;
        ++k;
    }
    return k;
}

// Length of the maximal ill-formed prefix at i (at least 1), so that each becomes one U+FFFD.
std::size_t ill_formed_length(std::string_view bytes, std::size_t i) {
    const LeadRule rule = lead_rule(static_cast<unsigned char>(bytes[i]));
    return rule.length == 0 ? 1 : fitting_prefix(bytes, i, rule);
}

constexpr Utf8Scalar replacement{U'\uFFFD', 1, false};

}  // namespace

std::size_t utf8_sequence_length(std::string_view bytes, std::size_t index) {
    const LeadRule rule = lead_rule(static_cast<unsigned char>(bytes[index]));
    if (rule.length <= 1) return rule.length;
    return fitting_prefix(bytes, index, rule) == rule.length ? rule.length : 0;
}

char32_t utf8_scalar_at(std::string_view text, std::size_t i, std::size_t n) {
    const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
    switch (n) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

Utf8Scalar decode_utf8_at(std::string_view text, std::size_t pos) {
    const std::size_t n = utf8_sequence_length(text, pos);
    if (n == 0) return replacement;
    return {utf8_scalar_at(text, pos, n), n, true};
}

Utf8Scalar decode_utf8_before(std::string_view text, std::size_t end) {
    // The lead byte stands at most three continuation bytes back.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_utf8_continuation(text[start])) --start;
    const Utf8Scalar decoded = decode_utf8_at(text, start);
    return decoded.well_formed && start + decoded.length == end ? decoded : replacement;
}

bool is_utf8_boundary(std::string_view text, std::size_t pos) {
    if (pos == 0 || pos == text.size()) return true;
    return pos < text.size() && !is_utf8_continuation(text[pos]);
}

std::size_t floor_utf8_boundary(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (!is_utf8_boundary(text, pos)) --pos;
    return pos;
}

std::size_t ceil_utf8_boundary(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (!is_utf8_boundary(text, pos)) ++pos;
    return pos;
}

std::size_t utf8_incomplete_tail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const std::size_t at = text.size() - back;
        if (is_utf8_continuation(text[at])) continue;
        const LeadRule rule = lead_rule(static_cast<unsigned char>(text[at]));
        return rule.length > back && fitting_prefix(text, at, rule) == back ? back : 0;
    }
    return 0;
}

namespace {

// Counts the bytes that pass `test` 64 at a time into a byte-wide sum, which the compiler turns
// into vector compares and adds.
template <class Test>
[[gnu::always_inline]] inline std::size_t count_bytes_where(std::string_view text, Test test) {
    const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        unsigned char block = 0;
        for (std::size_t k = 0; k < 64; ++k) block = static_cast<unsigned char>(block + (test(p[i + k]) ? 1 : 0));
        count += block;
    }
    for (; i < n; ++i) count += test(p[i]) ? 1 : 0;
    return count;
}

}  // namespace

// Built twice, for AVX2 and for the baseline, and picked once at load: the byte loops above then
// run on 32-byte vectors where the processor has them.
__attribute__((target_clones("avx2", "default"))) std::size_t utf8_scalar_count(std::string_view text) {
    return count_bytes_where(text, [](unsigned char b) { return (b & 0xC0) != 0x80; });
}

__attribute__((target_clones("avx2", "default"))) std::size_t count_byte(std::string_view text, char byte) {
    const auto wanted = static_cast<unsigned char>(byte);
    return count_bytes_where(text, [wanted](unsigned char b) { return b == wanted; });
}

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
#if defined(__SSE2__)
        // ASCII runs are skipped sixteen bytes at a time.
        if (i + 16 <= size &&
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0) {
            i += 16;
            continue;
        }
#endif
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) return i;
        i += n;
    }
    return std::nullopt;
}

bool is_valid_utf8(std::string_view bytes) { return !first_invalid_utf8(bytes); }

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Well-formed runs are found by the vector scan and copied whole.
    while (!bytes.empty()) {
        const auto bad = first_invalid_utf8(bytes);
        if (!bad) {
            out.append(bytes);
            break;
        }
        out.append(bytes.substr(0, *bad));
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(*bad + ill_formed_length(bytes, *bad));
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf8_lossy_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Scalar decoded = decode_utf8_at(text, i);
        if (!decoded.well_formed) {
            out += u'\uFFFD';
            i += ill_formed_length(text, i);
            continue;
        }
        if (const char32_t cp = decoded.value; cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += decoded.length;
    }
    return out;
}

}  // namespace quillmark
