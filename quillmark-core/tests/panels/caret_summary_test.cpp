/*
 * Checks the numbers worked out from a rope, a caret offset and a list of selected ranges. Offsets
 * go in as bytes, while columns and one of the selection counts come out in characters. A caret or
 * range end that is past the text or inside a character yields no summary at all.
 */
#include "quillmark/panels/caret_summary.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(CaretSummary, NumbersOfValidPositions) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t caret;
        std::vector<CaretRange> ranges;
        CaretSelectionSummary summary;
    };
    const std::string e_acute = "\xC3\xA9";
    // The expected values begin with the text's bytes and lines, then the caret's line, column and
    // byte offset, then the number of ranges. Overlaps count once: in "selected characters" the
    // ranges share the second é, giving 3 characters that take 5 bytes, but still 2 ranges.
    const std::vector<Case> cases = {
        {"empty text", "", 0, {}, {0, 1, 1, 1, 0, 0, 0, 0}},
        {"touching ranges", "0123456789", 9, {{0, 5}, {5, 9}}, {10, 1, 1, 10, 9, 2, 9, 9}},
        {"nested ranges", "0123456789", 0, {{0, 5}, {2, 4}}, {10, 1, 1, 1, 0, 2, 5, 5}},
        {"reverse order", "0123456789", 0, {{5, 9}, {0, 5}}, {10, 1, 1, 1, 0, 2, 9, 9}},
        {"bare carets dropped", "abc", 1, {{1, 1}, {2, 2}}, {3, 1, 1, 2, 1, 0, 0, 0}},
        {"column in characters", "x\n" + e_acute + "z", 4, {}, {5, 2, 2, 2, 4, 0, 0, 0}},
        {"selected characters", e_acute + e_acute + "\n", 0, {{0, 4}, {2, 5}}, {5, 2, 1, 1, 0, 2, 3, 5}},
        {"caret at the end", "a\nb\n", 4, {}, {4, 3, 3, 1, 4, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A small chunk size puts chunk seams inside the counted stretches.
        const Rope rope(c.text, 4);
        const auto summary = normalize_selection_ranges(rope, c.caret, c.ranges);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(*summary, c.summary);
    }
}

TEST(CaretSummary, InvalidPositionsGiveNone) {
    const Rope text("a\xC3\xA9z");
    struct Case {
        const char* name;
        std::size_t caret;
        std::vector<CaretRange> ranges;
    };
    // The text holds 4 bytes, with é at 1 and 2, so the only valid offsets are 0, 1, 3 and 4.
    const std::vector<Case> cases = {
        {"caret inside a character", 2, {}},           {"caret past the text", 5, {}},
        {"range end past the text", 0, {{0, 6}}},      {"range start inside a character", 0, {{2, 4}}},
        {"range end inside a character", 0, {{0, 2}}}, {"start after end", 0, {{3, 1}}},
        {"a later range is bad", 0, {{0, 1}, {1, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalize_selection_ranges(text, c.caret, c.ranges), std::nullopt);
    }
}

}  // namespace
}  // namespace quillmark
