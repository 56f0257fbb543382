/*
 * Checks how long lines are cut into pieces for display and how offsets and lines translate
 * between the text and what is shown. A table lists texts with the exact cuts expected, and a
 * random run compares the mapping in both directions with the string from displayed_text. A cut
 * adds one newline to the display and nothing to the text, so the two drift apart by one byte per
 * cut.
 */
#include "quillmark/text/display_breaks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace quillmark {
namespace {

struct CutCase {
    const char* name;
    std::string text;
    // Counted in bytes without the newline: with 5, "abcde" stays whole while "abcdefg" is cut.
    std::size_t limit;
    // The most bytes a piece may hold, unless a single character is wider. With 3, "ab" before a
    // two-byte character ends at 2, since 3 would split the character; with 2, a three-byte
    // character still gets a piece to itself.
    std::size_t piece;
    std::vector<std::size_t> breaks;  // text offsets
};

// "é" is two bytes and "€" three: a cut never falls inside them.
const std::vector<CutCase> cut_cases = {
    {"no long line", "abc\ndefgh\n", 5, 2, {}},
    {"a line at the limit stays whole", "abcde\nxy", 5, 2, {}},
    {"a long line in pieces, its last piece shorter", "abcdefg\nxy", 5, 3, {3, 6}},
    {"the last line without a break", "xy\nabcdefgh", 5, 4, {7}},
    {"pieces end before a character",
     "ab\xC3\xA9"
     "cdef",
     5,
     3,
     {2, 5}},
    {"a three-byte character",
     "a\xE2\x82\xAC\xE2\x82\xAC"
     "bcd",
     5,
     3,
     {1, 4, 7}},
    {"a piece of one character", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 5, 2, {3, 6}},
    {"only long lines are cut", "abcdefgh\nab\nabcdefgh\n", 5, 4, {4, 16}},
};

class DisplayBreaksCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(DisplayBreaksCutTest, CutsLongLinesOnly) {
    const CutCase& c = GetParam();
    // A tiny chunk size puts chunk seams inside the lines and characters.
    const Rope text(c.text, 2);
    const DisplayBreaks breaks = DisplayBreaks::of(text, c.limit, c.piece);
    EXPECT_EQ(breaks.text_offsets(), c.breaks);
    std::string expected = c.text;
    // Inserting from the last cut to the first keeps the smaller offsets valid. For "abcdefg" with
    // cuts 3 and 6, the newline goes in at 6, then at 3.
    for (auto it = c.breaks.rbegin(); it != c.breaks.rend(); ++it) expected.insert(*it, "\n");
    EXPECT_EQ(displayed_text(text, breaks), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayBreaksCutTest, ::testing::ValuesIn(cut_cases), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in these names, and they must stay
    // distinct after the replacement.
    std::ranges::replace_if(
        name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

// Every position and line of the display against the displayed text itself, on random texts.
TEST(DisplayBreaks, PositionsAndLinesMatchTheDisplayedText) {
    const unsigned seed = std::getenv("SEED") ? static_cast<unsigned>(std::atoi(std::getenv("SEED"))) : 59;
    const int iterations = std::getenv("ITERATIONS") ? std::atoi(std::getenv("ITERATIONS")) : 200;
    std::mt19937 random(seed);
    const std::vector<std::string> atoms = {"a", "b", " ", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // The generator runs on from one iteration to the next, so replaying a failure takes the
        // same seed and enough iterations to reach the number shown.
        SCOPED_TRACE("SEED=" + std::to_string(seed) + " iteration " + std::to_string(iteration));
        std::string plain;
        const int atoms_count = static_cast<int>(random() % 80);
        for (int i = 0; i < atoms_count; ++i) {
            // Few line breaks, so that long lines come up.
            const std::size_t pick = random() % atoms.size();
            plain += atoms[pick] == "\n" && random() % 4 != 0 ? std::string("a") : atoms[pick];
        }
        const std::size_t limit = 1 + random() % 12;
        const std::size_t piece = 1 + random() % 6;
        const Rope text(plain, 3);
        const DisplayBreaks breaks = DisplayBreaks::of(text, limit, piece);
        const std::string shown = displayed_text(text, breaks);
        ASSERT_EQ(shown.size(), plain.size() + breaks.size());

        // Text to display and back; what a display position shows is the text's byte there.
        for (std::size_t offset = 0; offset <= plain.size(); ++offset) {
            const std::size_t display = breaks.to_display(offset);
            ASSERT_EQ(breaks.to_text(display), offset);
            // Where a piece starts, the display has both the inserted newline and the byte after
            // it. This pins to_display to the byte: with a first cut at 3, offset 3 shows at 4.
            if (offset < plain.size()) ASSERT_EQ(shown[display], plain[offset]) << offset;
        }
        std::size_t cut_count = 0;
        for (std::size_t display = 0; display <= shown.size(); ++display) {
            const std::size_t offset = breaks.to_text(display);
            ASSERT_LE(offset, plain.size());
            // An inserted newline has no byte of its own in the text, so going to the text and
            // back lands elsewhere, while a newline of the text returns to itself.
            if (display < shown.size() && shown[display] == '\n' && breaks.to_display(offset) != display) ++cut_count;
        }
        EXPECT_EQ(cut_count, breaks.size());
        // A piece never starts inside a character, and only lines over the limit are cut.
        for (const std::size_t offset : breaks.text_offsets()) {
            ASSERT_NE(static_cast<unsigned char>(plain[offset]) & 0xC0, 0x80) << offset;
            const std::size_t start = plain.rfind('\n', offset - 1);
            const std::size_t end = plain.find('\n', offset);
            const std::size_t line_start = start == std::string::npos ? 0 : start + 1;
            ASSERT_GT((end == std::string::npos ? plain.size() : end) - line_start, limit) << offset;
        }

        // Display lines against text lines: the first piece of each text line, then its others.
        std::size_t text_line = 0;
        bool first = true;
        std::size_t display_line = 0;
        // Running up to shown.size() itself also checks the last line when no newline follows it.
        for (std::size_t display = 0; display <= shown.size(); ++display) {
            const DisplayBreaks::TextLine mapped = breaks.text_line(display_line);
            ASSERT_EQ(mapped.line, text_line) << "display line " << display_line;
            ASSERT_EQ(mapped.first_piece, first) << "display line " << display_line;
            if (first) ASSERT_EQ(breaks.display_line(text_line), display_line);
            if (display == shown.size() || shown[display] != '\n') continue;
            const bool real = breaks.to_display(breaks.to_text(display)) == display;
            ++display_line;
            if (real) ++text_line;
            first = real;
        }
    }
}

TEST(DisplayBreaks, AnEmptyTextHasNone) {
    const DisplayBreaks breaks = DisplayBreaks::of(Rope());
    EXPECT_TRUE(breaks.empty());
    EXPECT_EQ(breaks.to_display(0), 0u);
    EXPECT_EQ(breaks.text_line(0).line, 0u);
}

}  // namespace
}  // namespace quillmark
