/*
 * Checks the generated column texts, the parsing of the number fields and the planned edit. Two
 * parameterized tables hold the cases that succeed: SequenceTable hands bare regions to
 * generate_column_texts and compares the texts, while ApplyTable runs plan_column_edit through
 * run_marked, which takes the selection from marks in the input and gives back marked text and a
 * status. Plain tests cover the refusals and the field parser. Messages are compared whole, so a
 * change of wording must be made here too.
 */
#include "quillmark/editing/column_editor.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;
using Texts = std::vector<std::string>;

ColumnNumberContent numbers(std::int64_t initial, std::int64_t increase, std::uint64_t repeat,
                            ColumnNumberFormat format = ColumnNumberFormat::decimal,
                            ColumnLeading leading = ColumnLeading::none) {
    // Values are passed on by position, and initial and increase have the same type, so swapping
    // them would still compile.
    return {initial, increase, repeat, format, leading};
}

// Coinciding carets at offset 0 are enough: generate_column_texts returns one text per region even
// when they share a place.
std::vector<SelectionRegion> carets(std::size_t count) { return std::vector<SelectionRegion>(count, {0, 0}); }

struct SequenceCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique within the table.
    const char* name;
    std::size_t targets;
    ColumnNumberContent content;
    Texts expected;
};

class SequenceTable : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceTable, WritesTheNumbers) {
    const auto& c = GetParam();
    const auto result = generate_column_texts(carets(c.targets), c.content, std::nullopt, "");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->texts, c.expected);
}

// The value at index i is initial + (i / repeat) * increase in whole division: with 0, 10 and
// repeat 2, index 4 gives 0 + 2 * 10 = 20. Leading fill widens the texts to the longest one, so
// 250, 253 and 256 in hex become 0FA, 0FD and 100. Negative values in other bases are a minus sign
// and the magnitude, not two's complement: -8 in octal is -10. INT64_MAX with one target passes
// because no further step is needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTable,
    ::testing::Values(
        SequenceCase{"counts_up", 3, numbers(1, 1, 1), {"1", "2", "3"}},
        SequenceCase{"repeats", 5, numbers(0, 10, 2), {"0", "0", "10", "10", "20"}},
        SequenceCase{"zeros_after_the_sign",
                     4,
                     numbers(-5, 5, 1, ColumnNumberFormat::decimal, ColumnLeading::zeros),
                     {"-5", "00", "05", "10"}},
        SequenceCase{"spaces_in_front",
                     4,
                     numbers(-5, 5, 1, ColumnNumberFormat::decimal, ColumnLeading::spaces),
                     {"-5", " 0", " 5", "10"}},
        SequenceCase{"hex_upper", 3, numbers(250, 3, 1, ColumnNumberFormat::hex_upper), {"FA", "FD", "100"}},
        SequenceCase{"hex_upper_zeros",
                     3,
                     numbers(250, 3, 1, ColumnNumberFormat::hex_upper, ColumnLeading::zeros),
                     {"0FA", "0FD", "100"}},
        SequenceCase{
            "smallest_value_in_hex", 1, numbers(INT64_MIN, 0, 1, ColumnNumberFormat::hex_lower), {"-8000000000000000"}},
        SequenceCase{"octal_and_binary", 2, numbers(-8, 13, 1, ColumnNumberFormat::octal), {"-10", "5"}},
        SequenceCase{"binary", 2, numbers(5, 1, 1, ColumnNumberFormat::binary), {"101", "110"}},
        SequenceCase{"largest_value_alone", 1, numbers(INT64_MAX, 1, 1), {"9223372036854775807"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColumnEditor, RefusalsHaveTheirTexts) {
    // Turns a success into "ok", so an unexpected pass shows up as a text mismatch instead of
    // reading an error that is not there. The document has five bytes, as its last letter takes
    // two in UTF-8.
    const auto error = [](std::span<const SelectionRegion> targets, const ColumnContent& content) {
        const auto result = generate_column_texts(targets, content, std::nullopt, "abc\u00e9");
        return result ? std::string("ok") : result.error();
    };
    EXPECT_EQ(error(carets(2), numbers(INT64_MAX, 1, 1)), "The number sequence exceeds the signed 64-bit range");
    // 0 and INT64_MAX still fit, but the third value would be twice INT64_MAX.
    EXPECT_EQ(error(carets(3), numbers(0, INT64_MAX, 1)), "The number sequence exceeds the signed 64-bit range");
    EXPECT_EQ(error({}, ColumnTextContent{"x"}), "Column Editor requires at least one caret or selection");
    EXPECT_EQ(error(carets(100'001), ColumnTextContent{"x"}),
              "Column Editor supports at most 100000 carets or selections");
    EXPECT_EQ(error(carets(1), ColumnTextContent{""}), "Text to insert cannot be empty");
    EXPECT_EQ(error(carets(1), ColumnTextContent{std::string(1'048'577, 'x')}),
              "Text to insert is larger than 1048576 bytes");
    // Each text is exactly at the limit for a single text, so only the total fails: 17 times
    // 1,048,576 is 17,825,792, while 16 times would just fit.
    EXPECT_EQ(error(carets(17), ColumnTextContent{std::string(1'048'576, 'x')}),
              "The generated column output is larger than 16777216 bytes");
    EXPECT_EQ(error(carets(1), numbers(0, 1, 0)), "Repeat must be at least 1");
    // Offset 4 falls between the two bytes of the last character.
    const std::vector<SelectionRegion> inside{{4, 5}};
    EXPECT_EQ(error(inside, ColumnTextContent{"x"}), "Column Editor received an invalid selection range");
    const std::vector<SelectionRegion> past{{0, 9}};
    EXPECT_EQ(error(past, ColumnTextContent{"x"}), "Column Editor received an invalid selection range");
}

TEST(ColumnEditor, NumberFieldsAreTrimmedAndStrict) {
    EXPECT_EQ(parse_column_number_fields(" 42 ", "1", "+3")->initial, 42);
    EXPECT_EQ(parse_column_number_fields(" 42 ", "1", "+3")->repeat, 3u);
    EXPECT_EQ(parse_column_number_fields("-7", "+2", "1")->increase, 2);
    // An inner blank, a hex prefix, a doubled sign and a number one above INT64_MAX are refused;
    // the last must not wrap or be clamped.
    for (const char* bad : {"4 2", "0x10", "", "+-1", "9223372036854775808"}) {
        const auto parsed = parse_column_number_fields(bad, "1", "1");
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error(), "Initial number must be a signed 64-bit integer") << bad;
    }
    EXPECT_EQ(parse_column_number_fields("1", "x", "1").error(), "Increase by must be a signed 64-bit integer");
    for (const char* bad : {"-1", "0", "a"}) {
        const auto parsed = parse_column_number_fields("1", "1", bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error(), "Repeat must be a positive whole number") << bad;
    }
}

struct ApplyCase {
    const char* name;
    const char* input;
    ColumnContent content;
    // The column at which the targets of a rectangle start; without it a caret on a short line
    // inserts where it stands.
    std::optional<std::size_t> rectangle;
    const char* expected;
    const char* status;
};

class ApplyTable : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyTable, ReplacesEveryTarget) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return plan_column_edit(text, selection, c.content, c.rectangle);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// In the third row the rectangle starts at column 4 and the line ab ends at 2, so 4 - 2 = 2 spaces
// go in before X and the status counts them. The fourth row has the same short line without a
// rectangle and gives abX. A replaced selection stays selected around the new text in its old
// direction, while a caret ends up behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyTable,
    ::testing::Values(ApplyCase{"carets_top_down", "a‸\nb‸\nc‸", numbers(1, 1, 1), std::nullopt, "a1‸\nb2‸\nc3‸",
                                "Column Editor applied to 3 carets or selections"},
                      ApplyCase{"backward_selection", "»ab«", ColumnTextContent{"XYZ"}, std::nullopt, "»XYZ«",
                                "Column Editor applied to 1 caret or selection"},
                      ApplyCase{"rectangle_pads_short_lines", "abcd«efg»ij\nab‸\nabcd«efg»ijkl", ColumnTextContent{"X"},
                                4, "abcd«X»ij\nab  X‸\nabcd«X»ijkl",
                                "Column Editor applied to 3 rectangular targets; padded 1 short line with 2 spaces"},
                      ApplyCase{"no_rectangle_no_padding", "abcd«efg»ij\nab‸", ColumnTextContent{"X"}, std::nullopt,
                                "abcd«X»ij\nabX‸", "Column Editor applied to 2 carets or selections"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark
