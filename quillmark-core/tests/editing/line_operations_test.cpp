/*
 * Checks operations on whole lines: sorting, joining, reversing, removing and shuffling. A table
 * row goes through run_marked, which parses the markup, plans the operation, applies it and prints
 * the result as markup, so a row fixes the text, the selection and the status together. Selections
 * outside the text, inside a character or without regions are built by hand and given to
 * plan_line_operation directly. The last tests cover the numeric codes of an operation and the
 * seeded shuffle.
 */
#include "quillmark/editing/line_operations.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

// For operations other than sorting; the key and direction are only there to fill the struct.
LineOperation op(LineOperationKind kind) { return {kind, LineSortKey::lexicographic, SortDirection::ascending}; }
LineOperation sort(LineSortKey key, SortDirection direction = SortDirection::ascending) {
    return {LineOperationKind::sort_lines, key, direction};
}

struct LineOperationCase {
    const char* name;
    const char* input;
    LineOperation operation;
    // On a refusal this equals the input, because run_marked then returns the markup it was given.
    const char* expected;
    // The success status or the refusal text. A run that changes nothing is still a success and
    // says so.
    const char* status;
};

class LineOperationTable : public ::testing::TestWithParam<LineOperationCase> {};

TEST_P(LineOperationTable, GivesTheTextSelectionAndStatus) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        // No row shuffles or sorts by locale, so neither 42 nor en-US decides an expected text.
        return plan_line_operation(text, selection, c.operation, {std::uint64_t{42}, std::string("en-US")});
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// The count is of the lines the operation took in, not of those that moved.
const char* const three_lines = "Sorted lines lexicographically ascending across 3 lines";

// A selection that ends at the start of a line leaves that line out: "z«3\nc\nb\n»l6" sorts z3, c
// and b. A caret alone takes the whole text, with the empty line after a final line feed. Joining
// puts one space between parts and none for an empty line, so "a", "  b", "" and "c " give "a   b
// c ". Carets on consecutive lines form a rectangle: in zz‸c, yy‸b, xx‸a the keys are c, b and a,
// whole lines move, and one selection covers the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineOperationTable,
    ::testing::Values(
        LineOperationCase{"caret_sorts_the_empty_last_line", "‸b\na\n", sort(LineSortKey::lexicographic), "‸\na\nb",
                          three_lines},
        LineOperationCase{"remove_empty_takes_the_final_line_feed", "a\n\nb‸\n",
                          op(LineOperationKind::remove_empty_lines), "a\nb‸", "Removed empty lines across 4 lines"},
        LineOperationCase{"selection_to_a_line_start_leaves_that_line", "x\ny\nz«3\nc\nb\n»l6\n",
                          sort(LineSortKey::lexicographic), "x\ny\n«b\nc\nz3»\nl6\n", three_lines},
        LineOperationCase{"one_line_is_too_few_to_join", "a«b\n»c", op(LineOperationKind::join_lines), "a«b\n»c",
                          "select at least two complete lines"},
        LineOperationCase{"one_line_is_too_few_to_sort", "a«b\n»c", sort(LineSortKey::length), "a«b\n»c",
                          "select at least two complete lines"},
        LineOperationCase{"one_line_is_enough_for_blanks", "a«b\n»c", op(LineOperationKind::remove_blank_lines),
                          "a«b\n»c", "Removed blank lines — no changes needed"},
        LineOperationCase{"duplicates_compare_bytes", "‸a\nA\na \na", op(LineOperationKind::remove_duplicate_lines),
                          "‸a\nA\na ", "Removed duplicate lines across 4 lines"},
        LineOperationCase{"consecutive_duplicates", "‸x\nx\ny\nx",
                          op(LineOperationKind::remove_consecutive_duplicate_lines), "‸x\ny\nx",
                          "Removed consecutive duplicate lines across 4 lines"},
        LineOperationCase{"join_adds_one_space_at_most", "‸a\n  b\n\nc ", op(LineOperationKind::join_lines),
                          "‸a   b c ", "Joined lines across 4 lines"},
        LineOperationCase{"blank_lines_are_spaces_and_tabs_only", "‸\t\t \n\u00a0\nx",
                          op(LineOperationKind::remove_blank_lines), "‸\u00a0\nx",
                          "Removed blank lines across 3 lines"},
        LineOperationCase{"reverse_of_a_palindrome_needs_no_change", "‸a\nb\na",
                          op(LineOperationKind::reverse_line_order), "‸a\nb\na",
                          "Reversed line order — no changes needed"},
        LineOperationCase{"zero_width_rectangle_sorts_by_the_rest", "h0\nh1\nh2\nzz‸c\nyy‸b\nxx‸a\nt",
                          sort(LineSortKey::lexicographic), "h0\nh1\nh2\n«xxa\nyyb\nzzc»\nt", three_lines},
        LineOperationCase{"rectangle_with_a_gap_is_refused", "h0\nzz‸c\nyyb\nxx‸a\n", sort(LineSortKey::lexicographic),
                          "h0\nzz‸c\nyyb\nxx‸a\n", "Rectangular sorting requires one region on each consecutive line"},
        LineOperationCase{"two_regions_on_one_line_are_refused", "z‸z‸c\nyyb\n", sort(LineSortKey::lexicographic),
                          "z‸z‸c\nyyb\n", "Rectangular sorting requires one region on each consecutive line"},
        LineOperationCase{"rectangle_keeps_an_empty_last_line", "‸b\n‸", sort(LineSortKey::lexicographic), "«\nb»",
                          "Sorted lines lexicographically ascending across 2 lines"},
        LineOperationCase{"several_carets_only_sort", "‸a\n‸a", op(LineOperationKind::remove_duplicate_lines), "‸a\n‸a",
                          "This line operation requires one caret or one continuous selection"},
        LineOperationCase{"backward_selection_stays_backward", "l1\n»c\nb\na«\nl5", sort(LineSortKey::lexicographic),
                          "l1\n»a\nb\nc«\nl5", three_lines},
        LineOperationCase{"last_lines_before_the_final_line_feed", "x\n«b\na\n»", sort(LineSortKey::lexicographic),
                          "x\n«a\nb»\n", "Sorted lines lexicographically ascending across 2 lines"},
        LineOperationCase{"number_error_names_the_document_line", "x\n«3\n1.2.3\n»", sort(LineSortKey::dot_decimals),
                          "x\n«3\n1.2.3\n»", "line 3 does not begin with a valid number"},
        LineOperationCase{"length_descending_status", "«abc\na\nab»",
                          sort(LineSortKey::length, SortDirection::descending), "«abc\nab\na»",
                          "Sorted lines by length descending across 3 lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineOperations, SelectionPastTheTextOrInsideACharacterIsRefused) {
    const std::string text = "\u00e9\nb";
    // é takes bytes 0 and 1 of a 4-byte text, so 99 lies past the end and 1 lies inside the
    // character.
    for (const auto& selection : {single_region(0, 99), single_region(1, 3)}) {
        const auto result = plan_line_operation(text, selection, sort(LineSortKey::lexicographic), {});
        // ASSERT, because error() may only be read when the result holds no value.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "the selection is outside the document or a UTF-8 character");
    }
}

// A selection with no regions gets a text of its own, apart from the one for regions in the wrong
// place.
TEST(LineOperations, SortWithoutRegionsNeedsASelection) {
    const auto result = plan_line_operation("a\nb", Selection{}, sort(LineSortKey::lexicographic), {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No active selection");
}

TEST(LineOperations, CodesRoundTripAndRefuseUnknownValues) {
    // Kinds 0 to 8 are valid and 9 is refused. The second code is valid at 7 and refused at 8.
    for (std::uint8_t kind = 0; kind <= 8; ++kind) {
        const auto operation = LineOperation::from_code(kind, 7);
        ASSERT_TRUE(operation);
        EXPECT_EQ(operation->code()[0], kind);
    }
    // The loop would still pass if two kinds traded numbers; these lines tie a number to a named
    // kind.
    EXPECT_EQ(LineOperation::from_code(2, 0)->kind, LineOperationKind::remove_duplicate_lines);
    EXPECT_EQ(LineOperation::from_code(8, 0)->kind, LineOperationKind::randomize_line_order);
    EXPECT_FALSE(LineOperation::from_code(9, 0));
    EXPECT_FALSE(LineOperation::from_code(0, 8));
}

TEST(LineOperations, ShuffleIsTheSeededXorshiftAndKeepsEveryLine) {
    std::vector<std::string> lines{"a", "b", "c", "d", "e"};
    auto again = lines;
    shuffle_lines(lines, 1234);
    shuffle_lines(again, 1234);
    // The same seed has to give the same order, so a shuffle can be repeated from its seed alone.
    EXPECT_EQ(lines, again);
    // The first swap draws j from the first xorshift64 step of the mixed seed.
    std::uint64_t x = 1234ULL ^ 0xa0761d6478bd642fULL;
    // Follows the generator by hand with 64-bit wraparound; the shifts and their order must match
    // those in shuffle_lines.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::vector<std::string> two{"a", "b"};
    shuffle_lines(two, 1234);
    // With two lines there is a single swap, of the last line with index x % 2. A 0 swaps b with
    // a; a 1 swaps b with itself and leaves the order alone.
    EXPECT_EQ(two, (x % 2 == 0 ? std::vector<std::string>{"b", "a"} : std::vector<std::string>{"a", "b"}));
    auto sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    // Sorting the shuffled copy shows that no line was lost or repeated.
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

}  // namespace
}  // namespace quillmark
