// The sorting core of the line operations: orders a list of lines by one of eight keys, either
// direction, always stably, comparing whole lines or only the columns of a rectangular block.
// Knows nothing of editors; a failed sort leaves the list as it was.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

enum class LineSortKey : std::uint8_t {
    lexicographic = 0,
    ignoring_case = 1,
    filename = 2,
    locale_order = 3,
    integers = 4,
    comma_decimals = 5,
    dot_decimals = 6,
    length = 7,
};

// Columns count Unicode scalar values from the start of a line; start <= end.
struct ColumnRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

enum class LineOperationErrorKind : std::uint8_t {
    too_few_lines,
    invalid_number,
    collator_unavailable,
    no_preferred_locale,
    invalid_selection,
};

struct LineOperationError {
    LineOperationErrorKind kind = LineOperationErrorKind::too_few_lines;
    std::size_t line = 0;  // 1-based, for invalid_number
    std::string locale;    // as reported, for collator_unavailable
    friend bool operator==(const LineOperationError&, const LineOperationError&) = default;
};

[[nodiscard]] std::string line_operation_error_text(const LineOperationError& error);

enum class SortDirection : std::uint8_t { ascending, descending };

// The key text of a line: the line itself, or the characters the range selects (from its start
// column to the line end for a zero-width range; empty when the line is too short).
[[nodiscard]] std::string_view column_key_text(std::string_view line, const std::optional<ColumnRange>& range);

// Key 2's comparison of two key texts: folders before files in both directions, numbers by value.
[[nodiscard]] std::strong_ordering compare_lines_as_paths(std::string_view x, std::string_view y,
                                                          SortDirection direction);

// Key 4's comparison: bytewise with embedded signed integers compared by value.
[[nodiscard]] std::strong_ordering compare_integer_texts(std::string_view x, std::string_view y);

// Key 0's comparison: UTF-16 code unit order of UTF-8 texts.
[[nodiscard]] std::strong_ordering compare_utf16_order(std::string_view x, std::string_view y);

// The leading decimal number of keys 5 and 6: none when the line has none, an error when its
// number text does not parse.
enum class NumberParse : std::uint8_t { none, number, invalid };
struct LeadingNumber {
    NumberParse parse = NumberParse::none;
    double value = 0;
};
[[nodiscard]] LeadingNumber leading_decimal_number(std::string_view text, char separator);

// Sorts in place. `preferred_locale` is the first preferred user-interface language the system
// reported (key 3 only); `first_line` is the 0-based document line of lines[0].
[[nodiscard]] std::expected<void, LineOperationError> sort_line_list(std::vector<std::string>& lines, LineSortKey key,
                                                                     SortDirection direction, std::size_t first_line,
                                                                     const std::optional<ColumnRange>& range,
                                                                     std::optional<std::string_view> preferred_locale);

// The same order as positions into `lines`, which stay as they are (views into one text sort
// without copying a line).
[[nodiscard]] std::expected<std::vector<std::size_t>, LineOperationError> sorted_line_order(
    std::span<const std::string_view> lines, LineSortKey key, SortDirection direction, std::size_t first_line,
    const std::optional<ColumnRange>& range, std::optional<std::string_view> preferred_locale);

}  // namespace quillmark
