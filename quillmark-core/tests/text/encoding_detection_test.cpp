/*
 * Checks how raw file bytes become text: which encoding is picked, on what evidence and with what
 * confidence, and which error comes back when no choice is made. Positive cases are either
 * hand-written bytes or UTF-8 samples put through the encoder; both kinds go to a scratch file,
 * are read back and decoded. Failing inputs are told apart by exact message or by error kind. The
 * remaining tests call the helpers directly: strict sample decoding, the control character limit,
 * line ending choice and the mapping of detector names to encodings.
 */
#include "quillmark/text/encoding_detection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillmark/text/text_codecs.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Turns a UTF-8 literal into test input. A failed encoding is recorded without ending the test and
// yields an empty string, so the case that uses it then fails its own checks too. The error is
// read only when the expectation fails, because the streamed part is not evaluated otherwise.
std::string encoded(std::string_view text, TextEncoding encoding) {
    auto bytes = encode_with_encoding(text, encoding);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : std::string();
}

// Lengthens a sample for cases that rest on statistics, where too little text can end as
// inconclusive. A count of zero or less gives an empty string.
std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Lines end in CRLF, so cases built from this expect cr_lf as the detected ending and compare the
// decoded text with the output of normalize_line_breaks, not with the literal itself.
const std::string japanese =
    "日本語のテキストです。これは文字コードの自動判定のための長い文章です。\r\n"
    "東京都の天気は晴れ、明日は雨が降るでしょう。私たちは毎日新しいことを学びます。\r\n";
// The letter œ is byte 0x9C in windows-1252 but does not exist in ISO-8859-1, so this sample can
// be written in the former and not in the latter.
const std::string french =
    "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë au delà des îles, "
    "près du mälström où brûlent les novæ. Voilà une phrase très française, n'est-ce pas ? "
    "Ça c'est déjà vu : le garçon mangea une crème brûlée à la fenêtre.\n";
// These characters take two bytes each in GB18030. A four-byte sequence enters the case only
// through the À in the line that the table puts between two copies of this text.
const std::string chinese =
    "中华人民共和国成立于一九四九年。这是一个测试文本，用于检测编码的正确性。"
    "我们的目标是让每一个文件都能被正确地打开和保存。\n";
// Contains і, ї, є and ґ, the letters that KOI8-U has and KOI8-R lacks, so the sample can only be
// encoded with the Ukrainian variant.
const std::string ukrainian =
    "Київ - столиця України. Ґанок, їжак, єнот і ікра. Щастя і любов для всіх людей. "
    "Українська мова має багату історію, її вивчають у школах та університетах.\n";

// One input with everything the decoder should report about it. The encoding, evidence and line
// ending are expectations; only the bytes are fed in.
struct DetectionCase {
    // Also becomes the scratch file's name, so it must be unique and valid in a file name.
    std::string name;
    std::string bytes;
    TextEncoding encoding;
    DetectionEvidence evidence;
    LineEnding line_ending;
    // Expected text after decoding: UTF-8, without a byte order mark, and with each line break
    // turned into a single LF whatever the input used.
    std::string text;
};

// Built on demand because several inputs and expected texts come from running the encoder and the
// line break normaliser.
std::vector<DetectionCase> detection_cases() {
    // Inputs holding zero bytes pass an explicit length, as the const char* constructor would stop
    // at the first zero. Literals are split after a hex escape when the next letter is a hex
    // digit, which the escape would otherwise swallow. In mixed_line_endings two CRLF outnumber
    // one LF and one CR, giving cr_lf; the utf8 case has one LF and one CR, and that tie goes to
    // lf.
    std::vector<DetectionCase> cases{
        {"empty", "", TextEncoding::utf8, DetectionEvidence::valid_utf8, LineEnding::lf, ""},
        {"bom_only", "\xEF\xBB\xBF", TextEncoding::utf8_bom, DetectionEvidence::byte_order_mark, LineEnding::lf, ""},
        {"utf8_bom_crlf",
         "\xEF\xBB\xBF"
         "a\r\nb",
         TextEncoding::utf8_bom, DetectionEvidence::byte_order_mark, LineEnding::cr_lf, "a\nb"},
        {"utf16_le_bom", std::string("\xFF\xFEh\0i\0\r\0", 8), TextEncoding::utf16_le,
         DetectionEvidence::byte_order_mark, LineEnding::cr, "hi\n"},
        {"utf16_be_bom", std::string("\xFE\xFF\0h\0i", 6), TextEncoding::utf16_be, DetectionEvidence::byte_order_mark,
         LineEnding::lf, "hi"},
        {"utf16_le_lanes", encoded("Hello, world\r\nsecond line\r\n", TextEncoding::utf16_le_bomless),
         TextEncoding::utf16_le_bomless, DetectionEvidence::utf16_byte_lanes, LineEnding::cr_lf,
         "Hello, world\nsecond line\n"},
        {"utf16_be_lanes", encoded("Hello, world\nsecond line\n", TextEncoding::utf16_be_bomless),
         TextEncoding::utf16_be_bomless, DetectionEvidence::utf16_byte_lanes, LineEnding::lf,
         "Hello, world\nsecond line\n"},
        // Six bytes are too few for the lane test; they are valid UTF-8.
        {"utf16_too_short", std::string("a\0b\0c\0", 6), TextEncoding::utf8, DetectionEvidence::valid_utf8,
         LineEnding::lf, std::string("a\0b\0c\0", 6)},
        {"ascii_with_escape", "plain \x1B[1m text", TextEncoding::utf8, DetectionEvidence::valid_utf8, LineEnding::lf,
         "plain \x1B[1m text"},
        {"mixed_line_endings", "a\r\nb\r\nc\nd\re", TextEncoding::utf8, DetectionEvidence::valid_utf8,
         LineEnding::cr_lf, "a\nb\nc\nd\ne"},
        {"utf8", "caf\xC3\xA9\nna\xC3\xAFve\r", TextEncoding::utf8, DetectionEvidence::valid_utf8, LineEnding::lf,
         "café\nnaïve\n"},
        {"iso2022_jp", encoded(repeat(japanese, 4), TextEncoding::iso2022_jp), TextEncoding::iso2022_jp,
         DetectionEvidence::iso2022_escape, LineEnding::cr_lf, normalize_line_breaks(repeat(japanese, 4))},
        {"gb18030_pattern", encoded(chinese + "À la carte\n" + chinese, TextEncoding::gb18030), TextEncoding::gb18030,
         DetectionEvidence::gb18030_four_byte, LineEnding::lf, chinese + "À la carte\n" + chinese},
        {"shift_jis", encoded(repeat(japanese, 4), TextEncoding::shift_jis), TextEncoding::shift_jis,
         DetectionEvidence::statistical_guess, LineEnding::cr_lf, normalize_line_breaks(repeat(japanese, 4))},
        {"windows1252", encoded(french, TextEncoding::windows1252), TextEncoding::windows1252,
         DetectionEvidence::statistical_guess, LineEnding::lf, french},
        {"koi8_u", encoded(repeat(ukrainian, 3), TextEncoding::koi8_u), TextEncoding::koi8_u,
         DetectionEvidence::statistical_guess, LineEnding::lf, repeat(ukrainian, 3)},
    };
    return cases;
}

TEST(DecodeDetectingEncoding, ChoosesTheEncodingOfGeneratedFiles) {
    ScratchDir scratch;
    for (const auto& c : detection_cases()) {
        SCOPED_TRACE(c.name);
        // Going through a real file shows that bytes such as CR, zero and 0x1A survive the round
        // trip used to feed the decoder.
        const auto path = scratch.write(c.name + ".txt", c.bytes);
        const std::string bytes = testing::read_file_bytes(path);
        const auto decoded = decode_detecting_encoding(bytes);
        // A fatal check, since the lines below dereference the result; the first undecodable case
        // therefore ends the whole loop.
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(decoded->encoding, c.encoding) << encoding_serialized_name(decoded->encoding);
        EXPECT_EQ(decoded->report.evidence, c.evidence) << detection_evidence_text(decoded->report.evidence);
        EXPECT_EQ(decoded->line_ending, c.line_ending);
        EXPECT_EQ(decoded->text, c.text);
        // Holds because each case is shorter than the sample limit, so the sample is the entire
        // file.
        EXPECT_EQ(decoded->report.sampled_bytes, bytes.size());
        // Only a byte order mark or valid UTF-8 counts as certain. UTF-16 byte lanes, ISO-2022
        // escapes and four-byte GB18030 sequences rank as high, the same as a statistical guess.
        const bool certain =
            c.evidence == DetectionEvidence::byte_order_mark || c.evidence == DetectionEvidence::valid_utf8;
        EXPECT_EQ(decoded->report.confidence, certain ? DetectionConfidence::certain : DetectionConfidence::high);
    }
}

TEST(DecodeDetectingEncoding, ReportsTheSampleAndItsNonAsciiBytes) {
    // Bytes given up to become the text count their mark and characters as the file holds them.
    for (const std::string& marked : {std::string("\xEF\xBB\xBF"
                                                  "abc\xC3\xA9"),
                                      std::string("\xEF\xBB\xBF"
                                                  "a\r\n\xC3\xA9")}) {
        // Hands over a copy, so that the original stays available for the size and report
        // comparisons below.
        const auto owned = decode_owned_bytes_detecting_encoding(std::string(marked));
        ASSERT_TRUE(owned);
        EXPECT_EQ(owned->report.sampled_bytes, marked.size());
        // Three bytes of the mark plus two of é. Both inputs are 8 bytes long, and the second
        // keeps that count although its CRLF shrinks to one LF in the text.
        EXPECT_EQ(owned->report.non_ascii_bytes, 5u);
        EXPECT_EQ(owned->report, decode_detecting_encoding(marked)->report);
    }
    // The only non-ASCII character sits at offset 300000, beyond the 262144 bytes that are
    // sampled, so it must not show up in the count although the file decodes.
    const std::string bytes = std::string(300'000, 'a') + "\xC3\xA9";
    const auto decoded = decode_detecting_encoding(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->report.sampled_bytes, detection_sample_bytes);
    EXPECT_EQ(decoded->report.non_ascii_bytes, 0u);
    EXPECT_EQ(describe_detection_report(decoded->report),
              "certain confidence; valid UTF-8; sampled 262144 byte(s), 0 non-ASCII");
}

TEST(DecodeDetectingEncoding, FailsWithTheExactError) {
    struct Case {
        std::string name;
        std::string bytes;
        // An empty message means that the exact wording is not checked, only that the error kind
        // is detection_inconclusive.
        std::string message;
    };
    // After a mark the encoding is settled, so bad data is an error of that encoding and not a
    // reason to guess: a lead byte 0xC3 with nothing after it, three bytes where UTF-16 needs
    // pairs, and the high surrogate D83D followed by a plain 0041. The last two inputs have no
    // mark and are not valid UTF-8; the binary one starts with 0x89, which cannot begin a
    // character.
    const std::vector<Case> cases{
        {"bom_then_invalid_utf8", "\xEF\xBB\xBF\xC3", "the file contains byte sequences that are invalid as UTF-8"},
        {"utf16_bom_odd",
         "\xFF\xFE"
         "abc",
         "the file contains invalid UTF-16 data"},
        {"utf16_bom_unpaired", std::string("\xFE\xFF\xD8\x3D\x00\x41", 6), "the file contains invalid UTF-16 data"},
        // 15 bytes with six accented letters: too short to trust a guess.
        {"short_windows1252",
         "\xE9t\xE9 \xE0 la \xE7"
         "a \xE9t\xE9",
         ""},
        {"binary", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x5C\x72\xA8\x66", 33),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode_detecting_encoding(c.bytes);
        ASSERT_FALSE(decoded) << encoding_serialized_name(decoded->encoding);
        if (c.message.empty()) {
            EXPECT_EQ(decoded.error().kind, DocumentError::Kind::detection_inconclusive) << decoded.error().message();
        } else {
            EXPECT_EQ(decoded.error().message(), c.message);
        }
    }
}

TEST(DecodeDetectingEncoding, InconclusiveDetailNamesCandidateAndSample) {
    const auto decoded = decode_detecting_encoding(
        "\xE9t\xE9 \xE0 la \xE7"
        "a \xE9t\xE9");
    ASSERT_FALSE(decoded);
    const std::string message = decoded.error().message();
    // Only the start and end of the message are compared, which leaves the candidate named between
    // them free to change with the detector.
    EXPECT_TRUE(message.starts_with("automatic encoding detection was inconclusive: ")) << message;
    EXPECT_TRUE(
        message.ends_with(" had insufficient safe evidence in a bounded 15-byte sample (6 non-ASCII "
                          "byte(s)); choose an encoding explicitly"))
        << message;
}

TEST(DecodeSampleStrictly, LetsACharacterCutByTheSampleEndPass) {
    // Three characters of two bytes each. Dropping the last byte leaves five, and the lone lead
    // byte at the end is left out of the result instead of failing it.
    const std::string bytes = encoded("あいう", TextEncoding::shift_jis);
    const auto cut = decode_sample_strictly(bytes.substr(0, bytes.size() - 1), TextEncoding::shift_jis);
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, "あい");
    // A sample that is nothing but a cut character succeeds with empty text, which differs from
    // the nullopt given for refused bytes.
    EXPECT_EQ(decode_sample_strictly("\x82", TextEncoding::shift_jis), "");
    // Bytes that decode but write back differently are refused.
    EXPECT_EQ(decode_sample_strictly("\x80\x80\x80\x80\x80", TextEncoding::gb18030), std::nullopt);
    EXPECT_EQ(decode_sample_strictly("\xD5\xD5\xD5\xD5\xD5", TextEncoding::oem857), std::nullopt);
}

TEST(LooksLikeText, AllowsOneControlCharacterPerHundred) {
    // Tab, LF, form feed and CR are not counted against the limit.
    EXPECT_TRUE(looks_like_text("tab\tline\nform\fcr\r"));
    EXPECT_FALSE(looks_like_text(std::string("short\0", 6)));
    // One control among 100 characters is allowed and two are not. Short text has no such
    // allowance: one in six characters above already fails.
    EXPECT_TRUE(looks_like_text(std::string(99, 'a') + '\x01'));
    EXPECT_FALSE(looks_like_text(std::string(98, 'a') + "\x01\x01"));
    // U+0085 counts as a control although it lies outside ASCII.
    EXPECT_FALSE(looks_like_text("c1 control \u0085"));
}

TEST(LineEndings, DetectionAndNormalisation) {
    struct Case {
        std::string text;
        LineEnding expected;
    };
    // The most frequent kind wins, and ties are settled in the order CRLF, LF, CR. One CRLF
    // against one LF gives cr_lf, but a second LF tips it to lf. In "\r\r\n" the first CR stands
    // alone and the rest is one CRLF, so that tie goes to cr_lf. Text without breaks gives lf.
    for (const auto& c : std::vector<Case>{
             {"", LineEnding::lf},
             {"no breaks", LineEnding::lf},
             {"a\r\nb\nc", LineEnding::cr_lf},
             {"a\r\nb\nc\nd", LineEnding::lf},
             {"a\rb\nc", LineEnding::lf},
             {"a\rb\rc\n", LineEnding::cr},
             {"a\r\nb\rc\r", LineEnding::cr},
             {"a\r\nb\r\nc\r", LineEnding::cr_lf},
             {"\r\r\n", LineEnding::cr_lf},
         }) {
        EXPECT_EQ(detect_line_ending(c.text), c.expected) << c.text;
    }
    // After the d come a lone CR, a CRLF and another lone CR: three breaks, hence three LF.
    EXPECT_EQ(normalize_line_breaks("a\r\nb\rc\nd\r\r\n\r"), "a\nb\nc\nd\n\n\n");
}

// Every name of the detector's guesses that names one of our encodings.
TEST(DetectorNames, EveryNamedGuessMapsToItsEncoding) {
    using E = TextEncoding;
    // Some names map to an encoding with a different name, such as GBK to gb2312 and windows-874
    // to tis620.
    const std::pair<const char*, TextEncoding> names[] = {
        {"Big5", E::big5},
        {"EUC-JP", E::euc_jp},
        {"EUC-KR", E::euc_kr},
        {"GBK", E::gb2312},
        {"GB18030", E::gb18030},
        {"IBM866", E::oem866},
        {"ISO-2022-JP", E::iso2022_jp},
        {"ISO-8859-2", E::iso8859_2},
        {"ISO-8859-4", E::iso8859_4},
        {"ISO-8859-5", E::iso8859_5},
        {"ISO-8859-6", E::iso8859_6},
        {"ISO-8859-7", E::iso8859_7},
        {"ISO-8859-8", E::iso8859_8},
        {"ISO-8859-13", E::iso8859_13},
        {"KOI8-U", E::koi8_u},
        {"Shift_JIS", E::shift_jis},
        {"windows-874", E::tis620},
        {"windows-1250", E::windows1250},
        {"windows-1251", E::windows1251},
        {"windows-1252", E::windows1252},
        {"windows-1253", E::windows1253},
        {"windows-1254", E::windows1254},
        {"windows-1255", E::windows1255},
        {"windows-1256", E::windows1256},
        {"windows-1257", E::windows1257},
        {"windows-1258", E::windows1258},
    };
    for (const auto& [name, encoding] : names) EXPECT_EQ(encoding_from_detector_name(name), encoding) << name;
}

TEST(DetectorNames, MapCaseInsensitivelyOntoOurEncodings) {
    EXPECT_EQ(encoding_from_detector_name("SHIFT_JIS"), TextEncoding::shift_jis);
    EXPECT_EQ(encoding_from_detector_name("WINDOWS-1252"), TextEncoding::windows1252);
    EXPECT_EQ(encoding_from_detector_name("gbk"), TextEncoding::gb2312);
    EXPECT_EQ(encoding_from_detector_name("windows-874"), TextEncoding::tis620);
    EXPECT_EQ(encoding_from_detector_name("IBM866"), TextEncoding::oem866);
    // Close relatives are folded together: KOI8-R into koi8_u and ISO-8859-1 into windows1252,
    // which differs from it only in 0x80 to 0x9F.
    EXPECT_EQ(encoding_from_detector_name("KOI8-R"), TextEncoding::koi8_u);
    EXPECT_EQ(encoding_from_detector_name("ISO-8859-1"), TextEncoding::windows1252);
    // Names without a counterpart here give nullopt, and so does UTF-8.
    EXPECT_EQ(encoding_from_detector_name("ISO-8859-15"), std::nullopt);
    EXPECT_EQ(encoding_from_detector_name("UTF-8"), std::nullopt);
}

}  // namespace
}  // namespace quillmark
