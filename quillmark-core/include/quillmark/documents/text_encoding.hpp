// Encodings of files on disk and line endings. The numeric value of each enumeration is its
// serialised index and never changes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmark {

// Values run from 0 to 54 without a gap, so one can index a table of `text_encoding_count` rows. A
// new encoding takes the next free value at the end, because renumbering would make stored indices
// select a different encoding.
enum class TextEncoding : std::uint8_t {
    utf8 = 0,
    utf8_bom = 1,
    utf16_le = 2,
    utf16_be = 3,
    // Unlike `utf16_le` and `utf16_be`, decoding the two bomless forms does not drop a leading
    // byte-order mark.
    utf16_le_bomless = 4,
    utf16_be_bomless = 5,
    windows1252 = 6,
    iso8859_6 = 7,
    oem720 = 8,
    windows1256 = 9,
    iso8859_4 = 10,
    iso8859_13 = 11,
    oem775 = 12,
    windows1257 = 13,
    iso8859_14 = 14,
    iso8859_5 = 15,
    koi8_r = 16,
    koi8_u = 17,
    mac_cyrillic = 18,
    oem855 = 19,
    oem866 = 20,
    windows1251 = 21,
    oem852 = 22,
    windows1250 = 23,
    big5 = 24,
    gb2312 = 25,
    gb18030 = 26,
    iso8859_2 = 27,
    iso8859_7 = 28,
    oem737 = 29,
    oem869 = 30,
    windows1253 = 31,
    iso8859_8 = 32,
    oem862 = 33,
    windows1255 = 34,
    euc_jp = 35,
    iso2022_jp = 36,
    shift_jis = 37,
    windows949 = 38,
    euc_kr = 39,
    oem861 = 40,
    oem865 = 41,
    tis620 = 42,
    iso8859_3 = 43,
    iso8859_9 = 44,
    oem857 = 45,
    windows1254 = 46,
    iso8859_1 = 47,
    iso8859_15 = 48,
    oem850 = 49,
    oem858 = 50,
    oem860 = 51,
    oem863 = 52,
    oem437 = 53,
    windows1258 = 54,
};

// The highest value plus one (54 + 1), kept in step by hand when an encoding is added.
inline constexpr std::size_t text_encoding_count = 55;

// A document's rope holds LF breaks only, so the file's own form survives only in this value.
enum class LineEnding : std::uint8_t { lf = 0, cr_lf = 1, cr = 2 };

}  // namespace quillmark
