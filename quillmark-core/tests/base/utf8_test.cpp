#include "quillmark/base/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// Every scalar value round-trips through append_utf8 and decode_utf8_at, and the encoded forms of
// the surrogates, which are no scalar values, are refused.
TEST(Utf8, EveryScalarValueDecodesToItself) {
    std::string bytes;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800) cp = 0xE000;
        bytes.clear();
        append_utf8(bytes, cp);
        const Utf8Scalar decoded = decode_utf8_at(bytes, 0);
        ASSERT_TRUE(decoded.well_formed) << std::hex << static_cast<std::uint32_t>(cp);
        ASSERT_EQ(decoded.value, cp);
        ASSERT_EQ(decoded.length, bytes.size());
        ASSERT_EQ(decode_utf8_before(bytes, bytes.size()).value, cp);
    }
    for (char32_t surrogate = 0xD800; surrogate <= 0xDFFF; ++surrogate) {
        const std::string form = {static_cast<char>(0xE0 | (surrogate >> 12)),
                                  static_cast<char>(0x80 | ((surrogate >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (surrogate & 0x3F))};
        ASSERT_FALSE(is_valid_utf8(form)) << std::hex << static_cast<std::uint32_t>(surrogate);
    }
}

// The strict rule: what each kind of ill-formed input decodes to, and where validation stops.
TEST(Utf8, IllFormedSequencesReadAsOneReplacementByte) {
    struct Case {
        std::string_view name;
        std::string bytes;  // the sequence under test follows an "a"
    };
    const std::vector<Case> cases = {
        {"overlong two bytes", "\xC0\x80"},
        {"overlong C1", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x80\x80"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
        {"surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FF", "\xFF"},
        {"lone continuation", "\x80"},
        {"truncated two", "\xC3"},
        {"truncated three", "\xE2\x82"},
        {"truncated four", "\xF0\x9F\x98"},
        {"lead then ASCII", "\xE2\x41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "a" + c.bytes;
        EXPECT_FALSE(is_valid_utf8(text));
        EXPECT_EQ(first_invalid_utf8(text), 1u);
        const Utf8Scalar at = decode_utf8_at(text, 1);
        EXPECT_FALSE(at.well_formed);
        EXPECT_EQ(at.value, U'\uFFFD');
        EXPECT_EQ(at.length, 1u);
        EXPECT_EQ(utf8_sequence_length(text, 1), 0u);
        if (is_utf8_continuation(text.back()) || text.size() == 2) {
            EXPECT_EQ(decode_utf8_before(text, text.size()).value, U'\uFFFD');
        }
        EXPECT_EQ(utf16_from_utf8(text).substr(0, 2), u"a\uFFFD");
    }
    // The fast path over ASCII runs finds a fault behind them.
    const std::string long_ascii = std::string(40, 'x') + "\xC3\xA9" + std::string(20, 'y') + "\xE0\x80\x80";
    EXPECT_EQ(first_invalid_utf8(long_ascii), 62u);
    EXPECT_EQ(first_invalid_utf8(std::string(40, 'x') + "\xF0\x9F\x98\x80"), std::nullopt);
}

// a, é (2 bytes), € (3 bytes), 𝄞 (4 bytes): boundaries at 0, 1, 3, 6, 10.
TEST(Utf8, BoundariesFloorAndCeil) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const std::vector<std::size_t> boundaries = {0, 1, 3, 6, 10};
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
        SCOPED_TRACE(pos);
        const bool expected = std::ranges::find(boundaries, pos) != boundaries.end();
        EXPECT_EQ(is_utf8_boundary(text, pos), expected);
        std::size_t floor = 0, ceil = text.size();
        for (std::size_t b : boundaries) {
            if (b <= std::min(pos, text.size())) floor = b;
        }
        for (auto b = boundaries.rbegin(); b != boundaries.rend(); ++b) {
            if (*b >= std::min(pos, text.size())) ceil = *b;
        }
        EXPECT_EQ(floor_utf8_boundary(text, pos), floor);
        EXPECT_EQ(ceil_utf8_boundary(text, pos), ceil);
    }
    EXPECT_EQ(utf8_scalar_count(text), 4u);
    EXPECT_EQ(decode_utf8_before(text, 6).value, U'\u20AC');
    EXPECT_EQ(decode_utf8_before(text, 5).value, U'\uFFFD');
}

// Only a lead byte with fitting continuation bytes, too few for its sequence, is an incomplete tail.
TEST(Utf8, IncompleteTail) {
    struct Case {
        std::string text;
        std::size_t tail;
    };
    const std::vector<Case> cases = {
        {"", 0},          {"abc", 0},          {"a\xC3", 1},         {"a\xC3\xA9", 0},
        {"a\xE2\x82", 2}, {"a\xE2", 1},        {"a\xF0\x9F\x98", 3}, {"a\xF0\x9F\x98\x80", 0},
        {"a\xE0\x80", 0},  // E0 takes no 80 next: ill-formed, not incomplete
        {"a\xED\xA0", 0},  // a surrogate's start
        {"a\x80\x80", 0}, {"\x80\x80\x80", 0}, {"a\xFF", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_incomplete_tail(c.text), c.tail) << ::testing::PrintToString(c.text);
}

TEST(Utf8, LossyConversionsReplaceMaximalIllFormedParts) {
    // "E2 82" is one maximal ill-formed part, so it becomes one U+FFFD.
    EXPECT_EQ(utf8_lossy("a\xE2\x82"
                         "b\xFF"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(utf16_from_utf8("\xE2\x82"
                              "b"),
              u"\uFFFDb");
    EXPECT_EQ(utf16_from_utf8("\xF0\x9D\x84\x9E"), u"\U0001D11E");
    EXPECT_EQ(utf8_lossy_from_utf16(u"x\xD800y"), "x\xEF\xBF\xBDy");
}

// Well-formed runs are copied whole after a scan that takes sixteen ASCII bytes at a time, so bad
// bytes are placed at and around those blocks' edges.
TEST(Utf8, LossyConversionAroundTheScansBlocks) {
    const std::string fifteen(15, 'a');
    const std::string sixteen(16, 'b');
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"", ""},
        {sixteen + sixteen + "c", sixteen + sixteen + "c"},
        {fifteen + "\xFF" + sixteen, fifteen + bad + sixteen},
        {sixteen + "\xFF", sixteen + bad},
        {fifteen + "\xE2\x82\xAC" + sixteen, fifteen + "\xE2\x82\xAC" + sixteen},  // a character across the edge
        {fifteen + "\xE2\x82" + sixteen, fifteen + bad + sixteen},                 // cut across it
        {sixteen + "\xF0\x9F\x98", sixteen + bad},                                 // cut by the end
        {"\x80\x80" + sixteen + "\xC0\xAF", bad + bad + sixteen + bad + bad},
        {fifteen + "\xED\xA0\x80z", fifteen + bad + bad + bad + "z"},  // a surrogate's encoding
        {"\xF0\x9F\x98\x80\xFF\xE2\x82\xAC", "\xF0\x9F\x98\x80" + bad + "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace quillmark
