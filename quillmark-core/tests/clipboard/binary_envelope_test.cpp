// The binary envelope: exact texts out, strict checks in, limits at the cap and one past, and a
// random round trip of arbitrary bytes.
#include <gtest/gtest.h>

#include <random>

#include "quillmark/clipboard/binary_envelope.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

using Kind = ClipboardErrorKind;

// The envelope is a header line, the decimal count of raw bytes and their padded base64. An empty
// payload still ends with the line feed after its count, because the third line exists but is
// empty.
TEST(BinaryEnvelope, EncodesTheThreeLinesWithoutATrailingLineFeed) {
    // Four bytes make one full group and one padded group: 61 0D 0A gives YQ0K, and the leftover
    // 09 gives CQ==. The count is 4, the raw length, not the 8 base64 symbols.
    EXPECT_EQ(encode_binary_envelope("a\r\n\t"), "QUILLMARK-BINARY-V1\n4\nYQ0KCQ==");
    EXPECT_EQ(encode_binary_envelope(""), "QUILLMARK-BINARY-V1\n0\n");
    EXPECT_EQ(encode_binary_envelope("ab"), "QUILLMARK-BINARY-V1\n2\nYWI=");
    EXPECT_EQ(encode_binary_envelope("abc"), "QUILLMARK-BINARY-V1\n3\nYWJj");
    // The explicit length 3 keeps the zero byte, which would otherwise end the literal after two
    // bytes. The result also pins the standard alphabet, with a slash for the value 63.
    EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

// Each accepted byte string has one base64 form, but its count may be written in several ways: a
// plus sign and leading zeros are allowed.
TEST(BinaryEnvelope, DecodesOnlyStrictEnvelopes) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;  // none: malformed
    };
    // Most refused rows differ from a good envelope in one detail, so a failure points at the
    // check that was loosened. The count must agree with the decoded length in both directions.
    const Case cases[] = {
        {"QUILLMARK-BINARY-V1\n4\nYQ0KCQ==", "a\r\n\t"},
        {"QUILLMARK-BINARY-V1\n+4\nYQ0KCQ==", "a\r\n\t"},
        {"QUILLMARK-BINARY-V1\n0004\nYQ0KCQ==", "a\r\n\t"},
        {"QUILLMARK-BINARY-V1\n0\n", ""},
        {"QUILLMARK-BINARY-V1\n3\nYWJj", "abc"},
        {"QUILLMARK-BINARY-V1\r\n4\r\nYQ0KCQ==", std::nullopt},             // CR LF lines
        {"QUILLMARK-BINARY-V1\n4\nYQ0KCQ==\n", std::nullopt},               // line feed after the base64
        {"QUILLMARK-BINARY-V1\n5\nYQ0KCQ==", std::nullopt},                 // count one more than decoded
        {"QUILLMARK-BINARY-V1\n3\nYQ0KCQ==", std::nullopt},                 // count one less
        {"QUILLMARK-BINARY-V1\n4", std::nullopt},                           // no third line
        {"QUILLMARK-BINARY-V1", std::nullopt},                              // no second line
        {"quillmark-binary-v1\n1\nYQ==", std::nullopt},                     // header case
        {"QUILLMARK-BINARY-V1\n\nYQ==", std::nullopt},                      // empty count
        {"QUILLMARK-BINARY-V1\n+\nYQ==", std::nullopt},                     // sign alone
        {"QUILLMARK-BINARY-V1\n-1\nYQ==", std::nullopt},                    // negative
        {"QUILLMARK-BINARY-V1\n 1\nYQ==", std::nullopt},                    // space in the count
        {"QUILLMARK-BINARY-V1\n18446744073709551616\nYQ==", std::nullopt},  // beyond 64 bits
        {"QUILLMARK-BINARY-V1\n8388609\nYQ==", std::nullopt},               // count over the cap
        {"QUILLMARK-BINARY-V1\n1\nYQ=", std::nullopt},                      // short padding
        {"QUILLMARK-BINARY-V1\n1\nYQ", std::nullopt},                       // no padding
        {"QUILLMARK-BINARY-V1\n1\nYR==", std::nullopt},                     // leftover bits not zero
        {"QUILLMARK-BINARY-V1\n2\nYWJ=", std::nullopt},                     // leftover bits not zero
        {"QUILLMARK-BINARY-V1\n2\nYWI=", "ab"},
        {"QUILLMARK-BINARY-V1\n3\nYW Jj", std::nullopt},  // whitespace inside
        {"QUILLMARK-BINARY-V1\n3\nYWJj\r", std::nullopt},
        {"QUILLMARK-BINARY-V1\n1\nY===", std::nullopt},  // three pad symbols
        {"QUILLMARK-BINARY-V1\n3\nYW=j", std::nullopt},  // padding inside
        {"QUILLMARK-BINARY-V1\n3\nYW-j", std::nullopt},  // URL-safe alphabet
        {"QUILLMARK-BINARY-V1\n6\nYWJjYWJj====", std::nullopt},
    };
    // The ASSERT checks leave the whole test at the first mismatch, so later rows are not run
    // after one fails. They also guard the reads of the value and the error below them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decode_binary_envelope(c.text);
        if (c.bytes) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, *c.bytes);
        } else {
            ASSERT_FALSE(decoded.has_value());
            // Whatever the defect, the caller sees the same kind, even for a count over the cap.
            EXPECT_EQ(decoded.error(), Kind::malformed_binary_envelope);
        }
    }
}

TEST(BinaryEnvelope, TextCapIsElevenMebibytes) {
    // A malformed text at the cap is examined (malformed); one byte more is refused unexamined.
    std::string text = "QUILLMARK-BINARY-V1\n1\n";
    // The text starts with 22 valid bytes and is filled with the symbol A up to the cap. The count
    // of 1 cannot match so much base64, so the refusal must come from parsing and not from the
    // size.
    text.resize(binary_envelope_text_cap, 'A');
    EXPECT_EQ(decode_binary_envelope(text).error(), Kind::malformed_binary_envelope);
    text += 'A';
    EXPECT_EQ(decode_binary_envelope(text).error(), Kind::too_large);
}

// The text cap has to leave room for base64 growth. With 8 MiB, or 8388608 bytes, the base64 takes
// 2796203 groups of four, 11184812 symbols; the 28 bytes of header and count lines still leave it
// under 11 MiB.
TEST(BinaryEnvelope, CarriesExactlyThePayloadCap) {
    const std::string cap(clipboard_payload_cap, 'x');
    const auto decoded = decode_binary_envelope(encode_binary_envelope(cap));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), clipboard_payload_cap);
    // The limit is inclusive: a payload of exactly the cap passes.
    EXPECT_EQ(check_pasted_binary_bytes(*decoded), std::nullopt);
    // One byte more exceeds the count limit of the envelope itself.
    const std::string over(clipboard_payload_cap + 1, 'x');
    // The extra byte only fills the last base64 group, so the text is no longer than before and
    // stays under the text cap. The count line is what refuses it, hence malformed here, while the
    // check on raw bytes below reports the size.
    EXPECT_EQ(decode_binary_envelope(encode_binary_envelope(over)).error(), Kind::malformed_binary_envelope);
    EXPECT_EQ(check_pasted_binary_bytes(over), Kind::too_large);
}

// Bytes that decoded correctly must still be fit to paste: not empty, within the cap and strict
// UTF-8. The two refused sequences are a lead byte without its continuation and an encoded
// surrogate.
TEST(BinaryEnvelope, PastedBytesChecksAndStatusTexts) {
    EXPECT_EQ(check_pasted_binary_bytes(""), Kind::format_missing);
    EXPECT_EQ(check_pasted_binary_bytes("\xc3"), Kind::binary_not_utf8);
    EXPECT_EQ(check_pasted_binary_bytes("\xed\xa0\x80"), Kind::binary_not_utf8);
    EXPECT_EQ(check_pasted_binary_bytes("\xc3\xa9"), std::nullopt);
    // The first argument picks Cut over Copied, and the count picks the singular for 1 and the
    // plural for the other counts tried.
    EXPECT_EQ(binary_copy_status_text(false, 1), "Copied 1 binary-safe UTF-8 byte");
    EXPECT_EQ(binary_copy_status_text(true, 2), "Cut 2 binary-safe UTF-8 bytes");
    EXPECT_EQ(binary_paste_status_text(1), "Pasted 1 binary-safe UTF-8 byte as one undo step");
    EXPECT_EQ(binary_paste_status_text(12), "Pasted 12 binary-safe UTF-8 bytes as one undo step");
}

TEST(BinaryEnvelope, RandomBytesRoundTripAndSingleSymbolDamageIsRefusedOrChangesTheBytes) {
    testing::RandomRun run(300);
    // The generator's sequence depends only on the seed, so a failing run can be repeated with the
    // same seed.
    std::mt19937_64 random(run.seed);
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        // Lengths run from 0 to 69, which covers the empty payload and all three padding cases.
        std::string bytes(random() % 70, '\0');
        for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
        const std::string envelope = encode_binary_envelope(bytes);
        const auto decoded = decode_binary_envelope(envelope);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(*decoded, bytes);
        // Any one changed character of the base64 line either is refused or gives other bytes.
        const std::size_t base64_start = envelope.rfind('\n') + 1;
        // An empty payload has no base64 to damage, and the remainder below would divide by zero.
        if (base64_start == envelope.size()) continue;
        std::string damaged = envelope;
        const std::size_t at = base64_start + random() % (envelope.size() - base64_start);
        damaged[at] = static_cast<char>(random() & 0xFF);
        // The random byte can equal the one it replaces; that envelope is undamaged and would
        // rightly decode to the same bytes.
        if (damaged[at] == envelope[at]) continue;
        const auto redecoded = decode_binary_envelope(damaged);
        // This holds because leftover bits must be zero. For the byte a, YQ== may turn into Yg==,
        // which decodes to b, but YR== differs only in leftover bits and must be refused, or it
        // would decode to a again.
        if (redecoded) {
            EXPECT_NE(*redecoded, bytes);
        }
    }
}

// Every failure kind of the clipboard commands with its code and its one status text.
TEST(ClipboardErrors, TheKindTableInFull) {
    // Row order matters: each row's position is the numeric code expected of its kind. A kind
    // inserted in the middle shifts the codes after it and fails here, so a new kind needs its row
    // at the matching place.
    const std::pair<Kind, std::string_view> table[] = {
        {Kind::format_missing, "The clipboard does not contain the requested format"},
        {Kind::too_large, "Clipboard content exceeds the 8 MiB safety limit"},
        {Kind::malformed_binary_envelope, "The binary clipboard envelope is malformed"},
        {Kind::binary_not_utf8, "Binary clipboard bytes are not valid UTF-8 text"},
        {Kind::rich_not_utf8, "Rich clipboard content is not valid UTF-8"},
        {Kind::html_metadata_malformed, "HTML clipboard metadata is malformed"},
        {Kind::too_many_markup_tokens, "HTML clipboard content has too many markup tokens"},
        {Kind::nesting_too_deep, "HTML clipboard nesting exceeds the safety limit"},
        {Kind::rtf_malformed, "RTF clipboard content is malformed or unsupported"},
        {Kind::output_too_large, "Sanitized clipboard output exceeds the 8 MiB safety limit"},
        {Kind::no_continuous_region, "Select one continuous region for a binary copy or cut"},
        {Kind::several_regions, "Binary copy and cut require one continuous selection"},
        {Kind::selection_outside_document, "The clipboard selection is outside the document"},
        {Kind::too_many_selections, "Clipboard paste has too many selections"},
        {Kind::expanded_edit_too_large, "Expanded clipboard edit exceeds the 8 MiB transaction limit"},
    };
    for (std::size_t code = 0; code < std::size(table); ++code) {
        const auto& [kind, text] = table[code];
        // The text is printed when the code is wrong and the code when the text is wrong, so
        // either failure names its row.
        EXPECT_EQ(static_cast<std::size_t>(kind), code) << text;
        EXPECT_EQ(clipboard_error_kind_text(kind), text) << code;
    }
    EXPECT_EQ(clipboard_unavailable_text, "The requested clipboard format is unavailable");
}

}  // namespace
}  // namespace quillmark
