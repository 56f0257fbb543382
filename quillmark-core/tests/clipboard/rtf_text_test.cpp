// RTF to plain text: the conversions of the format's escapes, each limit at the limit and one
// past, and crafted documents that must end in a failure kind rather than a crash.
#include <gtest/gtest.h>

#include <random>

#include "quillmark/base/utf8.hpp"
#include "quillmark/clipboard/rtf_text.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

using Kind = ClipboardErrorKind;

struct Case {
    std::string rtf;
    std::string text;
};

TEST(RtfToText, ConvertsTextEscapesAndUnicode) {
    const Case cases[] = {
        {R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 Hello\par World})", "Hello\nWorld"},
        {R"({\rtf1 caf\'e9 CAF\'C9})", "caf\u00e9 CAF\u00c9"},
        {R"({\rtf1 \'80\'81\'8d\'8f\'90\'9d\'9f\'a0\'ff})", "\u20ac\u0081\u008d\u008f\u0090\u009d\u0178\u00a0\u00ff"},
        {"{\\rtf1 \x80\x93x\xe9}", "\u20ac\u201cx\u00e9"},
        {R"({\rtf1 \u8364?})", "\u20ac"},
        {R"({\rtf1\uc0 \u8364?})", "\u20ac?"},
        {R"({\rtf1\uc2 \u8364??x})", "\u20acx"},
        {R"({\rtf1 \u-10179?\u-8704?})", "\U0001F600"},
        {R"({\rtf1 \u55357?\u56832?})", "\U0001F600"},
        {R"({\rtf1 \u-10179?x})", "\uFFFDx"},  // lone high surrogate
        {R"({\rtf1 \u-10179?})", "\uFFFD"},    // high surrogate at the end
        {R"({\rtf1 \u-10179?\u-10179?\u-8704?})", "\uFFFD\U0001F600"},
        {R"({\rtf1 \u-8704?})", "\uFFFD"},  // lone low surrogate
        {R"({\rtf1 \u-10179?\par\u-8704?})", "\uFFFD\n\uFFFD"},
        {R"({\rtf1 \u8364\'3f!})", "\u20ac!"},         // a hex escape is a fallback
        {R"({\rtf1 \u8364\{!})", "\u20ac!"},           // so is an escaped brace
        {R"({\rtf1 \u8364\par?})", "\u20ac\n"},        // control words run as usual
        {R"({\rtf1 {\uc3 \u8364}abc})", "\u20acabc"},  // fallback length is per group
        {R"({\rtf1 \\ \{ \}})", "\\ { }"},
        {R"({\rtf1 a\~b\_c\-d\:e})", "a\u00a0b\u2011cde"},
        {R"({\rtf1 \tab\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\line})",
         "\t\u2014\u2013\u2022\u2018\u2019\u201c\u201d\n"},
        {R"({\rtf1 a{\*\generator Writer;}b})", "ab"},
        {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt visible}}after})", "after"},
        {R"({\rtf1 {\header head}{\info{\author me}}{\pict 0102}{\stylesheet s}body})", "body"},
        {R"({\rtf1 {\xmlnstbl x}{\themedata y}{\listoverridetable z}{\datastore w}ok})", "ok"},
        {R"({\rtf1 \Par x})", "x"},  // words are case-sensitive
        {"{\\rtf1 a\r\nb\n}", "ab"},
        {"{\\rtf1 \\bin3 {}\\x}", "x"},                           // bytes of \bin are not markup
        {"{\\rtf1 {\\*\\bin2 }}}x}", "x"},                        // also inside an ignored group
        {R"({\rtf1 \abcdefghijklmnopqrstuvwxyzabcdef x})", "x"},  // 32 letters
        {R"({\rtf1 \f1234567890 x})", "x"},                       // 10 digits
        {R"({\rtf1 \f-2147483648 \f2147483647 x})", "x"},
        {R"({\rtf1 \uc16 \u65 0123456789abcdefx})", "Ax"},
        {R"({\rtf1 \u-32768?\u65535?})", "\u8000\uffff"},
        {R"({\rtf1 a-\b-b\i- c})", "a-bc"},  // a "-" after a word is the word's, digits or not
        // Runs of plain text end at markup, line breaks and bytes past ASCII; controls are text.
        {"{\\rtf1 one\ttwo\x01\x7f\r\nthree\x80"
         "four{five}six\\'41seven}",
         "one\ttwo\x01\x7fthree\u20acfourfivesixAseven"},
        {R"({\rtf1\uc2 \u8364 abcd{\*\x hidden}e\u-10179 f})", "\u20accde\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        const auto text = rtf_to_text(c.rtf);
        ASSERT_TRUE(text.has_value()) << clipboard_error_kind_text(text.error());
        EXPECT_EQ(*text, c.text);
    }
}

TEST(RtfToText, RefusesBrokenDocumentsWithTheirKind) {
    struct Failure {
        std::string rtf;
        Kind kind;
    };
    const Failure cases[] = {
        {R"({\RTF1 x})", Kind::rtf_malformed},
        {R"( {\rtf1 x})", Kind::rtf_malformed},
        {"", Kind::rtf_malformed},
        {R"({\rtf1 x)", Kind::rtf_malformed},    // last group not closed
        {R"({\rtf1 x}})", Kind::rtf_malformed},  // one close too many
        {"{\\rtf1 x\\", Kind::rtf_malformed},    // backslash last
        {R"({\rtf1 \'4})", Kind::rtf_malformed},
        {R"({\rtf1 \'g0})", Kind::rtf_malformed},
        {"{\\rtf1 \\'4", Kind::rtf_malformed},
        {R"({\rtf1 \abcdefghijklmnopqrstuvwxyzabcdefg x})", Kind::rtf_malformed},  // 33 letters
        {R"({\rtf1 \f12345678901 x})", Kind::rtf_malformed},                       // 11 digits
        {R"({\rtf1 \f2147483648 x})", Kind::rtf_malformed},
        {R"({\rtf1 \f-2147483649 x})", Kind::rtf_malformed},
        {R"({\rtf1 \uc17 x})", Kind::rtf_malformed},
        {R"({\rtf1 \uc x})", Kind::rtf_malformed},
        {R"({\rtf1 \u65536?})", Kind::rtf_malformed},
        {R"({\rtf1 \u-32769?})", Kind::rtf_malformed},
        {R"({\rtf1 \u x})", Kind::rtf_malformed},
        {R"({\rtf1 \bin x})", Kind::rtf_malformed},
        {"{\\rtf1 \\bin-1 x}", Kind::rtf_malformed},
        {"{\\rtf1 \\bin5 ab}", Kind::rtf_malformed},  // past the end
        {"{\\rtf1 \\bin2147483647 ab}", Kind::rtf_malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        const auto text = rtf_to_text(c.rtf);
        ASSERT_FALSE(text.has_value());
        EXPECT_EQ(clipboard_error_kind_text(text.error()), clipboard_error_kind_text(c.kind));
    }
    EXPECT_EQ(clipboard_error_kind_text(Kind::rtf_malformed), "RTF clipboard content is malformed or unsupported");
}

std::string nested(std::size_t depth) {
    std::string rtf = "{\\rtf1 ";
    rtf += std::string(depth - 1, '{') + "x" + std::string(depth, '}');
    return rtf;
}

TEST(RtfToText, LimitsHoldAtTheLimitAndFailOnePast) {
    EXPECT_EQ(rtf_to_text(nested(64)).value(), "x");
    EXPECT_EQ(rtf_to_text(nested(65)).error(), Kind::nesting_too_deep);
    // Deep nesting far past the limit fails at the limit without a deep stack.
    EXPECT_EQ(rtf_to_text("{\\rtf1 " + std::string(1'000'000, '{')).error(), Kind::nesting_too_deep);

    const auto sequences = [](std::size_t count) {
        std::string rtf = "{\\rtf1";  // one sequence
        for (std::size_t i = 1; i < count; ++i) rtf += "\\~";
        return rtf + "}";
    };
    EXPECT_EQ(rtf_to_text(sequences(rtf_backslash_sequence_limit)).value().size(),
              2 * (rtf_backslash_sequence_limit - 1));
    EXPECT_EQ(rtf_to_text(sequences(rtf_backslash_sequence_limit + 1)).error(), Kind::too_many_markup_tokens);

    // Output at exactly 8 MiB passes; one more byte fails, also when it is a multi-byte character.
    const std::string header = "{\\rtf1 ";
    std::string rtf = header + std::string(clipboard_payload_cap, 'a') + "}";
    EXPECT_EQ(rtf_to_text(rtf).value().size(), clipboard_payload_cap);
    rtf.insert(rtf.size() - 1, "b");
    EXPECT_EQ(rtf_to_text(rtf).error(), Kind::output_too_large);
    rtf = header + std::string(clipboard_payload_cap - 1, 'a') + "\\'e9}";
    EXPECT_EQ(rtf_to_text(rtf).error(), Kind::output_too_large);
}

TEST(RtfToText, PasteRulesForSizeTrailingZerosAndEmptyResults) {
    EXPECT_EQ(rtf_paste_text(std::string("{\\rtf1 hi}\0\0", 12)).value(), "hi");
    EXPECT_EQ(rtf_paste_text(R"({\rtf1 {\fonttbl x}})").error(), Kind::format_missing);
    std::string at_cap = "{\\rtf1 x}";
    at_cap.resize(clipboard_payload_cap, '\0');
    EXPECT_EQ(rtf_paste_text(at_cap).value(), "x");
    at_cap += '\0';
    EXPECT_EQ(rtf_paste_text(at_cap).error(), Kind::too_large);
}

TEST(RtfToText, RandomMarkupNeverCrashesAndStaysWithinTheCaps) {
    // Documents stitched from the format's own pieces, unbalanced and with huge counts.
    const std::string pieces[] = {"{",     "}",    "\\",      "\\'",        "\\'e9",      "\\u",         "\\u-", "\\uc",
                                  "\\bin", "\\*",  "\\field", "\\par",      "4294967296", "99999999999", "-",    " ",
                                  "?",     "\xc3", "\x80",    "\\u-10179?", "\\u-8704?",  "x",           "\r\n", "0"};
    testing::RandomRun run(2000);
    std::mt19937_64 random(run.seed);
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        std::string rtf = "{\\rtf1 ";
        const std::size_t count = random() % 40;
        for (std::size_t i = 0; i < count; ++i) rtf += pieces[random() % std::size(pieces)];
        if (random() % 2) rtf += "}";
        const auto text = rtf_to_text(rtf);
        if (text) {
            EXPECT_LE(text->size(), clipboard_payload_cap);
            EXPECT_TRUE(is_valid_utf8(*text)) << rtf;
        }
    }
}

}  // namespace
}  // namespace quillmark
