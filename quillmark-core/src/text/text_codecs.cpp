#include "quillmark/text/text_codecs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "text/encoding_tables.hpp"

namespace quillmark {

namespace {

namespace tables = encoding_tables;

enum class Family : std::uint8_t {
    utf8,
    utf16_le,
    utf16_be,
    latin1,
    single_byte,
    gbk,
    gb18030,
    big5,
    euc_jp,
    iso2022_jp,
    shift_jis,
    euc_kr,
};

struct Codec {
    Family family;
    const char16_t* table = nullptr;  // upper half of a single-byte code page
};

Codec codec_of(TextEncoding encoding) {
    using E = TextEncoding;
    switch (encoding) {
        case E::utf8:
        case E::utf8_bom:
            return {Family::utf8};
        case E::utf16_le:
        case E::utf16_le_bomless:
            return {Family::utf16_le};
        case E::utf16_be:
        case E::utf16_be_bomless:
            return {Family::utf16_be};
        case E::windows1252:
            return {Family::single_byte, tables::k_windows_1252};
        case E::iso8859_6:
            return {Family::single_byte, tables::k_iso8859_6};
        case E::oem720:
            return {Family::single_byte, tables::k_oem720};
        case E::windows1256:
            return {Family::single_byte, tables::k_windows_1256};
        case E::iso8859_4:
            return {Family::single_byte, tables::k_iso8859_4};
        case E::iso8859_13:
            return {Family::single_byte, tables::k_iso8859_13};
        case E::oem775:
            return {Family::single_byte, tables::k_oem775};
        case E::windows1257:
            return {Family::single_byte, tables::k_windows_1257};
        case E::iso8859_14:
            return {Family::single_byte, tables::k_iso8859_14};
        case E::iso8859_5:
            return {Family::single_byte, tables::k_iso8859_5};
        case E::koi8_r:
            return {Family::single_byte, tables::k_koi8_r};
        case E::koi8_u:
            return {Family::single_byte, tables::k_koi8_u};
        case E::mac_cyrillic:
            return {Family::single_byte, tables::k_x_mac_cyrillic};
        case E::oem855:
            return {Family::single_byte, tables::k_oem855};
        case E::oem866:
            return {Family::single_byte, tables::k_oem866};
        case E::windows1251:
            return {Family::single_byte, tables::k_windows_1251};
        case E::oem852:
            return {Family::single_byte, tables::k_oem852};
        case E::windows1250:
            return {Family::single_byte, tables::k_windows_1250};
        case E::big5:
            return {Family::big5};
        case E::gb2312:
            return {Family::gbk};
        case E::gb18030:
            return {Family::gb18030};
        case E::iso8859_2:
            return {Family::single_byte, tables::k_iso8859_2};
        case E::iso8859_7:
            return {Family::single_byte, tables::k_iso8859_7};
        case E::oem737:
            return {Family::single_byte, tables::k_oem737};
        case E::oem869:
            return {Family::single_byte, tables::k_oem869};
        case E::windows1253:
            return {Family::single_byte, tables::k_windows_1253};
        case E::iso8859_8:
            return {Family::single_byte, tables::k_iso8859_8};
        case E::oem862:
            return {Family::single_byte, tables::k_oem862};
        case E::windows1255:
            return {Family::single_byte, tables::k_windows_1255};
        case E::euc_jp:
            return {Family::euc_jp};
        case E::iso2022_jp:
            return {Family::iso2022_jp};
        case E::shift_jis:
            return {Family::shift_jis};
        case E::windows949:
        case E::euc_kr:
            return {Family::euc_kr};
        case E::oem861:
            return {Family::single_byte, tables::k_oem861};
        case E::oem865:
            return {Family::single_byte, tables::k_oem865};
        case E::tis620:
            return {Family::single_byte, tables::k_windows_874};
        case E::iso8859_3:
            return {Family::single_byte, tables::k_iso8859_3};
        case E::iso8859_9:
        case E::windows1254:
            return {Family::single_byte, tables::k_windows_1254};
        case E::oem857:
            return {Family::single_byte, tables::k_oem857};
        case E::iso8859_1:
            return {Family::latin1};
        case E::iso8859_15:
            return {Family::single_byte, tables::k_iso8859_15};
        case E::oem850:
            return {Family::single_byte, tables::k_oem850};
        case E::oem858:
            return {Family::single_byte, tables::k_oem858};
        case E::oem860:
            return {Family::single_byte, tables::k_oem860};
        case E::oem863:
            return {Family::single_byte, tables::k_oem863};
        case E::oem437:
            return {Family::single_byte, tables::k_oem437};
        case E::windows1258:
            return {Family::single_byte, tables::k_windows_1258};
    }
    return {Family::utf8};
}

constexpr unsigned char u8(char c) { return static_cast<unsigned char>(c); }

bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

// Code point → pointer, sorted by code point; one pointer per code point.
using ReverseIndex = std::vector<std::pair<char32_t, std::uint32_t>>;

template <typename T>
ReverseIndex build_reverse(std::span<const T> index, std::uint32_t first_pointer, auto excluded, auto prefer_last) {
    ReverseIndex reverse;
    reverse.reserve(index.size());
    for (std::uint32_t pointer = first_pointer; pointer < index.size(); ++pointer) {
        if (index[pointer] != 0 && !excluded(pointer)) reverse.emplace_back(index[pointer], pointer);
    }
    // Stable: among equal code points the pointers stay ascending.
    std::stable_sort(reverse.begin(), reverse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ReverseIndex unique;
    unique.reserve(reverse.size());
    for (std::size_t i = 0; i < reverse.size();) {
        std::size_t j = i;
        while (j + 1 < reverse.size() && reverse[j + 1].first == reverse[i].first) ++j;
        unique.push_back(prefer_last(reverse[i].first) ? reverse[j] : reverse[i]);
        i = j + 1;
    }
    return unique;
}

std::optional<std::uint32_t> find_pointer(const ReverseIndex& reverse, char32_t cp) {
    const auto it = std::lower_bound(reverse.begin(), reverse.end(), cp,
                                     [](const auto& entry, char32_t value) { return entry.first < value; });
    if (it == reverse.end() || it->first != cp) return std::nullopt;
    return it->second;
}

constexpr auto no_exclusion = [](std::uint32_t) { return false; };
constexpr auto first_always = [](char32_t) { return false; };

const ReverseIndex& jis0208_reverse() {
    static const ReverseIndex reverse =
        build_reverse(std::span<const char16_t>(tables::k_jis0208), 0, no_exclusion, first_always);
    return reverse;
}

// Shift_JIS leaves out the NEC-selected duplicates so that the first form of a character wins.
const ReverseIndex& shift_jis_reverse() {
    static const ReverseIndex reverse = build_reverse(
        std::span<const char16_t>(tables::k_jis0208), 0,
        [](std::uint32_t pointer) { return pointer >= 8272 && pointer <= 8835; }, first_always);
    return reverse;
}

const ReverseIndex& euc_kr_reverse() {
    static const ReverseIndex reverse =
        build_reverse(std::span<const char16_t>(tables::k_euc_kr), 0, no_exclusion, first_always);
    return reverse;
}

const ReverseIndex& gb18030_reverse() {
    static const ReverseIndex reverse =
        build_reverse(std::span<const char16_t>(tables::k_gb18030), 0, no_exclusion, first_always);
    return reverse;
}

// Big5 writes no Hong Kong extension bytes (pointers below row A1); for six characters with two
// forms the later one is the standard one.
const ReverseIndex& big5_reverse() {
    static const ReverseIndex reverse =
        build_reverse(std::span<const char32_t>(tables::k_big5), (0xA1 - 0x81) * 157, no_exclusion, [](char32_t cp) {
            return cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
        });
    return reverse;
}

// ---- gb18030 four-byte ranges

constexpr std::size_t range_count = std::size(tables::k_gb18030_ranges) / 2;

std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
    if (pointer == 7457) return 0xE7C7;
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    std::size_t found = 0;
    for (std::size_t i = 0; i < range_count; ++i) {
        if (tables::k_gb18030_ranges[2 * i] <= pointer)
            found = i;
        else
            break;
    }
    return tables::k_gb18030_ranges[2 * found + 1] + pointer - tables::k_gb18030_ranges[2 * found];
}

std::uint32_t gb18030_ranges_pointer(char32_t cp) {
    if (cp == 0xE7C7) return 7457;
    if (cp >= 0x10000) return 189000 + cp - 0x10000;
    std::size_t found = 0;
    for (std::size_t i = 0; i < range_count; ++i) {
        if (tables::k_gb18030_ranges[2 * i + 1] <= cp)
            found = i;
        else
            break;
    }
    return tables::k_gb18030_ranges[2 * found] + cp - tables::k_gb18030_ranges[2 * found + 1];
}

// ---- decoders: each returns false at the first byte sequence without a character

bool decode_single_byte(std::string_view bytes, const char16_t* table, std::string& out) {
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (b < 0x80) {
            out += c;
            continue;
        }
        const char16_t cp = table[b - 0x80];
        if (cp == 0) return false;
        append_utf8(out, cp);
    }
    return true;
}

bool decode_latin1(std::string_view bytes, std::string& out) {
    for (const char c : bytes) append_utf8(out, u8(c));
    return true;
}

bool decode_gb18030(std::string_view bytes, std::string& out) {
    unsigned first = 0, second = 0, third = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (third != 0) {
            if (!in(b, 0x30, 0x39)) return false;
            const std::uint32_t pointer = (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + b - 0x30;
            const auto cp = gb18030_ranges_code_point(pointer);
            if (!cp) return false;
            append_utf8(out, *cp);
            first = second = third = 0;
        } else if (second != 0) {
            if (!in(b, 0x81, 0xFE)) return false;
            third = b;
        } else if (first != 0) {
            if (in(b, 0x30, 0x39)) {
                second = b;
                continue;
            }
            const unsigned lead = first;
            first = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0x80, 0xFE)) return false;
            const unsigned offset = b < 0x7F ? 0x40 : 0x41;
            const char16_t cp = tables::k_gb18030[(lead - 0x81) * 190 + b - offset];
            if (cp == 0) return false;
            append_utf8(out, cp);
        } else if (b < 0x80) {
            out += c;
        } else if (b == 0x80) {
            append_utf8(out, 0x20AC);
        } else if (b == 0xFF) {
            return false;
        } else {
            first = b;
        }
    }
    return first == 0 && second == 0 && third == 0;
}

bool decode_big5(std::string_view bytes, std::string& out) {
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0xA1, 0xFE)) return false;
            const unsigned offset = b < 0x7F ? 0x40 : 0x62;
            const std::uint32_t pointer = (l - 0x81) * 157 + b - offset;
            // Four pointers stand for a letter with a combining mark.
            switch (pointer) {
                case 1133:
                    out += "\u00CA\u0304";
                    continue;
                case 1135:
                    out += "\u00CA\u030C";
                    continue;
                case 1164:
                    out += "\u00EA\u0304";
                    continue;
                case 1166:
                    out += "\u00EA\u030C";
                    continue;
                default:
                    break;
            }
            if (pointer >= std::size(tables::k_big5) || tables::k_big5[pointer] == 0) return false;
            append_utf8(out, tables::k_big5[pointer]);
        } else if (b < 0x80) {
            out += c;
        } else if (in(b, 0x81, 0xFE)) {
            lead = b;
        } else {
            return false;
        }
    }
    return lead == 0;
}

bool decode_euc_jp(std::string_view bytes, std::string& out) {
    unsigned lead = 0;
    bool jis0212 = false;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead == 0x8E && in(b, 0xA1, 0xDF)) {
            lead = 0;
            append_utf8(out, 0xFF61 - 0xA1 + b);
        } else if (lead == 0x8F && in(b, 0xA1, 0xFE)) {
            jis0212 = true;
            lead = b;
        } else if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(l, 0xA1, 0xFE) || !in(b, 0xA1, 0xFE)) return false;
            const std::uint32_t pointer = (l - 0xA1) * 94 + b - 0xA1;
            const char16_t cp = jis0212 ? tables::k_jis0212[pointer] : tables::k_jis0208[pointer];
            jis0212 = false;
            if (cp == 0) return false;
            append_utf8(out, cp);
        } else if (b < 0x80) {
            out += c;
        } else if (b == 0x8E || b == 0x8F || in(b, 0xA1, 0xFE)) {
            lead = b;
        } else {
            return false;
        }
    }
    return lead == 0;
}

bool decode_iso2022_jp(std::string_view bytes, std::string& out) {
    enum class State : std::uint8_t { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
    State state = State::ascii;
    State output_state = State::ascii;
    unsigned lead = 0;
    bool output_flag = false;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        switch (state) {
            case State::ascii:
            case State::roman:
                if (b == 0x1B) {
                    state = State::escape_start;
                } else if (b < 0x80 && b != 0x0E && b != 0x0F) {
                    output_flag = false;
                    if (state == State::roman && b == 0x5C)
                        append_utf8(out, 0xA5);
                    else if (state == State::roman && b == 0x7E)
                        append_utf8(out, 0x203E);
                    else
                        out += c;
                } else {
                    return false;
                }
                break;
            case State::katakana:
                if (b == 0x1B) {
                    state = State::escape_start;
                } else if (in(b, 0x21, 0x5F)) {
                    output_flag = false;
                    append_utf8(out, 0xFF61 - 0x21 + b);
                } else {
                    return false;
                }
                break;
            case State::lead_byte:
                if (b == 0x1B) {
                    state = State::escape_start;
                } else if (in(b, 0x21, 0x7E)) {
                    output_flag = false;
                    lead = b;
                    state = State::trail_byte;
                } else {
                    return false;
                }
                break;
            case State::trail_byte: {
                if (!in(b, 0x21, 0x7E)) return false;
                state = State::lead_byte;
                const char16_t cp = tables::k_jis0208[(lead - 0x21) * 94 + b - 0x21];
                if (cp == 0) return false;
                append_utf8(out, cp);
                break;
            }
            case State::escape_start:
                if (b != 0x24 && b != 0x28) return false;
                lead = b;
                state = State::escape;
                break;
            case State::escape: {
                std::optional<State> next;
                if (lead == 0x28 && b == 0x42)
                    next = State::ascii;
                else if (lead == 0x28 && b == 0x4A)
                    next = State::roman;
                else if (lead == 0x28 && b == 0x49)
                    next = State::katakana;
                else if (lead == 0x24 && (b == 0x40 || b == 0x42))
                    next = State::lead_byte;
                lead = 0;
                if (!next) return false;
                state = output_state = *next;
                // Two escapes with nothing between them are not valid.
                if (output_flag) return false;
                output_flag = true;
                break;
            }
        }
    }
    return state != State::trail_byte && state != State::escape_start && state != State::escape;
}

bool decode_shift_jis(std::string_view bytes, std::string& out) {
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0x80, 0xFC)) return false;
            const unsigned offset = b < 0x7F ? 0x40 : 0x41;
            const unsigned lead_offset = l < 0xA0 ? 0x81 : 0xC1;
            const std::uint32_t pointer = (l - lead_offset) * 188 + b - offset;
            if (pointer >= 8836 && pointer <= 10715) {
                append_utf8(out, 0xE000 - 8836 + pointer);
                continue;
            }
            if (pointer >= std::size(tables::k_jis0208) || tables::k_jis0208[pointer] == 0) return false;
            append_utf8(out, tables::k_jis0208[pointer]);
        } else if (b <= 0x80) {
            append_utf8(out, b);
        } else if (in(b, 0xA1, 0xDF)) {
            append_utf8(out, 0xFF61 - 0xA1 + b);
        } else if (in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC)) {
            lead = b;
        } else {
            return false;
        }
    }
    return lead == 0;
}

bool decode_euc_kr(std::string_view bytes, std::string& out) {
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(b, 0x41, 0xFE)) return false;
            const char16_t cp = tables::k_euc_kr[(l - 0x81) * 190 + b - 0x41];
            if (cp == 0) return false;
            append_utf8(out, cp);
        } else if (b < 0x80) {
            out += c;
        } else if (in(b, 0x81, 0xFE)) {
            lead = b;
        } else {
            return false;
        }
    }
    return lead == 0;
}

// ---- encoders: each writes the exact byte form of one character, or returns false

struct SingleByteReverse {
    std::array<std::pair<char16_t, std::uint8_t>, 128> entries{};
    std::size_t size = 0;

    explicit SingleByteReverse(const char16_t* table) {
        for (unsigned i = 0; i < 128; ++i) {
            if (table[i] != 0) entries[size++] = {table[i], static_cast<std::uint8_t>(0x80 + i)};
        }
        std::stable_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    std::optional<std::uint8_t> find(char32_t cp) const {
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(size);
        const auto it = std::lower_bound(entries.begin(), end, cp,
                                         [](const auto& entry, char32_t value) { return entry.first < value; });
        if (it == end || it->first != cp) return std::nullopt;
        return it->second;
    }
};

void put(std::string& out, unsigned byte) { out += static_cast<char>(byte); }

bool encode_gb(char32_t cp, bool gbk, std::string& out) {
    if (cp < 0x80) {
        put(out, cp);
        return true;
    }
    if (gbk && cp == 0x20AC) {
        put(out, 0x80);
        return true;
    }
    if (const auto pointer = find_pointer(gb18030_reverse(), cp)) {
        const unsigned trail = *pointer % 190;
        put(out, *pointer / 190 + 0x81);
        put(out, trail + (trail < 0x3F ? 0x40 : 0x41));
        return true;
    }
    if (gbk) return false;
    std::uint32_t pointer = gb18030_ranges_pointer(cp);
    // A code point that the table dropped (U+E5E5) has no four-byte form of its own.
    if (gb18030_ranges_code_point(pointer) != cp) return false;
    const unsigned b1 = pointer / (10 * 126 * 10);
    pointer %= 10 * 126 * 10;
    const unsigned b2 = pointer / (10 * 126);
    pointer %= 10 * 126;
    put(out, b1 + 0x81);
    put(out, b2 + 0x30);
    put(out, pointer / 10 + 0x81);
    put(out, pointer % 10 + 0x30);
    return true;
}

bool encode_big5(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        put(out, cp);
        return true;
    }
    const auto pointer = find_pointer(big5_reverse(), cp);
    if (!pointer) return false;
    const unsigned trail = *pointer % 157;
    put(out, *pointer / 157 + 0x81);
    put(out, trail + (trail < 0x3F ? 0x40 : 0x62));
    return true;
}

// The JIS encoders write only forms that decode to the same character: the standard's lossy
// replacements (yen sign as backslash, overline as tilde, minus sign as fullwidth hyphen-minus)
// are refused rather than silently changing the text.
bool encode_euc_jp(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        put(out, cp);
        return true;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        put(out, 0x8E);
        put(out, cp - 0xFF61 + 0xA1);
        return true;
    }
    const auto pointer = find_pointer(jis0208_reverse(), cp);
    if (!pointer || *pointer >= 94 * 94) return false;
    put(out, *pointer / 94 + 0xA1);
    put(out, *pointer % 94 + 0xA1);
    return true;
}

bool encode_shift_jis(char32_t cp, std::string& out) {
    if (cp <= 0x80) {
        put(out, cp);
        return true;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        put(out, cp - 0xFF61 + 0xA1);
        return true;
    }
    std::optional<std::uint32_t> pointer;
    // User-defined characters have the exact inverse of their decoding.
    if (cp >= 0xE000 && cp <= 0xE000 + (10715 - 8836))
        pointer = cp - 0xE000 + 8836;
    else
        pointer = find_pointer(shift_jis_reverse(), cp);
    if (!pointer) return false;
    const unsigned lead = *pointer / 188;
    const unsigned trail = *pointer % 188;
    put(out, lead + (lead < 0x1F ? 0x81 : 0xC1));
    put(out, trail + (trail < 0x3F ? 0x40 : 0x41));
    return true;
}

bool encode_euc_kr(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        put(out, cp);
        return true;
    }
    const auto pointer = find_pointer(euc_kr_reverse(), cp);
    if (!pointer) return false;
    put(out, *pointer / 190 + 0x81);
    put(out, *pointer % 190 + 0x41);
    return true;
}

// ISO-2022-JP keeps a shift state across characters and always ends back in ASCII.
class Iso2022JpEncoder {
public:
    explicit Iso2022JpEncoder(std::uint8_t& state) : state_(state) {}

    bool encode(char32_t cp, std::string& out) {
        if (cp == 0x0E || cp == 0x0F || cp == 0x1B) return false;
        if (cp < 0x80) {
            if (state() == State::roman && cp != 0x5C && cp != 0x7E) {
                put(out, cp);
                return true;
            }
            switch_to(State::ascii, out);
            put(out, cp);
            return true;
        }
        if (cp == 0xA5 || cp == 0x203E) {
            switch_to(State::roman, out);
            put(out, cp == 0xA5 ? 0x5C : 0x7E);
            return true;
        }
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            switch_to(State::katakana, out);
            put(out, cp - 0xFF61 + 0x21);
            return true;
        }
        const auto pointer = find_pointer(jis0208_reverse(), cp);
        if (!pointer || *pointer >= 94 * 94) return false;
        switch_to(State::jis0208, out);
        put(out, *pointer / 94 + 0x21);
        put(out, *pointer % 94 + 0x21);
        return true;
    }

    void finish(std::string& out) { switch_to(State::ascii, out); }

private:
    enum class State : std::uint8_t { ascii = 0, roman, katakana, jis0208 };

    State state() const { return static_cast<State>(state_); }

    void switch_to(State state, std::string& out) {
        if (this->state() == state) return;
        state_ = static_cast<std::uint8_t>(state);
        switch (state) {
            case State::ascii:
                out += "\x1B(B";
                break;
            case State::roman:
                out += "\x1B(J";
                break;
            case State::katakana:
                out += "\x1B(I";
                break;
            case State::jis0208:
                out += "\x1B$B";
                break;
        }
    }

    std::uint8_t& state_;
};

bool decode_utf16_into(std::string_view bytes, Endianness order, std::string& out) {
    if (bytes.size() % 2 != 0) return false;
    const auto unit_at = [&](std::size_t i) -> char32_t {
        const unsigned a = u8(bytes[i]);
        const unsigned b = u8(bytes[i + 1]);
        return order == Endianness::little ? (a | (b << 8)) : ((a << 8) | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char32_t unit = unit_at(i);
        if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return false;
            const char32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            append_utf8(out, unit);
        }
    }
    return true;
}

void put_utf16(std::string& out, char32_t unit, Endianness order) {
    if (order == Endianness::little) {
        put(out, unit & 0xFF);
        put(out, unit >> 8);
    } else {
        put(out, unit >> 8);
        put(out, unit & 0xFF);
    }
}

}  // namespace

std::expected<std::string, DocumentError> decode_utf16(std::string_view bytes, Endianness order) {
    std::string out;
    out.reserve(bytes.size());
    if (!decode_utf16_into(bytes, order, out)) return std::unexpected(DocumentError::invalid_utf16());
    return out;
}

std::expected<std::string, DocumentError> decode_with_encoding(std::string_view bytes, TextEncoding encoding) {
    const std::string_view bom = byte_order_mark(encoding);
    if (!bom.empty() && bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    const Codec codec = codec_of(encoding);
    switch (codec.family) {
        case Family::utf8:
            if (!is_valid_utf8(bytes)) return std::unexpected(DocumentError::invalid_bytes(encoding));
            return std::string(bytes);
        case Family::utf16_le:
            return decode_utf16(bytes, Endianness::little);
        case Family::utf16_be:
            return decode_utf16(bytes, Endianness::big);
        default:
            break;
    }
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    bool ok = false;
    switch (codec.family) {
        case Family::latin1:
            ok = decode_latin1(bytes, out);
            break;
        case Family::single_byte:
            ok = decode_single_byte(bytes, codec.table, out);
            break;
        case Family::gbk:
        case Family::gb18030:
            ok = decode_gb18030(bytes, out);
            break;
        case Family::big5:
            ok = decode_big5(bytes, out);
            break;
        case Family::euc_jp:
            ok = decode_euc_jp(bytes, out);
            break;
        case Family::iso2022_jp:
            ok = decode_iso2022_jp(bytes, out);
            break;
        case Family::shift_jis:
            ok = decode_shift_jis(bytes, out);
            break;
        case Family::euc_kr:
            ok = decode_euc_kr(bytes, out);
            break;
        default:
            break;
    }
    if (!ok) return std::unexpected(DocumentError::invalid_bytes(encoding));
    return out;
}

std::expected<void, DocumentError> EncodingStream::encode(std::string_view text, std::string& out) {
    const TextEncoding encoding = encoding_;
    const Codec codec = codec_of(encoding);
    if (codec.family == Family::utf8) {
        if (!is_valid_utf8(text)) return std::unexpected(DocumentError::unrepresentable(encoding));
        out.append(text);
        return {};
    }
    std::optional<SingleByteReverse> single_byte;
    if (codec.family == Family::single_byte) single_byte.emplace(codec.table);
    Iso2022JpEncoder iso2022(shift_state_);

    out.reserve(out.size() +
                (codec.family == Family::utf16_le || codec.family == Family::utf16_be ? text.size() * 2 : text.size()));
    // ASCII runs are written as they are by every encoding without a shift state.
    const bool ascii_passes =
        codec.family != Family::utf16_le && codec.family != Family::utf16_be && codec.family != Family::iso2022_jp;
    for (std::size_t i = 0; i < text.size();) {
        if (ascii_passes && static_cast<unsigned char>(text[i]) < 0x80) {
            std::size_t end = i + 1;
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (!ascii_passes && codec.family != Family::iso2022_jp && static_cast<unsigned char>(text[i]) < 0x80) {
            const char zero = '\0';
            if (codec.family == Family::utf16_le) {
                out.push_back(text[i]);
                out.push_back(zero);
            } else {
                out.push_back(zero);
                out.push_back(text[i]);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence_length(text, i);
        if (n == 0) return std::unexpected(DocumentError::unrepresentable(encoding));
        const char32_t cp = utf8_scalar_at(text, i, n);
        i += n;
        bool ok = true;
        switch (codec.family) {
            case Family::utf16_le:
            case Family::utf16_be: {
                const Endianness order = codec.family == Family::utf16_le ? Endianness::little : Endianness::big;
                if (cp >= 0x10000) {
                    put_utf16(out, 0xD800 + ((cp - 0x10000) >> 10), order);
                    put_utf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), order);
                } else {
                    put_utf16(out, cp, order);
                }
                break;
            }
            case Family::latin1:
                ok = cp <= 0xFF;
                if (ok) put(out, cp);
                break;
            case Family::single_byte:
                if (cp < 0x80) {
                    put(out, cp);
                } else if (const auto byte = single_byte->find(cp)) {
                    put(out, *byte);
                } else {
                    ok = false;
                }
                break;
            case Family::gbk:
            case Family::gb18030:
                ok = encode_gb(cp, codec.family == Family::gbk, out);
                break;
            case Family::big5:
                ok = encode_big5(cp, out);
                break;
            case Family::euc_jp:
                ok = encode_euc_jp(cp, out);
                break;
            case Family::iso2022_jp:
                ok = iso2022.encode(cp, out);
                break;
            case Family::shift_jis:
                ok = encode_shift_jis(cp, out);
                break;
            case Family::euc_kr:
                ok = encode_euc_kr(cp, out);
                break;
            case Family::utf8:
                break;
        }
        if (!ok) return std::unexpected(DocumentError::unrepresentable(encoding));
    }
    return {};
}

void EncodingStream::finish(std::string& out) {
    if (codec_of(encoding_).family == Family::iso2022_jp) Iso2022JpEncoder(shift_state_).finish(out);
}

std::expected<std::string, DocumentError> encode_with_encoding(std::string_view text, TextEncoding encoding) {
    std::string out;
    EncodingStream stream(encoding);
    if (auto encoded = stream.encode(text, out); !encoded) return std::unexpected(encoded.error());
    stream.finish(out);
    return out;
}

}  // namespace quillmark
