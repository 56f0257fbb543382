/*
 * Maps multi-byte characters to linear table positions, called pointers, and back. A decoder walks
 * its input once, keeps the bytes of an unfinished character in local variables, computes the
 * pointer when the last byte arrives and reads the code point from a table. It ends by checking
 * that no character was left half read. An encoder searches a code-point-sorted reverse index,
 * built from the same table on first use, and splits the pointer into bytes by division and
 * remainder. The offsets and divisors on the two sides are inverses, so a change to one needs the
 * matching change to the other.
 */
#include "text/cjk_codecs.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "text/encoding_tables.hpp"
#include "text/utf8_appender.hpp"

namespace quillmark::cjk_codecs {

namespace {

namespace tables = encoding_tables;

// Goes through unsigned char because plain char may be signed: byte 0x81 would otherwise widen to
// 0xFFFFFF81 and fail every range test.
constexpr unsigned char u8(char c) { return static_cast<unsigned char>(c); }

bool in(unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; }

void put(std::string& out, unsigned byte) { out += static_cast<char>(byte); }

// Code point → pointer, sorted by code point; one pointer per code point.
using ReverseIndex = std::vector<std::pair<char32_t, std::uint32_t>>;

// Inverts a table whose position is the pointer and whose value is the code point. Zero entries
// mean no character and are dropped, as are excluded pointers and those below `first_pointer`. The
// scan still numbers from the start of the table, so a pointer keeps its meaning when the front is
// skipped.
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
    // Collapses each run i..j of one code point to a single entry. If pointers 5 and 9 hold the
    // same character, the result keeps 5, or 9 when `prefer_last` accepts that character.
    for (std::size_t i = 0; i < reverse.size();) {
        std::size_t j = i;
        while (j + 1 < reverse.size() && reverse[j + 1].first == reverse[i].first) ++j;
        unique.push_back(prefer_last(reverse[i].first) ? reverse[j] : reverse[i]);
        i = j + 1;
    }
    return unique;
}

// Binary search, which relies on `build_reverse` having sorted by code point. A character the
// index lacks gives nullopt, which callers must tell apart from the valid pointer 0.
std::optional<std::uint32_t> find_pointer(const ReverseIndex& reverse, char32_t cp) {
    const auto it = std::lower_bound(reverse.begin(), reverse.end(), cp,
                                     [](const auto& entry, char32_t value) { return entry.first < value; });
    if (it == reverse.end() || it->first != cp) return std::nullopt;
    return it->second;
}

constexpr auto no_exclusion = [](std::uint32_t) { return false; };
// Passed as `prefer_last`: false for every character means the lowest pointer is kept.
constexpr auto first_always = [](char32_t) { return false; };

const ReverseIndex& jis0208_reverse() {
    // A function-local static is built on the first call, and the language makes other threads
    // wait until it is complete.
    static const ReverseIndex reverse =
        build_reverse(std::span<const char16_t>(tables::k_jis0208), 0, no_exclusion, first_always);
    return reverse;
}

// Shift_JIS leaves out the NEC-selected duplicates so that the first form of a character wins.
const ReverseIndex& shift_jis_reverse() {
    // With 188 trails to a lead, 8272 is 44 * 188 and 8835 is 47 * 188 - 1, so the excluded range
    // is exactly the lead bytes ED and EE. Only encoding skips them; `decode_shift_jis` still
    // reads them.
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
    // The first pointer is 32 * 157 = 5024, the cell for lead A1 and trail 40. `decode_big5`
    // accepts the lower leads, so such a character decodes but may have no way back.
    static const ReverseIndex reverse =
        build_reverse(std::span<const char32_t>(tables::k_big5), (0xA1 - 0x81) * 157, no_exclusion, [](char32_t cp) {
            return cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
        });
    return reverse;
}

// ---- gb18030 four-byte ranges

constexpr std::size_t range_count = std::size(tables::k_gb18030_ranges) / 2;

// Converts a four-byte pointer to its code point. Pointers from 189000 map straight onto U+10000
// and up, and the upper limit 1237575 is 189000 + 0xFFFFF, which is U+10FFFF. Below that, the gap
// after 39419 has no characters.
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
    // A single exception to the range arithmetic. `gb18030_ranges_pointer` carries the same pair,
    // and both must agree for the character to survive a round trip.
    if (pointer == 7457) return 0xE7C7;
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    // Finds the last range that starts at or before the pointer, then adds the distance into it.
    // Stopping at the first larger start needs the ranges in ascending order.
    std::size_t found = 0;
    for (std::size_t i = 0; i < range_count; ++i) {
        if (tables::k_gb18030_ranges[2 * i] <= pointer)
            found = i;
        else
            break;
    }
    return tables::k_gb18030_ranges[2 * found + 1] + pointer - tables::k_gb18030_ranges[2 * found];
}

// The inverse arithmetic, searching the code point column instead. It returns a number even for a
// code point that no range really covers, so the caller has to convert the result back and compare
// before using it.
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

}  // namespace

// ---- decoders

bool decode_gb18030(std::string_view bytes, std::string& text) {
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    // Zero means "not read yet". This works as a marker because the accepted values start at 0x81,
    // 0x30 and 0x81, and testing `third` before `second` before `first` picks the furthest stage
    // reached.
    unsigned first = 0, second = 0, third = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (third != 0) {
            if (!in(b, 0x30, 0x39)) return false;
            // Mixed-radix number with 126 leads, 10 digits, 126 bytes and 10 digits. For 90 30 81
            // 30 it is 15 * 10 * 126 * 10 = 189000, which is U+10000.
            const std::uint32_t pointer = (((first - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + b - 0x30;
            const auto cp = gb18030_ranges_code_point(pointer);
            if (!cp) return false;
            append_utf8(out, *cp);
            first = second = third = 0;
        } else if (second != 0) {
            if (!in(b, 0x81, 0xFE)) return false;
            third = b;
        } else if (first != 0) {
            // A digit in second place announces the four-byte form; two-byte trails start at 0x40,
            // so the two cannot be confused. `first` stays set for the pointer computed later.
            if (in(b, 0x30, 0x39)) {
                second = b;
                continue;
            }
            const unsigned lead = first;
            first = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0x80, 0xFE)) return false;
            // Trail 7F is unused, so trails after it move down by one: 7E gives cell 62 and 80
            // gives cell 63, for 190 cells in a row.
            const unsigned offset = b < 0x7F ? 0x40 : 0x41;
            const char16_t cp = tables::k_gb18030[(lead - 0x81) * 190 + b - offset];
            if (cp == 0) return false;
            append_utf8(out, cp);
        } else if (b < 0x80) {
            out += c;
        } else if (b == 0x80) {
            // The single-byte euro sign is read here whatever the label was; `encode_gb` writes it
            // only when `gbk` is set.
            append_utf8(out, 0x20AC);
        } else if (b == 0xFF) {
            return false;
        } else {
            first = b;
        }
    }
    // Input that stops inside a two-byte or four-byte character is refused.
    return first == 0 && second == 0 && third == 0;
}

bool decode_big5(std::string_view bytes, std::string& text) {
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0xA1, 0xFE)) return false;
            // Trails 40 to 7E fill cells 0 to 62 and trails A1 to FE continue at 63, which makes
            // 157 cells for each lead.
            const unsigned offset = b < 0x7F ? 0x40 : 0x62;
            const std::uint32_t pointer = (l - 0x81) * 157 + b - offset;
            // Four pointers stand for a letter with a combining mark.
            switch (pointer) {
                // These come before the lookup because a table entry holds one code point and they
                // need two. Bytes 88 62 give 7 * 157 + 34 = 1133. The `continue` goes on to the
                // next input byte, past the lookup below.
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

bool decode_euc_jp(std::string_view bytes, std::string& text) {
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    unsigned lead = 0;
    // Remembers that the pair being read began with 8F and belongs to the JIS X 0212 table. It
    // must be cleared after the pair, or the next ordinary pair would use the wrong table.
    bool jis0212 = false;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        // Half-width katakana: 8E followed by B1 gives U+FF71. The two prefix cases must be tested
        // ahead of the general pair below, which refuses 8E and 8F as leads.
        if (lead == 0x8E && in(b, 0xA1, 0xDF)) {
            lead = 0;
            append_utf8(out, 0xFF61 - 0xA1 + b);
        } else if (lead == 0x8F && in(b, 0xA1, 0xFE)) {
            jis0212 = true;
            // The prefix is replaced by the real lead byte, so a three-byte character finishes
            // through the same code as a two-byte one.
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

bool decode_iso2022_jp(std::string_view bytes, std::string& text) {
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    // The first four states are character sets waiting for a character; the others stand inside a
    // double-byte character or an escape sequence.
    enum class State : std::uint8_t { ascii, roman, katakana, lead_byte, trail_byte, escape_start, escape };
    State state = State::ascii;
    State output_state = State::ascii;
    unsigned lead = 0;
    // Set by a completed escape and cleared by the next character, so a second escape directly
    // after the first is caught.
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
                    // The Roman set differs from ASCII in two places: 5C is the yen sign and 7E
                    // the overline.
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
                // Between characters `lead` is free, so it holds the escape's second byte until
                // the third one selects the set.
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
    // Only a half-read character or escape is an error here. Text that ends while still shifted to
    // another set is accepted.
    return state != State::trail_byte && state != State::escape_start && state != State::escape;
}

namespace {

// The UTF-8 form of every JIS X 0208 pointer, made once: a double-byte character then costs one
// four-byte store instead of an encoding step. Length 0 marks a pointer without a character.
struct Utf8Form {
    std::array<char, 4> bytes{};  // the last byte is spare room for the four-byte store
    std::uint8_t length = 0;
};

const std::vector<Utf8Form>& jis0208_forms() {
    static const std::vector<Utf8Form> forms = [] {
        // One entry for each table pointer, in the same order, so the pointer serves as the index.
        // A 16-bit code point takes at most three UTF-8 bytes, which leaves the fourth free.
        std::vector<Utf8Form> made(std::size(tables::k_jis0208));
        for (std::size_t pointer = 0; pointer < made.size(); ++pointer) {
            const char16_t cp = tables::k_jis0208[pointer];
            if (cp == 0) continue;
            std::string form;
            append_utf8(form, cp);
            std::copy(form.begin(), form.end(), made[pointer].bytes.begin());
            made[pointer].length = static_cast<std::uint8_t>(form.size());
        }
        return made;
    }();
    return forms;
}

}  // namespace

bool decode_shift_jis(std::string_view bytes, std::string& text) {
    const std::vector<Utf8Form>& forms = jis0208_forms();
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(b, 0x40, 0x7E) && !in(b, 0x80, 0xFC)) return false;
            const unsigned offset = b < 0x7F ? 0x40 : 0x41;
            // Leads 81 to 9F are rows 0 to 30 and leads E0 to FC continue at row 31, closing the
            // gap that single-byte katakana occupies. Bytes 82 A0 give 1 * 188 + 95 = 283.
            const unsigned lead_offset = l < 0xA0 ? 0x81 : 0xC1;
            const std::uint32_t pointer = (l - lead_offset) * 188 + b - offset;
            // User-defined characters are computed, so this comes before the table test that could
            // refuse them. Leads F0 to F9 span 1880 pointers, U+E000 to U+E757.
            if (pointer >= 8836 && pointer <= 10715) {
                append_utf8(out, 0xE000 - 8836 + pointer);
                continue;
            }
            // The bound is needed because FC FC, the largest accepted pair, reaches pointer 11279.
            if (pointer >= forms.size() || forms[pointer].length == 0) return false;
            out.put_form(forms[pointer].bytes.data(), forms[pointer].length);
        } else if (b < 0x80) {
            out += c;
        } else if (b == 0x80) {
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

bool decode_euc_kr(std::string_view bytes, std::string& text) {
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
    unsigned lead = 0;
    for (const char c : bytes) {
        const unsigned b = u8(c);
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            // The trail range has no gap, so one offset serves all 190 cells; a pair without a
            // character shows up as a zero in the table.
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

// ---- encoders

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
        // Cells below 63 come before the skipped byte 7F and the rest after it, undoing the
        // decoder's two offsets.
        put(out, trail + (trail < 0x3F ? 0x40 : 0x41));
        return true;
    }
    if (gbk) return false;
    std::uint32_t pointer = gb18030_ranges_pointer(cp);
    // A code point that the table dropped (U+E5E5) has no four-byte form of its own.
    if (gb18030_ranges_code_point(pointer) != cp) return false;
    // Peels off the digits of the decoder's mixed-radix number. U+10FFFF has pointer 1237575,
    // which splits into 98, 2, 25 and 5 and is written E3 32 9A 35.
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
    // The table shared with Shift_JIS can run past the 94 by 94 grid, where two bytes from A1 to
    // FE cannot reach. Without this limit the lead byte would leave its range. Pointer 283 is row
    // 3, cell 1, written A4 A2.
    if (!pointer || *pointer >= 94 * 94) return false;
    put(out, *pointer / 94 + 0xA1);
    put(out, *pointer % 94 + 0xA1);
    return true;
}

bool encode_shift_jis(char32_t cp, std::string& out) {
    // Includes 0x80, unlike the other encoders, because `decode_shift_jis` reads that byte as
    // U+0080.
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
    // The first 31 rows use leads 81 to 9F, and later rows jump to E0 and up.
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

// Each path settles that the character can be written before it calls `switch_to`, so a refused
// character adds no bytes and leaves the shift state as it was.
bool Iso2022JpEncoder::encode(char32_t cp, std::string& out) {
    if (cp == 0x0E || cp == 0x0F || cp == 0x1B) return false;
    if (cp < 0x80) {
        // Roman and ASCII agree on everything but 5C and 7E, so other characters stay in Roman
        // without an escape.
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

// Belongs after the last slice only. If it writes an escape and a non-ASCII character follows, two
// escapes stand side by side, which `decode_iso2022_jp` refuses.
void Iso2022JpEncoder::finish(std::string& out) { switch_to(State::ascii, out); }

void Iso2022JpEncoder::switch_to(State state, std::string& out) {
    // Writing nothing for an unchanged set keeps runs of one set free of repeated escapes.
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

}  // namespace quillmark::cjk_codecs
