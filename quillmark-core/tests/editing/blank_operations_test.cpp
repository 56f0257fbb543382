/*
 * Checks the operations that trim, join and convert blanks, first through a table of marked texts
 * and then against a simple second implementation on random input. plan_blank_operation returns
 * edits, a selection and a status, or an error; run_marked shows them as one marked string, with
 * the text unchanged on refusal. A caret makes the operation cover the whole text, while a
 * selection limits it to the lines it touches. The random test relies on that by passing an empty
 * region at offset 0.
 */
#include "quillmark/editing/blank_operations.hpp"

#include <gtest/gtest.h>

#include <random>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct BlankCase {
    const char* name;
    const char* input;
    BlankOperation operation;
    std::size_t tab_width;
    const char* expected;
    const char* status;
};

class BlankTable : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankTable, RewritesTheLines) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return plan_blank_operation(text, selection, c.operation, c.tab_width);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// A selection that starts inside a line still has that line's leading blanks trimmed, and the
// result is widened to whole lines. One that ends right after a line feed does not take in the
// next line, hence "1 line" for two visible ones. For tabs, "ab  cd e" at width 4 has its two
// spaces reach column 4, so they become a tab, but the single space before e ends at column 7 and
// stays. Five leading spaces become one tab and one space.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlankTable,
    ::testing::Values(
        BlankCase{"caret_trims_every_line", "a  \nb‸ \t\nc", BlankOperation::trim_trailing, 4, "a\nb‸\nc",
                  "Trimmed trailing spaces across 3 lines"},
        BlankCase{"selection_takes_whole_lines", "x\n  a«b\n  c\n  d»d\n  e", BlankOperation::trim_leading, 4,
                  "x\n«ab\nc\ndd\n»  e", "Trimmed leading spaces across 3 lines"},
        BlankCase{"selection_ending_after_a_line_feed", "«  a\n»  b", BlankOperation::trim_leading, 4, "«a\n»  b",
                  "Trimmed leading spaces across 1 line"},
        BlankCase{"trim_and_join_joins_the_next_line", "«a  \n  b\n»c", BlankOperation::trim_and_join, 4, "«a b »c",
                  "Trimmed spaces and joined lines across 2 lines"},
        BlankCase{"line_endings_to_spaces_takes_the_selection", "«x\n»y", BlankOperation::line_endings_to_spaces, 4,
                  "«x »y", "Converted line endings to spaces across 1 line"},
        BlankCase{"line_endings_to_spaces_on_a_caret", "a\nb‸\nc", BlankOperation::line_endings_to_spaces, 4, "a b‸ c",
                  "Converted line endings to spaces across 3 lines"},
        BlankCase{"tabs_to_spaces", "ab\tc\n\t‸x", BlankOperation::tabs_to_spaces, 4, "ab  c\n    ‸x",
                  "Converted tabs to spaces across 2 lines"},
        BlankCase{"spaces_to_tabs", "ab  cd e\n        x‸", BlankOperation::spaces_to_tabs, 4, "ab\tcd e\n\t\tx‸",
                  "Converted spaces to tabs across 2 lines"},
        BlankCase{"leading_spaces_to_tabs_only_lead", "     a  b‸", BlankOperation::leading_spaces_to_tabs, 4,
                  "\t a  b‸", "Converted leading spaces to tabs across 1 line"},
        BlankCase{"a_tab_never_stands_for_one_column", "   a‸", BlankOperation::leading_spaces_to_tabs, 4, "   a‸",
                  "Converted leading spaces to tabs — no changes needed"},
        BlankCase{"caret_keeps_its_column_in_a_run", "  ‸      x", BlankOperation::spaces_to_tabs, 4, "\t‸\tx",
                  "Converted spaces to tabs across 1 line"},
        BlankCase{"already_trimmed", "a\nb‸", BlankOperation::trim_both, 4, "a\nb‸",
                  "Trimmed leading and trailing spaces — no changes needed"},
        BlankCase{"two_carets_are_refused", "‸a ‸", BlankOperation::trim_both, 4, "‸a ‸",
                  "Blank operations require one caret or one continuous selection"},
        BlankCase{"tab_width_zero_is_refused", "a ‸", BlankOperation::trim_trailing, 0, "a ‸",
                  "tab width must be greater than zero"},
        BlankCase{"backward_selection_stays_backward", "»a \nb «\nc", BlankOperation::trim_trailing, 4, "»a\nb\n«c",
                  "Trimmed trailing spaces across 2 lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlankOperations, SelectionInsideACharacterIsRefused) {
    // The first character takes bytes 0 and 1, so a region starting at 1 cuts it in half.
    const auto result = plan_blank_operation("\u00e9 ", single_region(1, 2), BlankOperation::trim_both, 4);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the selection is outside the document or a UTF-8 character");
}

// The whole text after one operation, by a plain model of the per-line rules.
std::string model(const std::string& text, BlankOperation operation, std::size_t tab_width) {
    // Collects one line at a time and flushes it at each line feed. It knows tabs_to_spaces,
    // trim_trailing and trim_both; another operation passed in would be treated as trim_both.
    std::string out;
    std::size_t column = 0;
    std::string line;
    const auto flush = [&](bool line_feed) {
        if (operation == BlankOperation::tabs_to_spaces) {
            std::string expanded;
            for (const char c : line) {
                if (c == '\t') {
                    // Adds one space before testing the column, so a tab standing exactly on a
                    // stop still moves to the next: at column 4 with width 4 it gives four spaces,
                    // not none. Byte length serves as the column because the random alphabet is
                    // ASCII.
                    do expanded += ' ';
                    while (expanded.size() % tab_width != 0);
                } else {
                    expanded += c;
                }
            }
            line = expanded;
        } else {
            const auto first = line.find_first_not_of(" \t");
            const auto last = line.find_last_not_of(" \t");
            // An empty or all-blank line has no first character to keep. It must be handled before
            // the trim_both branch, where substr with npos as its start would throw.
            if (first == std::string::npos) {
                line.clear();
            } else if (operation == BlankOperation::trim_trailing) {
                line = line.substr(0, last + 1);
            } else {
                line = line.substr(first, last + 1 - first);
            }
        }
        out += line;
        // The line feed is added back after the line is rewritten, so trailing blanks before it
        // are seen as trailing.
        if (line_feed) out += '\n';
        line.clear();
    };
    (void)column;
    for (const char c : text) {
        if (c == '\n') {
            flush(true);
        } else {
            line += c;
        }
    }
    // The text after the last line feed has no line feed to trigger a flush; without this call it
    // would be lost.
    flush(false);
    return out;
}

TEST(BlankOperations, MatchAPlainModelOnRandomText) {
    // SEED replays a failing run, as the seed is printed with each failure; without it the fixed
    // default makes every run use the same texts.
    const char* seed_text = std::getenv("SEED");
    const unsigned seed = seed_text ? static_cast<unsigned>(std::stoul(seed_text)) : 20261217u;
    std::mt19937 random(seed);
    const std::string alphabet = " \t\nab";
    for (int iteration = 0; iteration < 500; ++iteration) {
        std::string text;
        // Lengths run from 0 to 29, so empty text is tried too, and tab widths run from 1 to 5.
        const int length = static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const std::size_t tab_width = 1 + random() % 5;
        for (const BlankOperation operation :
             {BlankOperation::trim_trailing, BlankOperation::trim_both, BlankOperation::tabs_to_spaces}) {
            const auto result = plan_blank_operation(text, single_region(0, 0), operation, tab_width);
            ASSERT_TRUE(result) << "seed " << seed;
            EXPECT_EQ(apply_text_edits(text, result->edits), model(text, operation, tab_width))
                << "seed " << seed << " text «" << text << "» op " << static_cast<int>(operation);
        }
        // Rewriting runs with tabs keeps every column: expanding both gives the same text.
        const auto tabs = plan_blank_operation(text, single_region(0, 0), BlankOperation::spaces_to_tabs, tab_width);
        ASSERT_TRUE(tabs);
        const std::string tabbed = apply_text_edits(text, tabs->edits);
        // The tabbed text may differ from the original, so the two are compared after expansion,
        // where equal strings mean that the letters kept their columns.
        EXPECT_EQ(model(tabbed, BlankOperation::tabs_to_spaces, tab_width),
                  model(text, BlankOperation::tabs_to_spaces, tab_width))
            << "seed " << seed << " text «" << text << "»";
        const auto again = plan_blank_operation(tabbed, single_region(0, 0), BlankOperation::spaces_to_tabs, tab_width);
        ASSERT_TRUE(again);
        // A second pass over its own output must find nothing left to do.
        EXPECT_TRUE(again->edits.empty()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace quillmark
