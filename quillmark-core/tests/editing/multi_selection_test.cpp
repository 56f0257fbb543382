/*
 * Tests the commands that add, skip, remove and collapse selections, and the record that remembers
 * a rectangular one. The table cases pass marked text and a command to run_marked, then compare
 * the marked result and the status, where a refusal shows its error text. The later tests call the
 * functions with byte offsets: a region is written as anchor and head, and a selection adds the
 * index of its main region. The rectangle record carries a stamp that must keep up with undo and
 * redo to stay valid.
 */
#include "quillmark/editing/multi_selection.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct SelectCase {
    // This becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* input;
    std::function<EditResult(const TextSource&, const Selection&)> command;
    const char* expected;
    const char* status;
};

class SelectTable : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectTable, ChangesOnlyTheSelection) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, c.command);
    // The expected string holds the document text as well as the marks, so a command that altered
    // the text would fail here too.
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// The mode is captured by value because the lambda is kept in the parameter table and runs long
// after this function has returned. The default mode reports itself as ignore case and substring,
// while {false, true} means ignore case and whole word.
auto next(MultiSelectMode mode = {}) {
    return [mode](const TextSource& t, const Selection& s) {
        return select_all_occurrences(t, s, OccurrenceScope::next, mode);
    };
}
// With whole words, "oo" in "foo" finds nothing because a word character stands before it. "-x"
// does match inside "a-x", since a pattern that begins with a non-word character needs no boundary
// on that side.
auto all(MultiSelectMode mode = {}) {
    return [mode](const TextSource& t, const Selection& s) {
        return select_all_occurrences(t, s, OccurrenceScope::all, mode);
    };
}
// The newest region gives way to the next match, so the count stays the same: of three a's with
// the first two selected, the first and third remain.
auto skip() {
    return [](const TextSource& t, const Selection& s) { return skip_to_next_occurrence(t, s, {}); };
}
// The new caret keeps its column where the line is long enough and otherwise goes to the line's
// end: from column 10 onto "abcd" it lands after the d.
auto caret(CaretSide side) {
    return [side](const TextSource& t, const Selection& s) { return add_caret_above_below(t, s, side); };
}
// The anchor and head give two columns, in whichever order they come. In the bottom right case
// they are 7 and 1, so each line selects bytes 1 to 7, and the status counts from one and says
// 2–8. A line that ends before the left column's text gets a caret.
auto rectangle() {
    return [](const TextSource& t, const Selection& s) { return plan_rectangular_selection(t, s); };
}

// Rows whose command is refused or finds nothing new repeat their input as the expected text,
// which shows that the selection survives. The parser makes the last region the main one, so
// "next" starts its search from there and may wrap to the start of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectTable,
    ::testing::Values(
        SelectCase{"next_from_a_caret", "f‸oo bar foo", next(), "«foo» bar «foo»",
                   "Added next occurrence — 2 selected (ignore case, substring)"},
        SelectCase{"next_when_all_taken", "«foo» bar «foo»", next(), "«foo» bar «foo»",
                   "All matching occurrences are already selected"},
        SelectCase{"caret_after_a_word", "foo‸ bar", next(), "foo‸ bar",
                   "All matching occurrences are already selected"},
        SelectCase{"caret_between_spaces", "a ‸ b", next(), "a ‸ b", "select text or place the caret in a word"},
        SelectCase{"whole_word_all_finds_none", "f«oo» foo", all({false, true}), "f«oo» foo",
                   "No occurrences match the selected mode"},
        SelectCase{"substring_all", "f«oo» foo", all(), "f«oo» f«oo»",
                   "Selected all 2 occurrences (ignore case, substring)"},
        SelectCase{"leading_non_word_character", "a-x y «-x»", all({false, true}), "a«-x» y «-x»",
                   "Selected all 2 occurrences (ignore case, whole word)"},
        SelectCase{"next_wraps_around", "a a «a»", next(), "«a» a «a»",
                   "Added next occurrence — 2 selected (ignore case, substring)"},
        SelectCase{"skip_keeps_the_count", "«a» «a» a", skip(), "«a» a «a»",
                   "Skipped current and selected next occurrence — 2 selected (ignore case, substring)"},
        SelectCase{"caret_below_onto_a_short_line", "0123456789‸\nabcd", caret(CaretSide::below), "0123456789‸\nabcd‸",
                   "2 active carets"},
        SelectCase{"caret_below_the_last_line", "a‸", caret(CaretSide::below), "a‸", "No line below the last caret"},
        SelectCase{"rectangle_from_bottom_right", "a»bcdefghij\nabcdefghij\nabcdefg«hij", rectangle(),
                   "a«bcdefg»hij\na«bcdefg»hij\na«bcdefg»hij", "Rectangular selection across 3 lines at columns 2–8"},
        SelectCase{"rectangle_short_line_caret", "a«bc\nx\nabc»d", rectangle(), "a«bc»\nx‸\na«bc»d",
                   "Rectangular selection across 3 lines at columns 2–4"},
        SelectCase{"rectangle_within_a_line", "a«bc»", rectangle(), "a«bc»",
                   "The selection must span at least two lines"},
        SelectCase{"rectangle_of_carets", "‸a‸\n‸", rectangle(), "‸a‸\n‸",
                   "Select one non-empty range across two or more lines first"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultiSelection, UndoLatestAddedMakesThePreviousOnePrimary) {
    Selection three{{{0, 1}, {2, 3}, {4, 5}}, 2};
    const auto undone = undo_latest_added_selection(three);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->selection, (Selection{{{0, 1}, {2, 3}}, 1}));
    EXPECT_EQ(undone->status, "Removed the latest multi-selection — 2 remain");
    const auto again = undo_latest_added_selection(undone->selection);
    EXPECT_EQ(again->status, "Removed the latest multi-selection — 1 remains");
    // One region is left, and it counts as the original rather than an added one.
    EXPECT_EQ(undo_latest_added_selection(again->selection).error(), "There is no added multi-selection to undo");
    // The first region removed: the last one becomes primary.
    const auto first = undo_latest_added_selection(Selection{{{0, 1}, {2, 3}, {4, 5}}, 0});
    EXPECT_EQ(first->selection.main, 1u);
}

TEST(MultiSelection, RectangleRecordCountsOnlyWhileTheSelectionIsUnchanged) {
    const std::string text = "abcdef\nabcdef";
    // Offset 10 is column 3 of the second line, which starts at 7. The rectangle therefore spans
    // columns 1 to 3, with the regions {1, 3} and {8, 10}.
    const auto plan = make_rectangular_selection(text, single_region(1, 10));
    ASSERT_TRUE(plan);
    const RectangularSelection record{plan->ranges, std::nullopt, 7, 42, plan->left_column};
    EXPECT_TRUE(valid_rectangular_selection(record, 7, 42, plan->selection));
    EXPECT_FALSE(valid_rectangular_selection(record, 8, 42, plan->selection));
    EXPECT_FALSE(valid_rectangular_selection(record, 7, 43, plan->selection));
    // The numbers match here, but the live selection is no longer the recorded one.
    EXPECT_FALSE(valid_rectangular_selection(record, 7, 42, single_region(1, 3)));
    RectangularSelection rewritten = record;
    rewritten.previous_regions = std::vector<SearchMatch>{{1, 3}};
    // The same selection that was refused above now counts, because it equals the previous
    // regions.
    EXPECT_TRUE(valid_rectangular_selection(rewritten, 7, 42, single_region(1, 3)));
    EXPECT_FALSE(valid_rectangular_selection(std::nullopt, 7, 42, plan->selection));

    // Redaction rewrites the regions; the record follows and still counts at the new stamp.
    const Selection masked{{{1, 7}, {11, 17}}, 1};
    const RectangularSelection carried = rewritten_rectangular_selection(record, plan->selection, masked, 43);
    EXPECT_TRUE(valid_rectangular_selection(carried, 7, 43, masked));
    EXPECT_TRUE(valid_rectangular_selection(carried, 7, 43, plan->selection));
    EXPECT_EQ(carried.left_column, record.left_column);
}

// Undo and redo: the record follows the selection they leave when it is its regions (the stamp
// moves) or its previous regions (the two swap), and stays as it is for any other selection.
TEST(MultiSelection, TheRectangleFollowsUndoAndRedo) {
    // Two letters become two masks of three bytes each, so {1, 3} grows to {1, 7} and the second
    // region moves on by four, to {12, 18}.
    const std::vector<SearchMatch> before{{1, 3}, {8, 10}}, masked{{1, 7}, {12, 18}};
    const Selection undone{{{1, 3}, {8, 10}}, 1}, redone{{{1, 7}, {12, 18}}, 1};
    RectangularSelection record{masked, before, 7, 42, 1};
    follow_history_move(record, undone, 43);
    EXPECT_EQ(record, (RectangularSelection{before, masked, 7, 43, 1}));
    follow_history_move(record, redone, 44);
    EXPECT_EQ(record, (RectangularSelection{masked, before, 7, 44, 1}));
    follow_history_move(record, redone, 45);
    EXPECT_EQ(record, (RectangularSelection{masked, before, 7, 45, 1}));
    // An unrelated selection leaves the stamp at 45, so the record no longer counts at stamp 46.
    follow_history_move(record, single_region(0, 0), 46);
    EXPECT_EQ(record, (RectangularSelection{masked, before, 7, 45, 1}));
    // A record without previous regions only ever moves its stamp.
    RectangularSelection made{before, std::nullopt, 7, 42, 1};
    // The selection is not the record's regions and there are no previous ones to match, so even
    // the stamp stays at 42.
    follow_history_move(made, redone, 43);
    EXPECT_EQ(made, (RectangularSelection{before, std::nullopt, 7, 42, 1}));
    EXPECT_EQ(selection_ranges(redone), masked);
}

TEST(MultiSelection, CollapseKeepsTheLatestAddedCaret) {
    // The latest added region is the main one, index 0 here, not the last in the list. The caret
    // goes to its head, offset 2.
    const EditOutcome outcome = collapse_to_one_caret(Selection{{{0, 2}, {5, 3}}, 0});
    EXPECT_EQ(outcome.selection, single_region(2, 2));
    EXPECT_EQ(outcome.status, "Collapsed to one caret");
}

}  // namespace
}  // namespace quillmark
