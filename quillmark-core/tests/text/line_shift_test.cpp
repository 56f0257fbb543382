/*
 * Checks that folds and hidden lines stay attached to their text while the text is edited. Each
 * edit changes a plain string, is summed up as a LineShift, and is then passed to the
 * DocumentSyntaxState, whose regions and hidden ranges are compared with the expected line
 * numbers. The string must be changed first, because the shift is computed from the new text. Line
 * numbers start at zero, and ranges include both ends.
 */
#include "quillmark/text/line_shift.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quillmark/syntax/document_syntax_state.hpp"

namespace quillmark {
namespace {

// The last line gets no LF, so the text has exactly as many lines as asked for. Lines up to L9
// take three bytes with their LF, which the removal lengths rely on.
std::string numbered_lines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "L" + std::to_string(i) + (i + 1 < count ? "\n" : "");
    return text;
}

// Looks at the text as it is now, so offsets taken before an edit must be asked for again after
// it.
std::size_t line_start(const std::string& text, std::size_t line) {
    return TextSource(std::string_view(text)).line_start(line);
}

// Applies a replacement to `text` and describes it the way the editor reports it.
LineShift replace(std::string& text, std::size_t position, std::size_t removed, const std::string& inserted) {
    // Counted before the replacement, because the removed breaks cannot be recovered from the new
    // text that line_shift_for_change receives.
    const std::size_t breaks = static_cast<std::size_t>(std::count(
        text.begin() + static_cast<long>(position), text.begin() + static_cast<long>(position + removed), '\n'));
    text.replace(position, removed, inserted);
    return line_shift_for_change(TextSource(std::string_view(text)), position, removed, inserted.size(), breaks);
}

struct FoldMendCase {
    const char* name;
    // The change, as (line, column) of its start, bytes removed and text inserted.
    std::size_t line;
    std::size_t column;
    // Whole lines are written as multiples of three: 3 * 3 takes out three lines with their
    // breaks.
    std::size_t removed;
    std::string inserted;
    std::optional<LineRange> fold_after;  // the 4–8 fold region afterwards
    std::vector<LineRange> hidden_after;  // what the views hide afterwards
};

// A collapsed region 4–8 (lines 5–8 hidden) in twelve lines "L0".."L11"; every line is 2 bytes + LF.
TEST(FoldMend, CollapsedFoldAndHiddenLinesFollowTheirText) {
    const std::vector<FoldMendCase> cases = {
        {"lines inserted above", 1, 0, 0, "a\nb\n", LineRange{6, 10}, {{7, 10}}},
        {"line inserted at the fold's first line start", 4, 0, 0, "x\n", LineRange{5, 9}, {{6, 9}}},
        {"line break typed at the end of the fold's first line", 4, 2, 0, "\n", LineRange{4, 9}, {{5, 9}}},
        {"lines inserted inside", 6, 0, 0, "a\nb\n", LineRange{4, 10}, {{5, 10}}},
        {"line break typed at the end of the last line", 8, 2, 0, "\n", LineRange{4, 8}, {{5, 8}}},
        {"lines inserted below", 10, 0, 0, "a\n", LineRange{4, 8}, {{5, 8}}},
        {"typing inside a line", 2, 1, 0, "zz", LineRange{4, 8}, {{5, 8}}},
        {"line deleted above", 1, 0, 3, "", LineRange{3, 7}, {{4, 7}}},
        {"line deleted inside", 6, 0, 3, "", LineRange{4, 7}, {{5, 7}}},
        {"deleted from above into the fold", 2, 1, 3 * 3, "", LineRange{2, 5}, {{3, 5}}},
        {"deleted across the whole fold", 3, 0, 6 * 3, "", std::nullopt, {}},
        {"deleted from inside to below", 6, 2, 3 * 3, "", LineRange{4, 6}, {{5, 6}}},
    };
    for (const FoldMendCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = numbered_lines(12);
        DocumentSyntaxState state;
        SyntaxAnalysis analysis;
        // Byte offsets run from the start of L4 to the end of L8, two bytes into that line; the
        // line numbers follow.
        analysis.folds = {FoldRegion{line_start(text, 4), line_start(text, 8) + 2, 4, 8}};
        state.apply_syntax_results(TextSource(std::string_view(text)), analysis, {});
        // Collapsing needs the region to be known already, so it comes after the results are
        // applied.
        ASSERT_TRUE(state.toggle_fold_at_line(4));

        const LineShift shift = replace(text, line_start(text, c.line) + c.column, c.removed, c.inserted);
        (void)state.map_through_change(shift);

        if (c.fold_after) {
            // Fatal, because the next lines index the first region.
            ASSERT_EQ(state.fold_regions().size(), 1u);
            EXPECT_EQ(state.fold_regions()[0].start_line, c.fold_after->first);
            EXPECT_EQ(state.fold_regions()[0].end_line, c.fold_after->last);
            EXPECT_EQ(state.collapsed_folds(), std::set<std::size_t>{c.fold_after->first});
            // Without deletions the fold's first line still holds the text that started it.
            if (c.removed == 0) {
                EXPECT_EQ(text.substr(line_start(text, c.fold_after->first), 2), "L4");
            }
        } else {
            EXPECT_TRUE(state.fold_regions().empty());
            EXPECT_TRUE(state.collapsed_folds().empty());
        }
        // Checked for both outcomes: a fold that vanished must not leave hidden lines behind.
        EXPECT_EQ(state.merged_hidden_ranges(), c.hidden_after);
    }
}

TEST(FoldMend, HandHiddenLinesFollowAndVanishWithTheirText) {
    std::string text = numbered_lines(10);
    DocumentSyntaxState state;
    // This range belongs to no fold, so it has to be moved on its own.
    state.add_hidden_range({3, 5});

    (void)state.map_through_change(replace(text, line_start(text, 0), 0, "new\n"));
    EXPECT_EQ(state.hidden_ranges(), (std::vector<LineRange>{{4, 6}}));
    EXPECT_EQ(text.substr(line_start(text, 4), 2), "L3");

    // Removing exactly the hidden lines removes the range; no other line becomes hidden.
    EXPECT_TRUE(state.map_through_change(replace(text, line_start(text, 4), 3 * 3, "")));
    EXPECT_TRUE(state.hidden_ranges().empty());
    EXPECT_TRUE(state.merged_hidden_ranges().empty());
}

TEST(FoldMend, AtLeastOneLineStaysVisible) {
    std::string text = numbered_lines(4);
    DocumentSyntaxState state;
    state.add_hidden_range({1, 3});
    // Deleting the only visible line would leave every line hidden.
    (void)state.map_through_change(replace(text, 0, 3, ""));
    // L0 is gone and the three remaining lines are those that were hidden; the merged result gives
    // way and hides none.
    EXPECT_TRUE(state.merged_hidden_ranges().empty());
}

TEST(FoldMend, LaterResultsReplaceMovedFolds) {
    std::string text = numbered_lines(12);
    DocumentSyntaxState state;
    SyntaxAnalysis analysis;
    analysis.folds = {FoldRegion{0, 0, 4, 8}};
    state.apply_syntax_results(TextSource(std::string_view(text)), analysis, {});
    (void)state.toggle_fold_at_line(4);
    (void)state.map_through_change(replace(text, 0, 0, "x\n"));
    // The inserted line moved the collapsed fold from 4–8 to 5–9, and the new results report a
    // fold at that place plus another one.
    analysis.folds = {FoldRegion{0, 0, 5, 9}, FoldRegion{0, 0, 10, 12}};
    state.apply_syntax_results(TextSource(std::string_view(text)), analysis, {});
    EXPECT_EQ(state.fold_regions().size(), 2u);
    EXPECT_EQ(state.collapsed_folds(), std::set<std::size_t>{5});
    EXPECT_EQ(state.merged_hidden_ranges(), (std::vector<LineRange>{{6, 9}}));
}

}  // namespace
}  // namespace quillmark
