// The line operations of the Edit menu and Join Lines: remove duplicates, remove empty or blank
// lines, reverse, shuffle, join and sort a block of whole lines, planned as one replacement of
// the block. The block is the lines a selection touches, the whole text for a caret, or (sorts
// only) a rectangle of one region on each of several consecutive lines. Offsets are bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/editing/edit_values.hpp"
#include "quillmark/editing/line_sorting.hpp"

namespace quillmark {

enum class LineOperationKind : std::uint8_t {
    remove_duplicate_lines,
    remove_consecutive_duplicate_lines,
    join_lines,
    remove_empty_lines,
    remove_blank_lines,
    reverse_line_order,
    randomize_line_order,
    sort_lines,
};

struct LineOperation {
    LineOperationKind kind = LineOperationKind::sort_lines;
    LineSortKey key = LineSortKey::lexicographic;  // sorts only
    SortDirection direction = SortDirection::ascending;
    friend bool operator==(const LineOperation&, const LineOperation&) = default;

    // The two bytes the menu items hold: 0 or 1 for an ascending or descending sort, 2 to 8 for
    // the other kinds in order; then the sort key's code (ignored by the other kinds).
    [[nodiscard]] static std::optional<LineOperation> from_code(std::uint8_t kind, std::uint8_t key);
    [[nodiscard]] std::array<std::uint8_t, 2> code() const;
};

// The whole lines an operation rewrites: [start, end) and its lines. `ends_with_line_feed` says
// the text ends with its last line's line feed, which stays outside the rewritten lines.
struct WholeLines {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t first_line = 0;
    std::size_t line_count = 0;
    bool ends_with_line_feed = false;
    friend bool operator==(const WholeLines&, const WholeLines&) = default;
};

[[nodiscard]] std::string line_operation_status_text(const LineOperation& operation);

// Ok when both offsets are within the text and on character boundaries.
[[nodiscard]] bool check_selection_bounds(const TextSource& text, std::size_t a, std::size_t b);

// The lines a selection (a, b) touches; a selection that ends at the start of a line does not
// take that line. Without a selection, the whole text.
[[nodiscard]] WholeLines selected_line_span(const TextSource& text, std::size_t a, std::size_t b, bool has_selection);

struct LineOperationInputs {
    // Nanoseconds since 1970 at the start of the command; none when the clock is earlier.
    std::optional<std::uint64_t> clock_nanos;
    // The first preferred user-interface language the system reports (locale sort only).
    std::optional<std::string> preferred_locale;
};

// The xorshift64 shuffle of Randomize Line Order, seeded from the clock.
void shuffle_lines(std::vector<std::string>& lines, std::optional<std::uint64_t> clock_nanos);

[[nodiscard]] EditResult plan_line_operation(const TextSource& text, const Selection& selection,
                                             const LineOperation& operation, const LineOperationInputs& inputs);

}  // namespace quillmark
