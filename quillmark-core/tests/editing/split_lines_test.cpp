/*
 * Tests the command that turns soft wraps into real line breaks. The table gives it marked text
 * and the wrap offsets, then compares the text, the selection and the status. The last test covers
 * split_lines_wrap_range, which says which lines a selection touches.
 */
#include "quillmark/editing/split_lines.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct SplitCase {
    const char* name;
    const char* input;
    // Byte offsets in the text before any break is inserted, each marking where a new line should
    // begin.
    std::vector<std::size_t> wraps;
    const char* expected;
    const char* status;
};

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, BreaksAtTheWrapPoints) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return plan_split_lines(text, selection, c.wraps);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

const char* const invalid = "the selection is outside the document or a UTF-8 character";

// In the first row the caret's line begins at 2, so wraps at 4 and 6 cut it into aa, bb and cc,
// and the selection then covers the split lines. A repeated wrap such as {3, 3} gives one break. A
// point at a line start, on a line feed, outside the touched lines or inside a character refuses
// the command and leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTable,
    ::testing::Values(
        SplitCase{"caret_line_becomes_three",
                  "x\naa‸bbcc\ny",
                  {4, 6},
                  "x\n«aa\nbb\ncc»\ny",
                  "Split 1 line at the editor width"},
        SplitCase{"spaces_stay_where_they_were", "‸ab cd", {3, 3}, "«ab \ncd»", "Split 1 line at the editor width"},
        SplitCase{"selection_to_a_line_start_leaves_it",
                  "«abcd\n»efgh",
                  {2},
                  "«ab\ncd»\nefgh",
                  "Split 1 line at the editor width"},
        SplitCase{"final_line_feed_stays_outside", "«abcd\n»", {2}, "«ab\ncd»\n", "Split 1 line at the editor width"},
        SplitCase{
            "last_line_without_a_line_feed", "ab\ncd‸ef", {5}, "ab\n«cd\nef»", "Split 1 line at the editor width"},
        SplitCase{"lines_that_fit", "«ab\n»cd", {}, "«ab\n»cd", "Selected lines already fit within the editor width"},
        SplitCase{"point_at_a_line_start", "«ab\ncd»", {3}, "«ab\ncd»", invalid},
        SplitCase{"point_at_a_line_feed", "«ab\ncd»", {2}, "«ab\ncd»", invalid},
        SplitCase{"point_outside_the_span", "a‸b\ncd", {4}, "a‸b\ncd", invalid},
        SplitCase{"point_inside_a_character", "‸\u00e9\u00e9", {1}, "‸\u00e9\u00e9", invalid},
        SplitCase{"two_lines_status", "«abcd\nefgh»", {2, 7}, "«ab\ncd\nef\ngh»", "Split 2 lines at the editor width"},
        SplitCase{"several_carets", "‸a‸b", {1}, "‸a‸b", "Split Lines requires one caret or continuous selection"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitLines, WrapRangeDropsALineStartedOnlyByTheSelectionEnd) {
    const std::string text = "ab\ncd\nef";
    // The third line starts at offset 6. A selection that ends there has taken nothing from it,
    // while one that ends at 7 has.
    EXPECT_EQ(split_lines_wrap_range(text, {1, 6}).last, 1u);
    EXPECT_EQ(split_lines_wrap_range(text, {1, 7}).last, 2u);
    EXPECT_EQ(split_lines_wrap_range(text, {4, 4}).first, 1u);
}

}  // namespace
}  // namespace quillmark
