/*
 * Turns one line command, such as sorting, joining, deduplicating or shuffling, into a single text
 * replacement with the selection and status message that go with it. plan_line_operation settles
 * which whole lines the selection covers, taking several regions as a rectangle when sorting,
 * checks that there are enough of them, splits them, transforms them and joins them again with
 * line feeds. Its sorting path and its general path both end in finish_line_operation, which
 * reports unchanged text as an outcome without edits. The source text is only read here; the
 * result describes the edit for the caller to apply.
 */
#include "quillmark/editing/line_operations.hpp"

#include <algorithm>
#include <unordered_set>

namespace quillmark {

namespace {

// Dropping empty or blank lines makes sense for a single line; the other operations need a second
// line to compare with, join or move.
std::size_t minimum_lines(LineOperationKind kind) {
    switch (kind) {
        case LineOperationKind::remove_empty_lines:
        case LineOperationKind::remove_blank_lines:
            return 1;
        default:
            return 2;
    }
}

std::string_view sort_key_phrase(LineSortKey key) {
    switch (key) {
        case LineSortKey::lexicographic:
            return "Sorted lines lexicographically";
        case LineSortKey::ignoring_case:
            return "Sorted lines ignoring case";
        case LineSortKey::filename:
            return "Sorted lines by filename";
        case LineSortKey::locale_order:
            return "Sorted lines in locale order";
        case LineSortKey::integers:
            return "Sorted lines as integers";
        case LineSortKey::comma_decimals:
            return "Sorted comma decimals";
        case LineSortKey::dot_decimals:
            return "Sorted dot decimals";
        case LineSortKey::length:
            return "Sorted lines by length";
    }
    return {};
}

// The lines of a block's text, split at every line feed (n line feeds give n + 1 lines).
std::vector<std::string_view> split_views(std::string_view text) {
    // The views point into text, whose storage must outlive them. Empty text gives one empty line,
    // not an empty vector. A final line feed yields an extra empty line, which is why
    // plan_line_operation cuts the block's last line feed before splitting.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) {
            lines.push_back(text.substr(at));
            return lines;
        }
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
}

// An empty line counts as blank, because all_of holds for an empty range, so removing blank lines
// removes empty ones as well. A line that holds a carriage return does not count as blank.
bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string join_with_spaces(const std::vector<std::string>& lines) {
    std::string out = lines.empty() ? std::string() : lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // A space goes in only where the text so far does not end in one, so "a", "" and "b"
        // become "a b" with a single space. Leading spaces of a later line are kept.
        if (!out.ends_with(' ')) out += ' ';
        out += lines[i];
    }
    return out;
}

std::string invalid_selection_text() {
    return line_operation_error_text({LineOperationErrorKind::invalid_selection, 0, {}});
}

// The lines to work on and what is needed to place the selection afterwards. range is set only for
// a rectangle, where it limits the sort key to those columns; caret matters only when
// has_selection is false.
struct Block {
    WholeLines span;
    std::optional<ColumnRange> range;
    bool has_selection = false;
    bool backward = false;
    std::size_t caret = 0;
};

// Merges several regions into one block for sorting: the regions choose the lines and the columns
// of the sort key, but whole lines are moved. The block is never marked backward, so the selection
// afterwards is one forward region over all its lines.
std::expected<Block, std::string> rectangular_block(const TextSource& text, const Selection& selection) {
    if (selection.regions.empty()) return std::unexpected("No active selection");
    struct Row {
        std::size_t line, lo, hi, left, right;
    };
    std::vector<Row> rows;
    for (const SelectionRegion& region : selection.regions) {
        const std::size_t lo = std::min(region.lower(), text.size());
        const std::size_t hi = std::min(region.upper(), text.size());
        const std::size_t line = text.line_of(lo);
        rows.push_back({line, lo, hi, range_char_count(text, text.line_start(line), lo),
                        range_char_count(text, text.line_start(text.line_of(hi)), hi)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.line < b.line; });
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].line != rows[i - 1].line + 1) {
            return std::unexpected("Rectangular sorting requires one region on each consecutive line");
        }
    }
    // A short line can cut its region off early, so the largest column on each side stands for the
    // rectangle: rows at columns 2 to 5 and 2 to 3 give 2 to 5.
    std::size_t largest_left = 0;
    std::size_t largest_right = 0;
    for (const Row& row : rows) {
        largest_left = std::max(largest_left, row.left);
        largest_right = std::max(largest_right, row.right);
    }
    if (!check_selection_bounds(text, rows.front().lo, rows.back().hi))
        return std::unexpected(invalid_selection_text());
    const std::size_t last_line = text.line_of(text.size());
    Block block;
    // Ordering the two columns keeps start at or below end, which column_key_text relies on when
    // it subtracts them as unsigned values.
    block.range = ColumnRange{std::min(largest_left, largest_right), std::max(largest_left, largest_right)};
    block.span.first_line = rows.front().line;
    block.span.line_count = rows.size();
    block.span.start = text.line_start(rows.front().line);
    block.span.ends_with_line_feed = rows.back().line < last_line;
    block.span.end = block.span.ends_with_line_feed ? text.line_start(rows.back().line + 1) : text.size();
    block.has_selection = true;
    return block;
}

// The block's new text as one replacement, the selection afterwards and the status.
EditResult finish_line_operation(const WholeLines& span, const Block& block, const Selection& selection,
                                 const LineOperation& operation, std::string_view old_text, std::string new_text) {
    const std::string label = line_operation_status_text(operation);
    // Unchanged text yields no edit at all and keeps the selection exactly as it was, including
    // its separate regions.
    if (new_text == old_text) return EditOutcome{{}, selection, label + std::string(no_changes_suffix)};
    // The selection stops before the block's closing line feed. The subtraction cannot wrap,
    // because new_text holds at least that line feed whenever the span ends with one.
    const std::size_t block_end = span.start + new_text.size() - (span.ends_with_line_feed ? 1 : 0);
    Selection after;
    if (!block.has_selection) {
        // Without a selection the caret keeps its offset, pulled back to the end of the new text
        // if that became shorter.
        const std::size_t caret = std::min(block.caret, span.start + new_text.size());
        after = single_region(caret, caret);
    } else if (block.backward) {
        after = single_region(block_end, span.start);
    } else {
        after = single_region(span.start, block_end);
    }
    return EditOutcome{{TextEdit{span.start, span.end, std::move(new_text)}},
                       std::move(after),
                       label + " across " + counted(span.line_count, "line")};
}

}  // namespace

// Decodes the pair written by code(). Kinds 0 and 1 are ascending and descending sorts, the only
// ones that read key; kinds 2 to 8 are the enumeration values 0 to 6 shifted by two, so 5 becomes
// value 3. Reordering the enumeration would change what stored codes mean. Values out of range
// give nullopt.
std::optional<LineOperation> LineOperation::from_code(std::uint8_t kind, std::uint8_t key) {
    if (kind <= 1) {
        if (key > static_cast<std::uint8_t>(LineSortKey::length)) return std::nullopt;
        return LineOperation{LineOperationKind::sort_lines, static_cast<LineSortKey>(key),
                             kind == 0 ? SortDirection::ascending : SortDirection::descending};
    }
    if (kind > 8) return std::nullopt;
    return LineOperation{static_cast<LineOperationKind>(kind - 2), LineSortKey::lexicographic,
                         SortDirection::ascending};
}

// The inverse of from_code. Operations other than sorting write 0 as their key, whatever key and
// direction they hold.
std::array<std::uint8_t, 2> LineOperation::code() const {
    if (kind == LineOperationKind::sort_lines) {
        return {static_cast<std::uint8_t>(direction == SortDirection::ascending ? 0 : 1),
                static_cast<std::uint8_t>(key)};
    }
    return {static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) + 2), 0};
}

std::string line_operation_status_text(const LineOperation& operation) {
    switch (operation.kind) {
        case LineOperationKind::remove_duplicate_lines:
            return "Removed duplicate lines";
        case LineOperationKind::remove_consecutive_duplicate_lines:
            return "Removed consecutive duplicate lines";
        case LineOperationKind::join_lines:
            return "Joined lines";
        case LineOperationKind::remove_empty_lines:
            return "Removed empty lines";
        case LineOperationKind::remove_blank_lines:
            return "Removed blank lines";
        case LineOperationKind::reverse_line_order:
            return "Reversed line order";
        case LineOperationKind::randomize_line_order:
            return "Randomized line order";
        case LineOperationKind::sort_lines:
            return std::string(sort_key_phrase(operation.key)) +
                   (operation.direction == SortDirection::ascending ? " ascending" : " descending");
    }
    return {};
}

// The size checks come first so that is_char_boundary is not asked about an offset past the end.
bool check_selection_bounds(const TextSource& text, std::size_t a, std::size_t b) {
    return a <= text.size() && b <= text.size() && is_char_boundary(text, a) && is_char_boundary(text, b);
}

// Expands two offsets, in either order, to the whole lines they touch. Without a selection the
// offsets are ignored and the span is the entire text.
WholeLines selected_line_span(const TextSource& text, std::size_t a, std::size_t b, bool has_selection) {
    const std::size_t last_line_of_text = text.line_of(text.size());
    std::size_t first = 0;
    std::size_t last = last_line_of_text;
    if (has_selection) {
        const std::size_t lo = std::min(std::min(a, b), text.size());
        const std::size_t hi = std::min(std::max(a, b), text.size());
        first = text.line_of(lo);
        last = text.line_of(hi);
        // A selection that ends at the very start of a line does not include that line. In
        // "a\nb\nc", offsets 0 to 2 cover only the first line, although offset 2 lies on the
        // second.
        if (hi > lo && hi == text.line_start(last) && last > 0) --last;
        last = std::max(last, first);
    }
    WholeLines span;
    span.first_line = first;
    span.line_count = last - first + 1;
    span.start = text.line_start(first);
    // A span whose last line is not the text's last line ends with that line's line feed, even
    // when only the empty line after a final line feed follows it.
    span.ends_with_line_feed = last < last_line_of_text;
    span.end = span.ends_with_line_feed ? text.line_start(last + 1) : text.size();
    return span;
}

// A Fisher-Yates shuffle driven by a xorshift generator. Without a clock value the seed is
// constant, so the same number of lines is then permuted the same way each time.
void shuffle_lines(std::vector<std::string>& lines, std::optional<std::uint64_t> clock_nanos) {
    constexpr std::uint64_t seed_mix = 0xa0761d6478bd642fULL;
    std::uint64_t x = clock_nanos ? (*clock_nanos ^ seed_mix) : seed_mix;
    // i runs from the last index down to 1, so three lines take two swaps, and zero or one line
    // takes none.
    for (std::size_t i = lines.size(); i-- > 1;) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const std::size_t j = static_cast<std::size_t>(x % (i + 1));
        std::swap(lines[i], lines[j]);
    }
}

// Returns either the planned edit or a message for the user. Exactly one region works for every
// operation; any other number is accepted only for sorting, where it must form a rectangle.
EditResult plan_line_operation(const TextSource& text, const Selection& selection, const LineOperation& operation,
                               const LineOperationInputs& inputs) {
    const bool sorting = operation.kind == LineOperationKind::sort_lines;
    Block block;
    if (selection.regions.size() == 1) {
        const SelectionRegion& region = selection.regions.front();
        if (!check_selection_bounds(text, region.anchor, region.caret))
            return std::unexpected(invalid_selection_text());
        // A bare caret is not a selection, so selected_line_span then returns the whole text and
        // the operation applies to all of it.
        block.has_selection = !region.empty();
        block.backward = region.backward();
        block.caret = region.caret;
        block.span = selected_line_span(text, region.anchor, region.caret, block.has_selection);
    } else if (!sorting) {
        return std::unexpected("This line operation requires one caret or one continuous selection");
    } else {
        auto rectangle = rectangular_block(text, selection);
        if (!rectangle) return std::unexpected(std::move(rectangle.error()));
        block = std::move(*rectangle);
    }
    const WholeLines& span = block.span;
    if (span.line_count < minimum_lines(operation.kind)) {
        return std::unexpected(line_operation_error_text({LineOperationErrorKind::too_few_lines, 0, {}}));
    }
    // This copy backs all the views taken below, so it has to live until the new text is built.
    const std::string old_text = text.substr(span.start, span.end - span.start);
    std::string_view body = old_text;
    // Without this cut, "b\na\n" would split into three lines, and the empty third one would be
    // sorted or counted as a line of its own.
    if (span.ends_with_line_feed) body.remove_suffix(1);
    if (operation.kind == LineOperationKind::sort_lines) {
        // Sorting only reorders: the lines are views into the old text, copied once in their order.
        const std::vector<std::string_view> views = split_views(body);
        std::optional<std::string_view> locale;
        if (inputs.preferred_locale) locale = *inputs.preferred_locale;
        const auto order =
            sorted_line_order(views, operation.key, operation.direction, span.first_line, block.range, locale);
        if (!order) return std::unexpected(line_operation_error_text(order.error()));
        std::string sorted;
        sorted.reserve(old_text.size());
        for (std::size_t i = 0; i < order->size(); ++i) {
            if (i > 0) sorted += '\n';
            sorted += views[(*order)[i]];
        }
        if (span.ends_with_line_feed) sorted += '\n';
        return finish_line_operation(span, block, selection, operation, old_text, std::move(sorted));
    }
    std::vector<std::string> lines;
    for (const std::string_view line : split_views(body)) lines.emplace_back(line);

    switch (operation.kind) {
        case LineOperationKind::remove_duplicate_lines: {
            std::unordered_set<std::string_view> seen;
            std::vector<std::string> kept;
            for (std::string& line : lines) {
                // The line is copied, not moved, because seen holds views into the strings of
                // lines. The first occurrence stays: "a", "b", "a" becomes "a", "b".
                if (seen.insert(line).second) kept.push_back(line);
            }
            lines = std::move(kept);
            break;
        }
        case LineOperationKind::remove_consecutive_duplicate_lines: {
            std::vector<std::string> kept;
            for (std::string& line : lines) {
                // Moving is fine here, since the comparison looks only at the last kept line.
                // Repeats that are apart survive: "a", "a", "b", "a" becomes "a", "b", "a".
                if (kept.empty() || kept.back() != line) kept.push_back(std::move(line));
            }
            lines = std::move(kept);
            break;
        }
        case LineOperationKind::join_lines:
            lines = {join_with_spaces(lines)};
            break;
        case LineOperationKind::remove_empty_lines:
            std::erase_if(lines, [](const std::string& line) { return line.empty(); });
            break;
        case LineOperationKind::remove_blank_lines:
            std::erase_if(lines, [](const std::string& line) { return is_blank_line(line); });
            break;
        case LineOperationKind::reverse_line_order:
            std::reverse(lines.begin(), lines.end());
            break;
        case LineOperationKind::randomize_line_order:
            shuffle_lines(lines, inputs.clock_nanos);
            break;
        // Sorting has already returned above; the case only completes the switch.
        case LineOperationKind::sort_lines:
            break;
    }

    std::string new_text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) new_text += '\n';
        new_text += lines[i];
    }
    // Puts back the line feed cut from body, so the text after the block still starts on its own
    // line.
    if (span.ends_with_line_feed) new_text += '\n';
    return finish_line_operation(span, block, selection, operation, old_text, std::move(new_text));
}

}  // namespace quillmark
