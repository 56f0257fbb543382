/*
 * Checks the conversions between UTF-8 text and the supported byte encodings: their names and
 * numbers, the errors, and the bytes themselves. Nearly every check goes through
 * decode_with_encoding and encode_with_encoding, each giving either a string or a DocumentError.
 * Hand-written samples pin known characters, then sweeps driven by all_text_encodings() try bytes
 * and characters in bulk. is_multi_byte splits the legacy encodings between the byte sweep and the
 * character sweep, so a new encoding must be classified there. The last tests compare long inputs
 * with their pieces, and two encodings with iconv as an independent reference.
 */
#include "quillmark/text/text_codecs.hpp"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quillmark/base/utf8.hpp"

namespace quillmark {
namespace {

// Callers leave out surrogates first, because those have no UTF-8 form. U+00E9, for example, gives
// the two bytes C3 A9.
std::string utf8_of(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

TEST(TextEncodingNames, EveryEncodingHasUniqueNamesThatParseBack) {
    // The sets hold views rather than copies, so the names must outlive the loop. An insert whose
    // second member is false means that two encodings share a name.
    std::set<std::string_view> serialized, display;
    // The count is fixed on purpose of the check below: with 55 encodings the last index is 54 and
    // 55 is the first one refused. Adding an encoding changes both numbers.
    ASSERT_EQ(all_text_encodings().size(), 55u);
    for (const TextEncoding encoding : all_text_encodings()) {
        EXPECT_EQ(parse_text_encoding(encoding_serialized_name(encoding)), encoding);
        EXPECT_EQ(text_encoding_from_index(static_cast<std::uint8_t>(encoding)), encoding);
        EXPECT_TRUE(serialized.insert(encoding_serialized_name(encoding)).second);
        EXPECT_TRUE(display.insert(encoding_display_name(encoding)).second);
    }
    EXPECT_EQ(text_encoding_from_index(55), std::nullopt);
    // The value that stands for detection is not an encoding, so looking it up as an index must
    // give nothing.
    EXPECT_EQ(text_encoding_from_index(detect_encoding_value), std::nullopt);
    // Names are matched exactly: "utf8" is the serialised name, and the upper-case spelling is not
    // accepted in its place.
    EXPECT_EQ(parse_text_encoding("UTF8"), std::nullopt);
    EXPECT_EQ(encoding_display_name(TextEncoding::oem437), "OEM-US");
    EXPECT_EQ(encoding_display_name(TextEncoding::utf16_be_bomless), "UTF-16 BE (no BOM)");
    EXPECT_EQ(encoding_serialized_name(TextEncoding::windows1258), "windows1258");
}

// The whole table of encodings: index, serialised name and display name of every row.
TEST(TextEncodingNames, TheTableOfEncodingsRowByRow) {
    struct Row {
        // Serves both as the position in all_text_encodings() and as the numeric value of the
        // enumerator, which must agree.
        int index;
        const char* serialized;
        const char* display;
    };
    const Row rows[] = {
        {0, "utf8", "UTF-8"},
        {1, "utf8_bom", "UTF-8 BOM"},
        {2, "utf16_le", "UTF-16 LE"},
        {3, "utf16_be", "UTF-16 BE"},
        {4, "utf16_le_bomless", "UTF-16 LE (no BOM)"},
        {5, "utf16_be_bomless", "UTF-16 BE (no BOM)"},
        {6, "windows1252", "Windows-1252"},
        {7, "iso8859_6", "ISO 8859-6"},
        {8, "oem720", "OEM 720"},
        {9, "windows1256", "Windows-1256"},
        {10, "iso8859_4", "ISO 8859-4"},
        {11, "iso8859_13", "ISO 8859-13"},
        {12, "oem775", "OEM 775"},
        {13, "windows1257", "Windows-1257"},
        {14, "iso8859_14", "ISO 8859-14"},
        {15, "iso8859_5", "ISO 8859-5"},
        {16, "koi8_r", "KOI8-R"},
        {17, "koi8_u", "KOI8-U"},
        {18, "mac_cyrillic", "Macintosh Cyrillic"},
        {19, "oem855", "OEM 855"},
        {20, "oem866", "OEM 866"},
        {21, "windows1251", "Windows-1251"},
        {22, "oem852", "OEM 852"},
        {23, "windows1250", "Windows-1250"},
        {24, "big5", "Big5"},
        {25, "gb2312", "GB2312"},
        {26, "gb18030", "GB18030"},
        {27, "iso8859_2", "ISO 8859-2"},
        {28, "iso8859_7", "ISO 8859-7"},
        {29, "oem737", "OEM 737"},
        {30, "oem869", "OEM 869"},
        {31, "windows1253", "Windows-1253"},
        {32, "iso8859_8", "ISO 8859-8"},
        {33, "oem862", "OEM 862"},
        {34, "windows1255", "Windows-1255"},
        {35, "euc_jp", "EUC-JP"},
        {36, "iso2022_jp", "ISO-2022-JP"},
        {37, "shift_jis", "Shift-JIS"},
        {38, "windows949", "Windows 949"},
        {39, "euc_kr", "EUC-KR"},
        {40, "oem861", "OEM 861"},
        {41, "oem865", "OEM 865"},
        {42, "tis620", "TIS-620"},
        {43, "iso8859_3", "ISO 8859-3"},
        {44, "iso8859_9", "ISO 8859-9"},
        {45, "oem857", "OEM 857"},
        {46, "windows1254", "Windows-1254"},
        {47, "iso8859_1", "ISO 8859-1"},
        {48, "iso8859_15", "ISO 8859-15"},
        {49, "oem850", "OEM 850"},
        {50, "oem858", "OEM 858"},
        {51, "oem860", "OEM 860"},
        {52, "oem863", "OEM 863"},
        {53, "oem437", "OEM-US"},
        {54, "windows1258", "Windows-1258"},
    };
    // Asserted before the loop, because the rows are used as subscripts into the list and a
    // shorter list would be read out of bounds.
    ASSERT_EQ(std::size(rows), all_text_encodings().size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.serialized);
        const TextEncoding encoding = all_text_encodings()[static_cast<std::size_t>(row.index)];
        EXPECT_EQ(static_cast<int>(encoding), row.index);
        EXPECT_EQ(encoding_serialized_name(encoding), row.serialized);
        EXPECT_EQ(encoding_display_name(encoding), row.display);
        // The Unicode encodings are exactly the first six rows, 0 to 5. Inserting a row among them
        // shifts this limit as well as the indexes below it.
        EXPECT_EQ(is_unicode_encoding(encoding), row.index <= 5);
    }
}

// How an encoding was chosen: every evidence with its value and Debug Info text, and its confidence.
TEST(DetectionEvidenceTexts, EveryEvidenceWithItsValueTextAndConfidence) {
    struct Row {
        DetectionEvidence evidence;
        int value;
        const char* text;
    };
    const Row rows[] = {
        {DetectionEvidence::byte_order_mark, 0, "byte-order mark"},
        {DetectionEvidence::valid_utf8, 1, "valid UTF-8"},
        {DetectionEvidence::utf16_byte_lanes, 2, "strong UTF-16 byte-lane pattern"},
        {DetectionEvidence::iso2022_escape, 3, "ISO-2022 escape sequence"},
        {DetectionEvidence::gb18030_four_byte, 4, "valid GB18030 four-byte sequence"},
        {DetectionEvidence::statistical_guess, 5, "bounded statistical guess with strict byte round-trip"},
        {DetectionEvidence::explicit_selection, 6, "explicit user selection"},
        {DetectionEvidence::new_or_restored_metadata, 7, "new or restored document metadata"},
    };
    for (const Row& row : rows) {
        // The numbers are pinned along with the texts, so reordering the enumerators fails here
        // even when every text is still right.
        EXPECT_EQ(static_cast<int>(row.evidence), row.value);
        EXPECT_EQ(detection_evidence_text(row.evidence), row.text);
    }
    EXPECT_EQ(detection_confidence_text(DetectionConfidence::certain), "certain");
    EXPECT_EQ(detection_confidence_text(DetectionConfidence::high), "high");
    EXPECT_EQ(static_cast<int>(DetectionConfidence::certain), 0);
    EXPECT_EQ(static_cast<int>(DetectionConfidence::high), 1);
}

// Messages about an encoding carry its display name, such as "ISO 8859-1", not the serialised
// "iso8859_1". The texts are compared whole, so a change of punctuation or wording also has to be
// made here.
TEST(DocumentErrorMessages, AreTheSystemTexts) {
    EXPECT_EQ(DocumentError::io("No such file or directory").message(),
              "could not read or write the file: No such file or directory");
    EXPECT_EQ(DocumentError::invalid_utf16().message(), "the file contains invalid UTF-16 data");
    EXPECT_EQ(DocumentError::unrepresentable(TextEncoding::iso8859_1).message(),
              "the document contains characters that cannot be represented as ISO 8859-1");
    EXPECT_EQ(DocumentError::invalid_bytes(TextEncoding::oem857).message(),
              "the file contains byte sequences that are invalid as OEM 857");
    // The caller's reason is set between the fixed opening and the closing advice, so it should
    // read as a phrase without its own full stop.
    EXPECT_EQ(DocumentError::detection_inconclusive("x").message(),
              "automatic encoding detection was inconclusive: x; choose an encoding explicitly");
}

// Known characters of each legacy encoding, on real bytes.
struct SampleCase {
    TextEncoding encoding;
    // Built from a plain literal, which ends at the first zero byte. A sample that needs a zero
    // byte would have to give its length explicitly.
    std::string bytes;
    // The same characters in UTF-8, the form in which decoded text is held.
    std::string text;
};

// Holds no state of its own; it only gives TEST_P a fixture that carries the sample as its
// parameter.
class LegacySamples : public ::testing::TestWithParam<SampleCase> {};

// Both directions must match exactly, so a sample has to use the byte form that the encoder itself
// writes. A duplicate form that only decodes would fail the second half.
TEST_P(LegacySamples, DecodeAndEncodeExactly) {
    const auto& c = GetParam();
    const auto decoded = decode_with_encoding(c.bytes, c.encoding);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, c.text);
    const auto encoded = encode_with_encoding(c.text, c.encoding);
    ASSERT_TRUE(encoded) << encoded.error().message();
    EXPECT_EQ(*encoded, c.bytes);
}

// Some samples cover several forms at once. In the first ISO-2022-JP one, ESC $ B switches to
// two-byte characters, 24 22 is あ, and ESC ( B returns to ASCII. In the second, byte 5C is ¥ after
// ESC ( J but a backslash after ESC ( B. The GB18030 sample joins the two-byte C4 E3 with two
// four-byte sequences: 81 30 81 30 for U+0080 and 90 30 81 30 for U+10000, the first character
// beyond the 16-bit range.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LegacySamples,
    ::testing::Values(
        SampleCase{TextEncoding::windows1252, "caf\xE9 \x80 \x81", "café € \u0081"},
        SampleCase{TextEncoding::iso8859_6, "\xC7\xE4", "\u0627\u0644"},
        SampleCase{TextEncoding::oem720, "\x98\xAC", "\u0621\u0634"},
        SampleCase{TextEncoding::windows1256, "\xC7\xE1", "\u0627\u0644"},
        SampleCase{TextEncoding::iso8859_4, "\xA1", "\u0104"}, SampleCase{TextEncoding::iso8859_13, "\xC0", "\u0104"},
        SampleCase{TextEncoding::oem775, "\xB5", "\u0104"}, SampleCase{TextEncoding::windows1257, "\xC0", "\u0104"},
        SampleCase{TextEncoding::iso8859_14, "\xA1", "\u1E02"}, SampleCase{TextEncoding::iso8859_5, "\xB0", "\u0410"},
        SampleCase{TextEncoding::koi8_r, "\xE1", "\u0410"}, SampleCase{TextEncoding::koi8_u, "\xA4", "\u0454"},
        SampleCase{TextEncoding::mac_cyrillic, "\x80", "\u0410"},
        SampleCase{TextEncoding::oem855, "\xA0\xA1", "\u0430\u0410"},
        SampleCase{TextEncoding::oem866, "\x80", "\u0410"}, SampleCase{TextEncoding::windows1251, "\xC0", "\u0410"},
        SampleCase{TextEncoding::oem852, "\xA4", "\u0104"}, SampleCase{TextEncoding::windows1250, "\xA5", "\u0104"},
        SampleCase{TextEncoding::big5, "\xA4\x40\xA4\x48", "一人"},
        SampleCase{TextEncoding::gb2312, "\xC4\xE3\xBA\xC3\x80", "你好€"},
        SampleCase{TextEncoding::gb18030, "\xC4\xE3\x81\x30\x81\x30\x90\x30\x81\x30", "你\u0080\U00010000"},
        SampleCase{TextEncoding::iso8859_2, "\xA1", "\u0104"}, SampleCase{TextEncoding::iso8859_7, "\xC1", "\u0391"},
        SampleCase{TextEncoding::oem737, "\x80", "\u0391"}, SampleCase{TextEncoding::oem869, "\xA4", "\u0391"},
        SampleCase{TextEncoding::windows1253, "\xC1", "\u0391"}, SampleCase{TextEncoding::iso8859_8, "\xE0", "\u05D0"},
        SampleCase{TextEncoding::oem862, "\x80", "\u05D0"}, SampleCase{TextEncoding::windows1255, "\xE0", "\u05D0"},
        SampleCase{TextEncoding::euc_jp, "\xA4\xA2\x8E\xB1", "あ\uFF71"},
        SampleCase{TextEncoding::iso2022_jp, "a\x1B$B$\"\x1B(Bb", "aあb"},
        SampleCase{TextEncoding::iso2022_jp, "\x1B(J\\\x1B(B\\", "¥\\"},
        SampleCase{TextEncoding::iso2022_jp, "\x1B(I1\x1B(B", "\uFF71"},
        SampleCase{TextEncoding::shift_jis, "\x82\xA0\xB1\x80", "あ\uFF71\u0080"},
        SampleCase{TextEncoding::windows949, "\xB0\xA1", "가"},
        SampleCase{TextEncoding::euc_kr, "\xB0\xA1\x81\x41", "가\uAC02"},
        SampleCase{TextEncoding::oem861, "\x8B", "\u00D0"}, SampleCase{TextEncoding::oem865, "\x9D", "\u00D8"},
        SampleCase{TextEncoding::tis620, "\xA1\x80", "\u0E01€"}, SampleCase{TextEncoding::iso8859_3, "\xA1", "\u0126"},
        SampleCase{TextEncoding::iso8859_9, "\xD0\x80", "\u011E€"}, SampleCase{TextEncoding::oem857, "\x8D\x98", "ıİ"},
        SampleCase{TextEncoding::windows1254, "\xD0", "\u011E"},
        SampleCase{TextEncoding::iso8859_1, "\x80\xE9\xFF", "\u0080éÿ"},
        SampleCase{TextEncoding::iso8859_15, "\xA4", "€"}, SampleCase{TextEncoding::oem850, "\x80", "Ç"},
        SampleCase{TextEncoding::oem858, "\xD5", "€"}, SampleCase{TextEncoding::oem860, "\x84", "ã"},
        SampleCase{TextEncoding::oem863, "\x84", "Â"}, SampleCase{TextEncoding::oem437, "\x80\xDB", "Ç█"},
        SampleCase{TextEncoding::windows1258, "\xCC\xD2", "\u0300\u0309"}),
    [](const auto& info) {
        // Test names must be unique and may hold only letters, digits and underscores. The
        // serialised name meets the second rule, where a display name with spaces would not, and
        // the index separates the three ISO-2022-JP samples.
        return std::string(encoding_serialized_name(info.param.encoding)) + "_" + std::to_string(info.index);
    });

// Keeps the order of the table and drops the six Unicode rows, which leaves 49 encodings.
std::vector<TextEncoding> legacy_encodings() {
    std::vector<TextEncoding> out;
    for (const TextEncoding encoding : all_text_encodings()) {
        if (!is_unicode_encoding(encoding)) out.push_back(encoding);
    }
    return out;
}

// A list kept by hand, against which the sweeps below divide the legacy encodings. A multi-byte
// encoding left out of it would be swept as a code page, its lead bytes counted as undefined, and
// would miss the character sweep.
bool is_multi_byte(TextEncoding encoding) {
    using E = TextEncoding;
    return encoding == E::big5 || encoding == E::gb2312 || encoding == E::gb18030 || encoding == E::euc_jp ||
           encoding == E::iso2022_jp || encoding == E::shift_jis || encoding == E::windows949 || encoding == E::euc_kr;
}

// Every byte a single-byte code page defines decodes to one character that encodes back to it;
// the bytes it does not define are errors.
TEST(LegacyRoundTrip, EverySingleByteThatDecodesEncodesBack) {
    for (const TextEncoding encoding : legacy_encodings()) {
        if (is_multi_byte(encoding)) continue;
        // Bytes that failed to decode, kept in ascending order, so that the first element is the
        // smallest.
        std::set<unsigned> undefined;
        for (unsigned b = 0; b < 256; ++b) {
            // The count constructor is used so that byte 0 gives a string of length one, not an
            // empty one.
            const std::string byte(1, static_cast<char>(b));
            const auto text = decode_with_encoding(byte, encoding);
            if (!text) {
                // A refusal counts as an undefined byte only when the error names this very
                // encoding; another kind of error is a failure.
                EXPECT_EQ(text.error(), DocumentError::invalid_bytes(encoding));
                undefined.insert(b);
                continue;
            }
            // One byte must give one character. The count is of characters, as the UTF-8 text may
            // be up to several bytes long.
            EXPECT_EQ(utf8_scalar_count(*text), 1u);
            const auto back = encode_with_encoding(*text, encoding);
            ASSERT_TRUE(back) << encoding_serialized_name(encoding) << " byte " << b;
            EXPECT_EQ(*back, byte) << encoding_serialized_name(encoding) << " byte " << b;
        }
        // The smallest undefined byte is at least 0x80, so all 128 ASCII positions must decode in
        // every code page.
        EXPECT_TRUE(undefined.empty() || *undefined.begin() >= 0x80) << encoding_serialized_name(encoding);
        if (encoding == TextEncoding::oem857) {
            // For this page the holes are pinned exactly, so neither filling one in nor opening
            // another goes unnoticed.
            EXPECT_EQ(undefined, (std::set<unsigned>{0xD5, 0xE7, 0xF2}));
        }
        if (encoding == TextEncoding::windows1252 || encoding == TextEncoding::iso8859_1) {
            // These two define all 256 bytes. The Windows-1252 sample above shows how: 81, which
            // has no printable character, decodes to the control U+0081.
            EXPECT_TRUE(undefined.empty());
        }
    }
}

// Every character that a multi-byte encoding accepts comes back unchanged (the single-byte code
// pages are covered byte by byte above).
TEST(LegacyRoundTrip, EveryEncodableCharacterDecodesBackToItself) {
    for (const TextEncoding encoding : legacy_encodings()) {
        if (!is_multi_byte(encoding)) continue;
        // Counts the successes, since an encoder that refused everything would otherwise pass the
        // loop without a single round trip.
        std::size_t encodable = 0;
        // Big5 is swept up to U+2FFFF, the others up to U+FFFF. For GB18030 the characters above
        // that are sampled in the next test.
        const char32_t end = encoding == TextEncoding::big5 ? 0x30000 : 0x10000;
        for (char32_t cp = 0; cp < end; ++cp) {
            // Surrogates are not characters in their own right and cannot be written as
            // well-formed UTF-8, so they are no valid input for the encoder.
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const std::string text = utf8_of(cp);
            const auto bytes = encode_with_encoding(text, encoding);
            if (!bytes) {
                // ASSERT rather than EXPECT stops at the first wrong character, instead of
                // reporting tens of thousands of them.
                ASSERT_EQ(bytes.error(), DocumentError::unrepresentable(encoding));
                continue;
            }
            ++encodable;
            const auto back = decode_with_encoding(*bytes, encoding);
            ASSERT_TRUE(back) << encoding_serialized_name(encoding) << " U+" << std::hex << static_cast<unsigned>(cp);
            ASSERT_EQ(*back, text) << encoding_serialized_name(encoding) << " U+" << std::hex
                                   << static_cast<unsigned>(cp);
        }
        EXPECT_GE(encodable, 7000u) << encoding_serialized_name(encoding);
    }
}

// All but U+E5E5, which the published table maps to no bytes of its own.
TEST(LegacyRoundTrip, Gb18030EncodesEveryScalarValue) {
    // Steps through every value up to U+FFFF, then takes every 61st from U+10000 on, about 17,000
    // more. As 61 shares no factor with 10, the number of values the fourth byte can take, the
    // samples still reach each of those ten.
    for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 61)) {
        // U+E5E5 is left out here because the encoder must refuse it, which the test of
        // unrepresentable characters checks.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xE5E5) continue;
        const std::string text = utf8_of(cp);
        const auto bytes = encode_with_encoding(text, TextEncoding::gb18030);
        ASSERT_TRUE(bytes) << std::hex << static_cast<unsigned>(cp);
        const auto back = decode_with_encoding(*bytes, TextEncoding::gb18030);
        ASSERT_TRUE(back) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(*back, text) << std::hex << static_cast<unsigned>(cp);
    }
}

// Every two-byte sequence of a double-byte encoding either fails to decode, or decodes to text
// that writes back as exactly the same bytes, or to text that the encoding writes in one other
// form only (a duplicate of the table) or cannot write at all.
TEST(LegacyRoundTrip, EveryTwoByteSequenceDecodesStrictly) {
    // Share of sequences that must write back exactly: Big5 decodes the Hong Kong extension rows,
    // which it never writes; the others have only a few duplicates.
    struct Expectation {
        TextEncoding encoding;
        // A lower limit in percent, measured against the sequences that decode, not against all
        // the pairs tried.
        std::size_t exact_percent;
    };
    for (const auto [encoding, exact_percent] :
         {Expectation{TextEncoding::gb18030, 95}, Expectation{TextEncoding::gb2312, 99},
          Expectation{TextEncoding::euc_kr, 100}, Expectation{TextEncoding::big5, 75},
          Expectation{TextEncoding::shift_jis, 95}, Expectation{TextEncoding::euc_jp, 95}}) {
        std::size_t decoded = 0, exact = 0;
        // Leads below 0x80 are left out. The pairs tried include two one-byte characters side by
        // side: in Shift-JIS, B1 41 is U+FF71 followed by A.
        for (unsigned lead = 0x80; lead < 0x100; ++lead) {
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
                const auto text = decode_with_encoding(bytes, encoding);
                if (!text) continue;
                // Counted before encoding is tried, so text that cannot be written back still
                // lowers the exact share.
                ++decoded;
                const auto back = encode_with_encoding(*text, encoding);
                if (back && *back == bytes) {
                    ++exact;
                } else if (back) {
                    // The encoder chose other bytes than the ones read. That is accepted only if
                    // they stand for the same text, so saving may change the bytes of a duplicate
                    // but never its meaning.
                    const auto again = decode_with_encoding(*back, encoding);
                    ASSERT_TRUE(again);
                    EXPECT_EQ(*again, *text);
                }
            }
        }
        // Guards the percentage below, which would hold trivially if nothing decoded at all.
        EXPECT_GT(decoded, 7000u) << encoding_serialized_name(encoding);
        // Compares the shares by multiplying, which avoids the rounding of an integer division.
        // With 8000 decoded and 95 percent, 7600 exact ones are just enough. The 100 for EUC-KR
        // allows no exception.
        EXPECT_GE(exact * 100, decoded * exact_percent) << encoding_serialized_name(encoding);
    }
}

struct InvalidCase {
    TextEncoding encoding;
    // The whole input must be refused, even when it begins with good bytes, as in the first case
    // with "ok" before the undefined D5.
    std::string bytes;
};

TEST(LegacyStrictness, UndecodableBytesAreErrorsNamingTheEncoding) {
    // The cases fall into a few kinds: bytes with no character, sequences cut short (82 alone, 81
    // 30 81), and leads with an impossible trail (82 20). In ISO-2022-JP they also cover an
    // unknown escape and two escapes with no character between them. The GB18030 bytes 84 31 A5 30
    // lie directly after the sequence for U+FFFF, in a range with no characters. The UTF-8 bytes
    // ED A0 80 would spell the surrogate U+D800.
    for (const auto& c : std::vector<InvalidCase>{
             {TextEncoding::oem857, "ok\xD5"},
             {TextEncoding::iso8859_6, "\xA1"},
             {TextEncoding::tis620, "\xDB"},
             {TextEncoding::shift_jis, "\x82"},
             {TextEncoding::shift_jis, "\x82\x20"},
             {TextEncoding::shift_jis, "\xFD"},
             {TextEncoding::euc_jp, "\xA4"},
             {TextEncoding::euc_jp, "\x8E\x20"},
             {TextEncoding::iso2022_jp, "\x1B$B$"},
             {TextEncoding::iso2022_jp, "\x80"},
             {TextEncoding::iso2022_jp, "\x0E"},
             {TextEncoding::iso2022_jp, "\x1B(B\x1B$B"},
             {TextEncoding::iso2022_jp, "\x1B(Z"},
             {TextEncoding::gb18030, "\xFF"},
             {TextEncoding::gb18030, "\x81\x30\x81"},
             {TextEncoding::gb18030, "\x84\x31\xA5\x30"},
             {TextEncoding::gb2312, "\x81\x7F"},
             {TextEncoding::big5, "\x80"},
             {TextEncoding::big5, "\xA4"},
             {TextEncoding::euc_kr, "\x81\x20"},
             {TextEncoding::windows949, "\xFF"},
             {TextEncoding::utf8, "\xC3"},
             {TextEncoding::utf8, "\xED\xA0\x80"},
         }) {
        const auto text = decode_with_encoding(c.bytes, c.encoding);
        ASSERT_FALSE(text) << encoding_serialized_name(c.encoding) << " " << c.bytes;
        // Comparing the whole error checks the encoding it carries as well as its kind.
        EXPECT_EQ(text.error(), DocumentError::invalid_bytes(c.encoding));
    }
}

TEST(LegacyStrictness, UnrepresentableCharactersAreErrorsNamingTheEncoding) {
    struct Case {
        TextEncoding encoding;
        std::string text;
    };
    // Some cases have a close relative that succeeds: U+0454 is refused by KOI8-R, while KOI8-U
    // has it at A4. The yen sign is refused by Shift-JIS and EUC-JP, while ISO-2022-JP can switch
    // to the set that holds it. A raw ESC is refused in ISO-2022-JP because on reading it would
    // start a switch of character set. The last case is not valid UTF-8, and it is reported with
    // the same error as a missing character.
    for (const auto& c : std::vector<Case>{
             {TextEncoding::iso8859_1, "price: €"},
             {TextEncoding::windows1252, "\u0100"},
             {TextEncoding::oem857, "\u20AC"},
             {TextEncoding::koi8_r, "\u0454"},
             {TextEncoding::gb2312, "\U0001F600"},
             {TextEncoding::gb18030, "\uE5E5"},
             {TextEncoding::big5, "\U0001F600"},
             {TextEncoding::euc_kr, "\u0E01"},
             // Forms that would come back as another character are refused.
             {TextEncoding::shift_jis, "\u00A5"},
             {TextEncoding::shift_jis, "\u203E"},
             {TextEncoding::euc_jp, "\u00A5"},
             {TextEncoding::iso2022_jp, "\x1B"},
             {TextEncoding::iso2022_jp, "\u00E9"},
             {TextEncoding::windows1252, std::string("bad \xFF utf-8")},
         }) {
        const auto bytes = encode_with_encoding(c.text, c.encoding);
        ASSERT_FALSE(bytes) << encoding_serialized_name(c.encoding) << " " << c.text;
        EXPECT_EQ(bytes.error(), DocumentError::unrepresentable(c.encoding));
    }
}

TEST(Utf16Decoding, IsStrict) {
    // The length is given because the text holds zero bytes; without it the string would end after
    // the "h".
    EXPECT_EQ(decode_utf16(std::string("h\0i\0", 4), Endianness::little), "hi");
    EXPECT_EQ(decode_utf16(std::string("\0h\0i", 4), Endianness::big), "hi");
    // The units are D83D and DE00. The first gives 3D times 400 and the second 200, all in
    // hexadecimal, so 10000 + F400 + 200 makes U+1F600.
    EXPECT_EQ(decode_utf16(std::string("\x3D\xD8\x00\xDE", 4), Endianness::little), "\U0001F600");
    // In turn: an odd number of bytes, a high surrogate at the end, a low surrogate with nothing
    // before it, and a high surrogate followed by an ordinary A.
    for (const std::string& bytes : {std::string("abc"), std::string("\x3D\xD8", 2), std::string("\x00\xDE", 2),
                                     std::string("\x3D\xD8\x41\x00", 4)}) {
        const auto text = decode_utf16(bytes, Endianness::little);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error(), DocumentError::invalid_utf16());
    }
}

TEST(UnicodeEncodings, DropTheirOwnByteOrderMarkAndEncodeWithoutOne) {
    EXPECT_EQ(decode_with_encoding("\xEF\xBB\xBFx", TextEncoding::utf8_bom), "x");
    // Under plain UTF-8 the same three bytes are kept as the character U+FEFF, so choosing between
    // the two encodings decides whether the mark reaches the text.
    EXPECT_EQ(decode_with_encoding("\xEF\xBB\xBFx", TextEncoding::utf8), "\uFEFFx");
    EXPECT_EQ(decode_with_encoding(std::string("\xFF\xFEx\0", 4), TextEncoding::utf16_le), "x");
    // The six bytes are 00 78, D8 3D and DE 00, with no FE FF in front. Code that wants the mark
    // in its output has to add it.
    EXPECT_EQ(encode_with_encoding("x\U0001F600", TextEncoding::utf16_be), std::string("\0x\xD8\x3D\xDE\x00", 6));
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// The six Unicode encodings carry every scalar value there and back.
TEST(UnicodeRoundTrip, EveryScalarValueInEveryUnicodeEncoding) {
    // A single text with all 1,112,064 scalar values, about 4.4 million bytes of UTF-8, shared by
    // the six encodings so that it is built only once.
    std::string text;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) append_utf8(text, cp);
    }
    for (const TextEncoding encoding : all_text_encodings()) {
        if (!is_unicode_encoding(encoding)) continue;
        const auto bytes = encode_with_encoding(text, encoding);
        ASSERT_TRUE(bytes) << encoding_serialized_name(encoding);
        // The encoder leaves the mark out, so it is put in front here and decoding must remove it
        // again. The text begins with U+0000, so a mark left over would show up as a difference at
        // the very start.
        const auto back = decode_with_encoding(std::string(byte_order_mark(encoding)) + *bytes, encoding);
        ASSERT_TRUE(back) << encoding_serialized_name(encoding);
        // Compared inside EXPECT_TRUE, so that a failure does not print two strings of several
        // megabytes.
        EXPECT_TRUE(*back == text) << encoding_serialized_name(encoding);
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Bytes in `from` to UTF-8 through glibc's iconv; none when iconv refuses them.
std::optional<std::string> iconv_decode(const char* from, const std::string& bytes) {
    // The target encoding comes first in this call and the source second.
    const iconv_t cd = iconv_open("UTF-8", from);
    // An encoding that iconv does not know gives the same empty result as refused bytes. The
    // callers' minimum counts keep that from passing as agreement.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Room for four UTF-8 bytes for each input byte and 16 more, so two bytes get 24. If the room
    // ran out, iconv would report failure and the result would be none.
    std::string out(bytes.size() * 4 + 16, '\0');
    // The interface takes a pointer to non-const characters, though it only reads the input.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* to = out.data();
    std::size_t out_left = out.size();
    // Moves both pointers forward and lowers both counts, so what is left in them tells how much
    // was read and written.
    const std::size_t done = iconv(cd, &in, &in_left, &to, &out_left);
    // Closed before the result is examined, so the descriptor is released on the failing path too.
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) return std::nullopt;
    // Cuts the unused tail: with a buffer of 24 and 21 left over, the three bytes written remain.
    out.resize(out.size() - out_left);
    return out;
}

// A long input decodes to exactly what its pieces decode to one by one: the table and cursor
// paths (runs of eight ASCII bytes, output that grows past its first estimate) change nothing.
TEST(LegacyDecoding, LongTextsDecodeAsTheirPiecesDo) {
    std::vector<TextEncoding> encodings;
    for (const TextEncoding encoding : all_text_encodings()) {
        // ISO-2022-JP is left out because an escape changes how later bytes are read, so its
        // pieces do not decode alone as they do in the middle of a text.
        if (!is_unicode_encoding(encoding) && encoding != TextEncoding::iso2022_jp) encodings.push_back(encoding);
    }
    for (const TextEncoding encoding : encodings) {
        std::vector<std::string> pieces;
        for (unsigned lead = 0; lead < 0x100; ++lead) {
            const std::string one(1, static_cast<char>(lead));
            // Pairs only where the lead does not decode alone (else they are two pieces).
            if (decode_with_encoding(one, encoding)) {
                // Kept as a piece of its own, and no pair is formed with it, since the pair would
                // be read as this character and then another.
                pieces.push_back(one);
                continue;
            }
            if (lead < 0x81) continue;
            for (unsigned trail = 0x30; trail < 0x100; ++trail) {
                const std::string two{static_cast<char>(lead), static_cast<char>(trail)};
                // As the lead fails alone, a pair that decodes is one unit of the encoding. In a
                // single-byte page the lead is simply undefined, so each of its pairs fails and
                // adds nothing.
                if (decode_with_encoding(two, encoding)) pieces.push_back(two);
            }
        }
        std::string whole, expected;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            whole += pieces[i];
            // A piece is stored only after it has decoded, so the result can be used without a
            // check.
            expected += *decode_with_encoding(pieces[i], encoding);
            // ASCII runs of every length up to two words, at every alignment.
            const std::string run(i % 17, static_cast<char>('a' + i % 26));
            // The same letters go to both sides, as they are the same bytes in UTF-8 and in these
            // encodings. For piece 40 the run is six times "o": 40 % 17 is 6 and 40 % 26 is 14.
            whole += run;
            expected += run;
        }
        const auto decoded = decode_with_encoding(whole, encoding);
        ASSERT_TRUE(decoded) << encoding_serialized_name(encoding);
        EXPECT_TRUE(*decoded == expected) << encoding_serialized_name(encoding);
    }
}

// Where glibc's converter reads a byte (Windows-1252) or a pair (Shift-JIS, as Windows code page
// 932, which the published table follows), we read the same character.
TEST(LegacyDecoding, AgreesWithIconvWhereIconvReadsTheBytes) {
    std::size_t compared = 0;
    for (unsigned b = 0; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const auto theirs = iconv_decode("WINDOWS-1252", byte);
        // Bytes that iconv refuses are passed over, as our decoder accepts more: 81, for one, is a
        // control character here.
        if (!theirs) continue;
        ++compared;
        const auto ours = decode_with_encoding(byte, TextEncoding::windows1252);
        // The reverse is not allowed: a byte that iconv reads must be read by our decoder too.
        ASSERT_TRUE(ours) << b;
        EXPECT_EQ(*ours, *theirs) << b;
    }
    // Windows-1252 leaves five bytes without a character, so 251 comparisons are expected, and the
    // test fails if the converter is not available.
    EXPECT_GE(compared, 250u);

    std::size_t pairs = 0, differing = 0;
    for (unsigned lead = 0x81; lead < 0x100; ++lead) {
        for (unsigned trail = 0x40; trail < 0x100; ++trail) {
            const std::string two{static_cast<char>(lead), static_cast<char>(trail)};
            const auto theirs = iconv_decode("CP932", two);
            const auto ours = decode_with_encoding(two, TextEncoding::shift_jis);
            // A pair refused by either side is no disagreement; only pairs that both can read are
            // compared.
            if (!theirs || !ours) continue;
            ++pairs;
            // Differences are counted and judged after the loops, so one fault in the table gives
            // one failure instead of thousands.
            if (*ours != *theirs) ++differing;
        }
    }
    EXPECT_GE(pairs, 7000u);
    EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace quillmark
