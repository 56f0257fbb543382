/*
 * Checks the ordering of a list of lines for each sort key, without a document or a selection. A
 * table row copies its lines, sorts them in place and compares the whole list, so ties are checked
 * as well as order. The other tests cover what the table cannot: malformed numbers, the number
 * reader by itself and locale failures. A failed sort must leave the list as it was.
 */
#include "quillmark/editing/line_sorting.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Lines = std::vector<std::string>;

struct SortCase {
    const char* name;
    Lines input;
    // Text is compared and measured in UTF-16 units. U+1F600 starts with the unit D83D, which is
    // below FF21, so it sorts before U+FF21 although its UTF-8 bytes are higher. It also counts as
    // length 2, which ties with "ab".
    LineSortKey key;
    // Descending turns the keys round but not the ties: apple, Apple and APPLE keep their input
    // order both ways when case is ignored. 7 and 007 are no such tie, as they change places with
    // the direction.
    SortDirection direction;
    // Limits the key to these columns while whole lines move. With 4 to 8, "yyyyaaaa9" sorts by
    // aaaa, "xxxxdddd" by dddd, and "abc" is too short, has an empty key and comes first. With a
    // width of zero, 2 to 2, the key runs to the end of the line.
    std::optional<ColumnRange> range;
    Lines expected;
};

class SortTable : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTable, OrdersStably) {
    const auto& c = GetParam();
    Lines lines = c.input;
    // The 0 is the document line of the first entry, which only error texts use; en-US matters
    // only to the locale_order row.
    ASSERT_TRUE(sort_line_list(lines, c.key, c.direction, 0, c.range, "en-US"));
    EXPECT_EQ(lines, c.expected);
}

constexpr auto up = SortDirection::ascending;
constexpr auto down = SortDirection::descending;

// In the filename rows deeper folders come before files in both directions, and only the names
// within a folder turn round. Digits in names compare by value, so file9 comes before file10. In
// the integers rows "x 10" comes before "x9" because the text before the digits is compared first.
// In the decimal rows a line without a number is no error: it comes first ascending and last
// descending. With a comma as separator, "1.9" reads as 1 and sorts before "1,5".
INSTANTIATE_TEST_SUITE_P(
    Keys, SortTable,
    ::testing::Values(
        SortCase{"lexicographic_bytes", {"B", "a", "", "aa"}, LineSortKey::lexicographic, up, {}, {"", "B", "a", "aa"}},
        SortCase{"lexicographic_utf16_units",
                 {"\uFF21", "\U0001F600"},
                 LineSortKey::lexicographic,
                 up,
                 {},
                 {"\U0001F600", "\uFF21"}},
        SortCase{"length_counts_utf16_units",
                 {"\U0001F600", "ab", "c"},
                 LineSortKey::length,
                 up,
                 {},
                 {"c", "\U0001F600", "ab"}},
        SortCase{"ignoring_case_keeps_order_up",
                 {"banana", "apple", "Apple", "APPLE"},
                 LineSortKey::ignoring_case,
                 up,
                 {},
                 {"apple", "Apple", "APPLE", "banana"}},
        SortCase{"ignoring_case_keeps_order_down",
                 {"apple", "banana", "Apple", "APPLE"},
                 LineSortKey::ignoring_case,
                 down,
                 {},
                 {"banana", "apple", "Apple", "APPLE"}},
        SortCase{"filename_folders_first_up",
                 {"a.txt", "dir/b.txt", "dir/sub/z.txt", "dir/a.txt"},
                 LineSortKey::filename,
                 up,
                 {},
                 {"dir/sub/z.txt", "dir/a.txt", "dir/b.txt", "a.txt"}},
        SortCase{"filename_folders_first_down",
                 {"a.txt", "dir/b.txt", "dir/sub/z.txt", "dir/a.txt"},
                 LineSortKey::filename,
                 down,
                 {},
                 {"dir/sub/z.txt", "dir/b.txt", "dir/a.txt", "a.txt"}},
        SortCase{"filename_numbers_by_value",
                 {"file10.txt", "file9.txt", "img7", "img007", "a/b", "a\\b"},
                 LineSortKey::filename,
                 up,
                 {},
                 {"a/b", "a\\b", "file9.txt", "file10.txt", "img7", "img007"}},
        SortCase{"filename_case_counts", {"file", "File"}, LineSortKey::filename, up, {}, {"File", "file"}},
        SortCase{"integers_signs_and_values",
                 {"item3", "item-5", "x10", "x9", "x 10"},
                 LineSortKey::integers,
                 up,
                 {},
                 {"item-5", "item3", "x 10", "x9", "x10"}},
        SortCase{"integers_leading_zeros_up", {"7", "007"}, LineSortKey::integers, up, {}, {"007", "7"}},
        SortCase{"integers_leading_zeros_down", {"007", "7"}, LineSortKey::integers, down, {}, {"7", "007"}},
        SortCase{"dot_decimals_up",
                 {"10.5", "9", "abc", "-1", "3 apples"},
                 LineSortKey::dot_decimals,
                 up,
                 {},
                 {"abc", "-1", "3 apples", "9", "10.5"}},
        SortCase{"dot_decimals_down",
                 {"10.5", "9", "abc", "-1", "3 apples"},
                 LineSortKey::dot_decimals,
                 down,
                 {},
                 {"10.5", "9", "3 apples", "-1", "abc"}},
        SortCase{"comma_decimals_read_commas",
                 {"1,7", "1,5", "1.9"},
                 LineSortKey::comma_decimals,
                 up,
                 {},
                 {"1.9", "1,5", "1,7"}},
        SortCase{"negative_zero_before_zero", {"0", "-0"}, LineSortKey::dot_decimals, up, {}, {"-0", "0"}},
        SortCase{"column_block_sorts_by_its_characters",
                 {"xxxxdddd", "abc", "yyyyaaaa9"},
                 LineSortKey::lexicographic,
                 up,
                 ColumnRange{4, 8},
                 {"abc", "yyyyaaaa9", "xxxxdddd"}},
        SortCase{"zero_width_block_sorts_by_the_rest",
                 {"zzc", "xxb9", "yya"},
                 LineSortKey::lexicographic,
                 up,
                 ColumnRange{2, 2},
                 {"yya", "xxb9", "zzc"}},
        SortCase{"locale_order", {"b", "B", "a"}, LineSortKey::locale_order, up, {}, {"a", "b", "B"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineSorting, NumberErrorsLeaveTheListAndNameTheDocumentLine) {
    // Each of these starts like a number but goes on in a way that fits neither a number nor a
    // number followed by words.
    for (const char* bad : {"1.2.3", "1 2", "-", "12-03-2024"}) {
        Lines lines{"1", "2", "3", bad, "4.5"};
        const Lines before = lines;
        const auto result = sort_line_list(lines, LineSortKey::dot_decimals, SortDirection::ascending, 9, {}, {});
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(line_operation_error_text(result.error()), "line 13 does not begin with a valid number");
        // The numbers have to be read before any line moves, or a failure would leave the list
        // partly sorted.
        EXPECT_EQ(lines, before);
    }
}

TEST(LineSorting, LeadingNumbersFollowTheSeparator) {
    EXPECT_EQ(leading_decimal_number("1,5", ',').value, 1.5);
    // The other separator ends the number without an error, so "1.5" read with a comma gives 1.
    EXPECT_EQ(leading_decimal_number("1.5", ',').value, 1.0);
    EXPECT_EQ(leading_decimal_number("3,5", '.').value, 3.0);
    EXPECT_EQ(leading_decimal_number("12 apples", '.').value, 12.0);
    EXPECT_EQ(leading_decimal_number(".5", '.').value, 0.5);
    EXPECT_EQ(leading_decimal_number("3.", '.').value, 3.0);
    // No number at all is a result of its own, apart from a malformed one, which lets a sort place
    // such lines instead of failing.
    EXPECT_EQ(leading_decimal_number("abc", '.').parse, NumberParse::none);
}

TEST(LineSorting, LocaleFailuresHaveTheirTexts) {
    Lines lines{"b", "a"};
    // The last argument is the locale; empty means that none is known, and the sort fails rather
    // than fall back to another order.
    auto none = sort_line_list(lines, LineSortKey::locale_order, SortDirection::ascending, 0, {}, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(line_operation_error_text(none.error()), "the operating system did not report a preferred locale");
    auto bad = sort_line_list(lines, LineSortKey::locale_order, SortDirection::ascending, 0, {}, "!!-??");
    ASSERT_FALSE(bad);
    EXPECT_EQ(line_operation_error_text(bad.error()), "cannot create a collator for locale !!-??");
    // Neither failure may have touched the list, which the next sort then uses.
    EXPECT_EQ(lines, (Lines{"b", "a"}));
    // A POSIX-style name is cut at its "." and its "_" read as "-".
    EXPECT_TRUE(sort_line_list(lines, LineSortKey::locale_order, SortDirection::ascending, 0, {}, "de_DE.UTF-8"));
    EXPECT_EQ(lines, (Lines{"a", "b"}));
}

}  // namespace
}  // namespace quillmark
