/*
 * Checks case conversion at two levels. The table calls convert_text_case on plain strings to fix
 * the rules of each kind, and the later tests call plan_case_conversion to see how regions, status
 * and refusals behave when the converted text changes length. The last test pins the random kind
 * by recomputing its first choice.
 */
#include "quillmark/editing/case_conversion.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct CaseCase {
    const char* input;
    TextCaseKind kind;
    const char* expected;
};

class CaseTable : public ::testing::TestWithParam<CaseCase> {};

TEST_P(CaseTable, ConvertsTheSelectedTextOnly) {
    const auto& c = GetParam();
    EXPECT_EQ(convert_text_case(c.input, c.kind, 0, 0), c.expected) << c.input;
}

// An apostrophe after a letter does not start a new word, but one before it does not stop the
// capital, as in "'Tis". The blend kinds keep capitals that are already there. A full stop ends a
// sentence when a blank follows, so "3.14" does not, and a single line break does not either, but
// a blank line does. Digits do not use up the capital, hence "42 Times". Sigma becomes its
// ordinary small form even at the end of a word.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CaseTable,
    ::testing::Values(
        CaseCase{"hello-world foo_bar 3rd", TextCaseKind::proper, "Hello-World Foo_Bar 3rd"},
        CaseCase{"don't", TextCaseKind::proper, "Don't"}, CaseCase{"rock'n'roll", TextCaseKind::proper, "Rock'n'roll"},
        CaseCase{"o\u2019neil", TextCaseKind::proper, "O\u2019neil"}, CaseCase{"'tis", TextCaseKind::proper, "'Tis"},
        CaseCase{"McDONALD", TextCaseKind::proper, "Mcdonald"},
        CaseCase{"McDONALD", TextCaseKind::proper_blend, "McDONALD"}, CaseCase{"ello", TextCaseKind::proper, "Ello"},
        CaseCase{"hello. world", TextCaseKind::sentence, "Hello. World"},
        CaseCase{"version 3.14 is out", TextCaseKind::sentence, "Version 3.14 is out"},
        CaseCase{"e.g. this", TextCaseKind::sentence, "E.g. This"},
        CaseCase{"first\nsecond", TextCaseKind::sentence, "First\nsecond"},
        CaseCase{"first\n \nsecond", TextCaseKind::sentence, "First\n \nSecond"},
        CaseCase{"i think (i know) i'm right", TextCaseKind::sentence, "I think (I know) I'm right"},
        CaseCase{"and i", TextCaseKind::sentence, "And i"},
        CaseCase{"hello! 42 times", TextCaseKind::sentence, "Hello! 42 Times"},
        CaseCase{"we met NASA. the end", TextCaseKind::sentence, "We met nasa. The end"},
        CaseCase{"we met NASA. the end", TextCaseKind::sentence_blend, "We met NASA. The end"},
        CaseCase{"stra\u00dfe", TextCaseKind::upper, "STRASSE"}, CaseCase{"\uFB01le", TextCaseKind::upper, "FILE"},
        CaseCase{"\u039F\u0394\u039F\u03A3", TextCaseKind::lower, "\u03BF\u03B4\u03BF\u03C3"},
        CaseCase{"Hello World \u01C5", TextCaseKind::invert, "hELLO wORLD \u01C6"}));

TEST(CaseConversion, RegionsMoveWithTheChangedLengths) {
    // The ligature is three bytes and "FI" two: the caret after it moves back by one byte.
    const auto result = run_marked("«\uFB01le» »ab« ‸", [](const TextSource& text, const Selection& selection) {
        return plan_case_conversion(text, selection, TextCaseKind::upper, 0);
    });
    EXPECT_EQ(result.text, "«FILE» »AB« ‸");
    // There are three regions, but the caret has no text to convert and is not counted.
    EXPECT_EQ(result.status, "Converted 2 selections to UPPERCASE");
}

TEST(CaseConversion, UnchangedTextStillCounts) {
    const auto result = run_marked("«ABC»", [](const TextSource& text, const Selection& selection) {
        return plan_case_conversion(text, selection, TextCaseKind::upper, 0);
    });
    EXPECT_EQ(result.status, "Converted 1 selection to UPPERCASE");
}

TEST(CaseConversion, CaretsOnlyOrBadRegionsAreRefused) {
    const std::string text = "\u00e9abc";
    // The first character takes bytes 0 and 1, so the first two regions begin inside it. The
    // others run past the end, overlap or hold no region at all, and all get the same message.
    for (const Selection& selection : {single_region(1, 1), single_region(1, 3), single_region(0, 99),
                                       Selection{{{0, 3}, {2, 4}}, 1}, Selection{}}) {
        const auto result = plan_case_conversion(text, selection, TextCaseKind::lower, 0);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "Select text to convert first");
    }
}

TEST(CaseConversion, RandomDependsOnClockAndRegionAndLeavesNonLetters) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz 0123-!";
    const std::string first = convert_text_case(text, TextCaseKind::random, 77, 0);
    EXPECT_EQ(first, convert_text_case(text, TextCaseKind::random, 77, 0));
    // Same clock value but another region number, so two selections converted together do not
    // share a pattern.
    EXPECT_NE(first, convert_text_case(text, TextCaseKind::random, 77, 1));
    EXPECT_TRUE(first.ends_with(" 0123-!"));
    // Repeats the first xorshift step for clock value 77 and region 0; the lowest bit then decides
    // whether the first letter is upper case. Changing the constants or shifts in the converter
    // must be matched here.
    std::uint64_t x = (77ULL * 0x9E3779B97F4A7C15ULL) ^ 0xA0761D6478BD642FULL;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    EXPECT_EQ(first[0], (x & 1) != 0 ? 'A' : 'a');
}

}  // namespace
}  // namespace quillmark
