/*
 * Converts bytes in Unicode and legacy encodings to UTF-8 text and back. Both directions look up
 * the encoding's row in codecs, whose family picks the algorithm and whose table, for single-byte
 * code pages, supplies the characters. Decoding drops a leading byte order mark, handles UTF-8 and
 * UTF-16 itself and sends the other families through family_decoders. Encoding walks the text one
 * character or ASCII run at a time, and EncodingStream keeps the shift state between calls, so
 * finish has to follow the last encode. Conversion is strict both ways: input that cannot be
 * converted ends it with an error, and no replacement character is put in.
 */
#include "quillmark/text/text_codecs.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/base/utf8.hpp"
#include "text/cjk_codecs.hpp"
#include "text/encoding_tables.hpp"
#include "text/utf8_appender.hpp"

namespace quillmark {

namespace {

namespace tables = encoding_tables;

// The values index family_decoders, so a family added or moved here needs the same change there.
// euc_kr has to stay last, because the size check of that array counts up to it.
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

// Encodings may share a family, and even a table: iso8859_9 and windows1254 have identical rows
// apart from the encoding itself. The table stays null for families other than single_byte.
struct Codec {
    TextEncoding encoding;
    Family family;
    const char16_t* table = nullptr;  // upper half of a single-byte code page
};

using E = TextEncoding;

// One row per encoding, in the order of their values.
constexpr std::array<Codec, text_encoding_count> codecs = {{
    {E::utf8, Family::utf8},
    {E::utf8_bom, Family::utf8},
    {E::utf16_le, Family::utf16_le},
    {E::utf16_be, Family::utf16_be},
    {E::utf16_le_bomless, Family::utf16_le},
    {E::utf16_be_bomless, Family::utf16_be},
    {E::windows1252, Family::single_byte, tables::k_windows_1252},
    {E::iso8859_6, Family::single_byte, tables::k_iso8859_6},
    {E::oem720, Family::single_byte, tables::k_oem720},
    {E::windows1256, Family::single_byte, tables::k_windows_1256},
    {E::iso8859_4, Family::single_byte, tables::k_iso8859_4},
    {E::iso8859_13, Family::single_byte, tables::k_iso8859_13},
    {E::oem775, Family::single_byte, tables::k_oem775},
    {E::windows1257, Family::single_byte, tables::k_windows_1257},
    {E::iso8859_14, Family::single_byte, tables::k_iso8859_14},
    {E::iso8859_5, Family::single_byte, tables::k_iso8859_5},
    {E::koi8_r, Family::single_byte, tables::k_koi8_r},
    {E::koi8_u, Family::single_byte, tables::k_koi8_u},
    {E::mac_cyrillic, Family::single_byte, tables::k_x_mac_cyrillic},
    {E::oem855, Family::single_byte, tables::k_oem855},
    {E::oem866, Family::single_byte, tables::k_oem866},
    {E::windows1251, Family::single_byte, tables::k_windows_1251},
    {E::oem852, Family::single_byte, tables::k_oem852},
    {E::windows1250, Family::single_byte, tables::k_windows_1250},
    {E::big5, Family::big5},
    {E::gb2312, Family::gbk},
    {E::gb18030, Family::gb18030},
    {E::iso8859_2, Family::single_byte, tables::k_iso8859_2},
    {E::iso8859_7, Family::single_byte, tables::k_iso8859_7},
    {E::oem737, Family::single_byte, tables::k_oem737},
    {E::oem869, Family::single_byte, tables::k_oem869},
    {E::windows1253, Family::single_byte, tables::k_windows_1253},
    {E::iso8859_8, Family::single_byte, tables::k_iso8859_8},
    {E::oem862, Family::single_byte, tables::k_oem862},
    {E::windows1255, Family::single_byte, tables::k_windows_1255},
    {E::euc_jp, Family::euc_jp},
    {E::iso2022_jp, Family::iso2022_jp},
    {E::shift_jis, Family::shift_jis},
    {E::windows949, Family::euc_kr},
    {E::euc_kr, Family::euc_kr},
    {E::oem861, Family::single_byte, tables::k_oem861},
    {E::oem865, Family::single_byte, tables::k_oem865},
    {E::tis620, Family::single_byte, tables::k_windows_874},
    {E::iso8859_3, Family::single_byte, tables::k_iso8859_3},
    {E::iso8859_9, Family::single_byte, tables::k_windows_1254},
    {E::oem857, Family::single_byte, tables::k_oem857},
    {E::windows1254, Family::single_byte, tables::k_windows_1254},
    {E::iso8859_1, Family::latin1},
    {E::iso8859_15, Family::single_byte, tables::k_iso8859_15},
    {E::oem850, Family::single_byte, tables::k_oem850},
    {E::oem858, Family::single_byte, tables::k_oem858},
    {E::oem860, Family::single_byte, tables::k_oem860},
    {E::oem863, Family::single_byte, tables::k_oem863},
    {E::oem437, Family::single_byte, tables::k_oem437},
    {E::windows1258, Family::single_byte, tables::k_windows_1258},
}};

// codec_of indexes the array by the encoding's value, so a row out of place would silently select
// another codec. A forgotten row is caught as well: the array's tail would be value-initialised,
// and its encoding 0 would not match its index.
constexpr bool rows_in_value_order() {
    for (std::size_t i = 0; i < codecs.size(); ++i)
        if (static_cast<std::size_t>(codecs[i].encoding) != i) return false;
    return true;
}
static_assert(rows_in_value_order());

// A value outside the enumeration reads as UTF-8, the program's own form.
const Codec& codec_of(TextEncoding encoding) {
    const auto index = static_cast<std::size_t>(encoding);
    return index < codecs.size() ? codecs[index] : codecs.front();
}

// Plain char may be signed, in which case bytes from 80 up would turn negative and spoil the
// shifts and comparisons made on them.
constexpr unsigned char u8(char c) { return static_cast<unsigned char>(c); }

// ---- decoders: each returns false at the first byte sequence without a character

// The UTF-8 form of every byte of a single-byte code page, ready to be stored four bytes at a
// time: `length` 0 marks a byte without a character.
struct Utf8ByteTable {
    // The bytes past a form's length stay zero; they may be copied along with it but are not
    // counted.
    std::array<std::array<char, 4>, 256> form{};
    std::array<std::uint8_t, 256> length{};
};

// `upper` gives bytes 80 to FF (none: they are U+0080 to U+00FF); bytes below 80 are ASCII.
Utf8ByteTable utf8_byte_table(const char16_t* upper) {
    Utf8ByteTable table;
    for (unsigned b = 0; b < 256; ++b) {
        // Without an upper table, byte E9 is U+00E9, stored as C3 A9 with length 2.
        const char32_t cp = b < 0x80 || upper == nullptr ? b : upper[b - 0x80];
        // The zero test is limited to the upper half because byte 00 is a real character, U+0000,
        // and needs its length of 1.
        if (b >= 0x80 && cp == 0) continue;
        std::string form;
        append_utf8(form, cp);
        std::memcpy(table.form[b].data(), form.data(), form.size());
        table.length[b] = static_cast<std::uint8_t>(form.size());
    }
    return table;
}

// Two passes over the bytes, none over the text: the exact length (and whether every byte has a
// character), then the forms written straight into the text, four bytes a store.
bool decode_through_table(std::string_view bytes, const Utf8ByteTable& table, std::string& out) {
    const auto* const in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t length = 0;
    // Starting from 1, the minimum drops to 0 as soon as one byte has no character, so the loop
    // needs no early exit. Empty input keeps the 1 and succeeds with nothing appended.
    std::uint8_t shortest = 1;
    for (std::size_t i = 0; i < n; ++i) {
        length += table.length[in[i]];
        shortest = std::min(shortest, table.length[in[i]]);
    }
    // Nothing has been written yet, so a failure leaves out as it was.
    if (shortest == 0) return false;
    const std::size_t held = out.size();
    // Three bytes of slack take the last four-byte store.
    resize_unwritten(out, held + length + 3);
    // Taken after the resize, which may have moved the string's storage. Text already held in out
    // is kept and the new text follows it.
    char* cursor = out.data() + held;
    std::size_t i = 0;
    // Eight ASCII bytes at a time are their own UTF-8.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, in + i, 8);
        // The mask picks the top bit of each of the eight bytes. A zero result means that all are
        // below 80, whatever the byte order of the machine.
        if ((word & 0x8080808080808080ULL) == 0) {
            std::memcpy(cursor, in + i, 8);
            cursor += 8;
            continue;
        }
        for (std::size_t k = i; k < i + 8; ++k) {
            // Four bytes are stored whatever the length, but the cursor moves only by the length.
            // After a two-byte form, the next store overwrites the two spare bytes.
            std::memcpy(cursor, table.form[in[k]].data(), 4);
            cursor += table.length[in[k]];
        }
    }
    // At most seven bytes are left for this loop.
    for (; i < n; ++i) {
        std::memcpy(cursor, table.form[in[i]].data(), 4);
        cursor += table.length[in[i]];
    }
    // Cuts off the slack, along with any spare bytes of the last store.
    out.resize(held + length);
    return true;
}

bool decode_single_byte(std::string_view bytes, const char16_t* table, std::string& out) {
    return decode_through_table(bytes, utf8_byte_table(table), out);
}

// The unnamed table parameter is there only to match the Decoder signature. A null upper table
// makes each byte its own code point.
bool decode_latin1(std::string_view bytes, const char16_t*, std::string& out) {
    return decode_through_table(bytes, utf8_byte_table(nullptr), out);
}

// The decoder of each family, in the order of the families; UTF-8 and UTF-16 are read before these
// (they fail with errors of their own).
using Decoder = bool (*)(std::string_view bytes, const char16_t* table, std::string& out);
// Wraps a decoder that needs no table in a function of the Decoder type. The wrapped function is a
// template argument, so each use gives a plain function pointer that fits the array.
template <bool (*decode)(std::string_view, std::string&)>
bool without_table(std::string_view bytes, const char16_t*, std::string& out) {
    return decode(bytes, out);
}
// gbk and gb18030 share one decoder; the two are told apart only when encoding, by the flag given
// to encode_gb. The null entries belong to the families that decode_with_encoding returns from
// before it gets here.
constexpr Decoder family_decoders[] = {
    nullptr,
    nullptr,
    nullptr,
    decode_latin1,
    decode_single_byte,
    without_table<cjk_codecs::decode_gb18030>,
    without_table<cjk_codecs::decode_gb18030>,
    without_table<cjk_codecs::decode_big5>,
    without_table<cjk_codecs::decode_euc_jp>,
    without_table<cjk_codecs::decode_iso2022_jp>,
    without_table<cjk_codecs::decode_shift_jis>,
    without_table<cjk_codecs::decode_euc_kr>,
};
// This compares the count alone; the order of the entries has to be kept in step with Family by
// hand.
static_assert(std::size(family_decoders) == static_cast<std::size_t>(Family::euc_kr) + 1);

// ---- encoders: each writes the exact byte form of one character, or returns false

struct SingleByteReverse {
    // Only the first size entries are in use, sorted by character for the binary search in find.
    std::array<std::pair<char16_t, std::uint8_t>, 128> entries{};
    std::size_t size = 0;

    explicit SingleByteReverse(const char16_t* table) {
        for (unsigned i = 0; i < 128; ++i) {
            // Bytes without a character are left out; otherwise their zero entries would offer
            // themselves as encodings of U+0000.
            if (table[i] != 0) entries[size++] = {table[i], static_cast<std::uint8_t>(0x80 + i)};
        }
        // Equal characters keep their byte order in a stable sort, and lower_bound stops at the
        // first of them, so a character found at two bytes is encoded as the lower one.
        std::stable_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(size),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    std::optional<std::uint8_t> find(char32_t cp) const {
        const auto end = entries.begin() + static_cast<std::ptrdiff_t>(size);
        const auto it = std::lower_bound(entries.begin(), end, cp,
                                         [](const auto& entry, char32_t value) { return entry.first < value; });
        // The search compares full 32-bit values, so a character above U+FFFF is not shortened to
        // a false match: it sorts after every entry and ends here.
        if (it == end || it->first != cp) return std::nullopt;
        return it->second;
    }
};

void put(std::string& out, unsigned byte) { out += static_cast<char>(byte); }

// Accepts only whole, properly paired units: an odd byte count, a high surrogate without its low
// one, or a low surrogate by itself fails.
bool decode_utf16_into(std::string_view bytes, Endianness order, std::string& text) {
    if (bytes.size() % 2 != 0) return false;
    // Two bytes give at most three of UTF-8, four give four.
    Utf8Appender out(text, bytes.size() + bytes.size() / 2);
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
            // A high surrogate needs two more bytes after its own, at i + 2 and i + 3, before the
            // next unit may be read.
            if (i + 3 >= bytes.size()) return false;
            const char32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each surrogate carries ten bits: D83D and DE00 give 10000 + F400 + 200, which is
            // U+1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // Skips the low surrogate; the loop's own step covers the high one.
            i += 2;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        } else {
            append_utf8(out, unit);
        }
    }
    return true;
}

// Expects a single 16-bit unit, so the caller splits characters above U+FFFF into surrogates
// first.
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

// A byte order mark is not looked for here and would be decoded as the character U+FEFF;
// decode_with_encoding removes it beforehand.
std::expected<std::string, DocumentError> decode_utf16(std::string_view bytes, Endianness order) {
    std::string out;
    if (!decode_utf16_into(bytes, order, out)) return std::unexpected(DocumentError::invalid_utf16());
    return out;
}

// True when every byte stands for a character without regard to its neighbours, so that the input
// can be cut at any byte. An encoding value outside the enumeration counts as UTF-8 and gives
// false.
bool decodes_byte_by_byte(TextEncoding encoding) {
    const Family family = codec_of(encoding).family;
    return family == Family::latin1 || family == Family::single_byte;
}

std::expected<std::string, DocumentError> decode_with_encoding(std::string_view bytes, TextEncoding encoding) {
    const std::string_view bom = byte_order_mark(encoding);
    // The mark is optional: input without it is decoded from its first byte, even for an encoding
    // that names one.
    if (!bom.empty() && bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    const Codec& codec = codec_of(encoding);
    switch (codec.family) {
        case Family::utf8:
            // The bytes are already in the program's own form, so they are checked and copied
            // unchanged.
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
    // The output is local, so whatever a decoder wrote before failing is dropped with it.
    if (!family_decoders[static_cast<std::size_t>(codec.family)](bytes, codec.table, out))
        return std::unexpected(DocumentError::invalid_bytes(encoding));
    return out;
}

// Appends to out, and may be called repeatedly for successive pieces of a text. Each piece has to
// end on a whole UTF-8 character, since no partial sequence is carried over to the next call. On
// failure out may already hold the characters before the offending one, and the caller has to
// discard them.
std::expected<void, DocumentError> EncodingStream::encode(std::string_view text, std::string& out) {
    const TextEncoding encoding = encoding_;
    const Codec& codec = codec_of(encoding);
    if (codec.family == Family::utf8) {
        if (!is_valid_utf8(text)) return std::unexpected(DocumentError::unrepresentable(encoding));
        out.append(text);
        return {};
    }
    std::optional<SingleByteReverse> single_byte;
    // Built once per call rather than per character. The single_byte case below relies on it being
    // present.
    if (codec.family == Family::single_byte) single_byte.emplace(codec.table);
    cjk_codecs::Iso2022JpEncoder iso2022(shift_state_);

    // Twice the size is enough for UTF-16, where an ASCII byte grows to two bytes and longer
    // sequences grow less or shrink. For the other families the size is only an estimate, and the
    // string grows if needed.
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
        // Only the UTF-16 families meet this condition. An ASCII character becomes one unit with a
        // zero high byte: A is 41 00 in little endian and 00 41 in big endian. ISO-2022-JP sends
        // even ASCII through its encoder, because a shift may have to be written first.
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
                    // The reverse of the decoder's sum: U+1F600 less 10000 is F600, whose upper
                    // bits 3D give D83D and whose low ten bits 200 give DE00.
                    put_utf16(out, 0xD800 + ((cp - 0x10000) >> 10), order);
                    put_utf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), order);
                } else {
                    put_utf16(out, cp, order);
                }
                break;
            }
            case Family::latin1:
                ok = cp <= 0xFF;
                // The range test has to come first, as put keeps only the low byte: U+0141 would
                // otherwise be written as 41, the letter A.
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
                ok = cjk_codecs::encode_gb(cp, codec.family == Family::gbk, out);
                break;
            case Family::big5:
                ok = cjk_codecs::encode_big5(cp, out);
                break;
            case Family::euc_jp:
                ok = cjk_codecs::encode_euc_jp(cp, out);
                break;
            case Family::iso2022_jp:
                ok = iso2022.encode(cp, out);
                break;
            case Family::shift_jis:
                ok = cjk_codecs::encode_shift_jis(cp, out);
                break;
            case Family::euc_kr:
                ok = cjk_codecs::encode_euc_kr(cp, out);
                break;
            // UTF-8 text has returned before the loop; the case is listed so that the switch names
            // every family.
            case Family::utf8:
                break;
        }
        if (!ok) return std::unexpected(DocumentError::unrepresentable(encoding));
    }
    return {};
}

// Call this once, after the last encode, so that ISO-2022-JP output can be closed according to the
// shift state reached. The other families carry nothing from one call to the next and add nothing
// here.
void EncodingStream::finish(std::string& out) {
    if (codec_of(encoding_).family == Family::iso2022_jp) cjk_codecs::Iso2022JpEncoder(shift_state_).finish(out);
}

// Encodes a whole text in one go, running the stream through both of its steps. No byte order mark
// is put in front, although decode_with_encoding strips one, so a caller that wants the mark has
// to write it separately.
std::expected<std::string, DocumentError> encode_with_encoding(std::string_view text, TextEncoding encoding) {
    std::string out;
    EncodingStream stream(encoding);
    if (auto encoded = stream.encode(text, out); !encoded) return std::unexpected(encoded.error());
    stream.finish(out);
    return out;
}

}  // namespace quillmark
