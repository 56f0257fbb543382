/*
 * Builds the text the column editor puts at each caret or selection: either one fixed text
 * repeated, or a number sequence with optional padding. Fields are parsed into number settings
 * first. The planner then sorts the targets into document order, generates one text per target,
 * refuses overlaps, and pairs edits given in old offsets with a selection given in new offsets.
 * Size limits are checked along the way, so an oversized request returns an error and no edits.
 */
#include "quillmark/editing/column_editor.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

template <class T>
std::optional<T> parse_integer(std::string_view text, bool allow_minus) {
    // One optional sign, then digits only.
    if (text.starts_with('+')) {
        // from_chars does not accept a plus sign, so it is removed here. The check after it keeps
        // "+-5" from being read as -5.
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    } else if (text.starts_with('-')) {
        if (!allow_minus || (text.size() > 1 && (text[1] == '+' || text[1] == '-'))) return std::nullopt;
    }
    T value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12a" fails, as do an empty field and a value outside
    // the range of T.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim_blanks(std::string_view text) { return trim_unicode(text); }

}  // namespace

std::expected<ColumnNumberContent, std::string> parse_column_number_fields(std::string_view initial,
                                                                           std::string_view increase,
                                                                           std::string_view repeat) {
    ColumnNumberContent content;
    const auto first = parse_integer<std::int64_t>(trim_blanks(initial), true);
    if (!first) return std::unexpected("Initial number must be a signed 64-bit integer");
    const auto step = parse_integer<std::int64_t>(trim_blanks(increase), true);
    if (!step) return std::unexpected("Increase by must be a signed 64-bit integer");
    const auto times = parse_integer<std::uint64_t>(trim_blanks(repeat), false);
    // Zero is refused because the generator divides the target index by the repeat count.
    if (!times || *times == 0) return std::unexpected("Repeat must be a positive whole number");
    content.initial = *first;
    content.increase = *step;
    content.repeat = *times;
    return content;
}

std::string format_column_number(std::int64_t value, ColumnNumberFormat format) {
    const bool negative = value < 0;
    // The magnitude of the smallest value is 2^63, which only the unsigned type holds.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    int base = 10;
    switch (format) {
        case ColumnNumberFormat::decimal:
            base = 10;
            break;
        case ColumnNumberFormat::hex_lower:
        case ColumnNumberFormat::hex_upper:
            base = 16;
            break;
        case ColumnNumberFormat::octal:
            base = 8;
            break;
        case ColumnNumberFormat::binary:
            base = 2;
            break;
    }
    // The longest result is 64 binary digits, which fits, so the conversion cannot run out of
    // room.
    char buffer[80];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
    std::string digits(buffer, result.ptr);
    if (format == ColumnNumberFormat::hex_upper) {
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
    }
    // Negative numbers are a sign and a magnitude in each base, not two's complement: -255 in
    // lower hex is "-ff".
    return negative ? "-" + digits : digits;
}

std::expected<ColumnTexts, std::string> generate_column_texts(std::span<const SelectionRegion> targets,
                                                              const ColumnContent& content,
                                                              std::optional<std::size_t> rectangle_column,
                                                              const TextSource& text) {
    const std::string too_large =
        "The generated column output is larger than " + std::to_string(column_max_output_bytes) + " bytes";
    if (targets.empty()) return std::unexpected("Column Editor requires at least one caret or selection");
    if (targets.size() > column_max_targets) {
        return std::unexpected("Column Editor supports at most " + std::to_string(column_max_targets) +
                               " carets or selections");
    }
    ColumnTexts out;
    std::size_t total = 0;
    if (const auto* plain = std::get_if<ColumnTextContent>(&content)) {
        if (plain->text.empty()) return std::unexpected("Text to insert cannot be empty");
        if (plain->text.size() > column_max_text_bytes) {
            return std::unexpected("Text to insert is larger than " + std::to_string(column_max_text_bytes) + " bytes");
        }
        // Dividing the limit avoids a product that could overflow; after this test the
        // multiplication below stays within the limit.
        if (targets.size() > column_max_output_bytes / plain->text.size()) return std::unexpected(too_large);
        total = targets.size() * plain->text.size();
        out.texts.assign(targets.size(), plain->text);
    } else {
        const auto& numbers = std::get<ColumnNumberContent>(content);
        if (numbers.repeat == 0) return std::unexpected("Repeat must be at least 1");
        std::size_t widest = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // Each value is used repeat times before the next step. With initial 10, increase 5
            // and repeat 2, the targets get 10, 10, 15, 15, 20.
            const auto step = static_cast<std::int64_t>(i / numbers.repeat);
            std::int64_t offset = 0;
            std::int64_t value = 0;
            // Both the product and the sum are checked, so a sequence that leaves the range is
            // refused and does not wrap.
            if (__builtin_mul_overflow(step, numbers.increase, &offset) ||
                __builtin_add_overflow(numbers.initial, offset, &value)) {
                return std::unexpected("The number sequence exceeds the signed 64-bit range");
            }
            out.texts.push_back(format_column_number(value, numbers.format));
            // The width includes a minus sign, so padded numbers line up whatever their sign.
            widest = std::max(widest, out.texts.back().size());
        }
        for (std::string& number : out.texts) {
            if (number.size() < widest && numbers.leading == ColumnLeading::zeros) {
                // Zeros go after the minus sign: -5, 10 and 100 become "-05", "010" and "100".
                // Spaces go in front of it, giving " -5".
                number.insert(number.starts_with('-') ? 1 : 0, widest - number.size(), '0');
            } else if (number.size() < widest && numbers.leading == ColumnLeading::spaces) {
                number.insert(0, widest - number.size(), ' ');
            }
            total += number.size();
        }
    }
    if (total > column_max_output_bytes) return std::unexpected(too_large);
    for (const SelectionRegion& target : targets) {
        // The upper end is checked against the size first, so both ends are known to be within the
        // text before their character boundaries are tested.
        if (target.upper() > text.size() || !is_char_boundary(text, target.anchor) ||
            !is_char_boundary(text, target.caret)) {
            return std::unexpected("Column Editor received an invalid selection range");
        }
    }
    if (rectangle_column) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const std::size_t low = targets[i].lower();
            const std::size_t line = text.line_of(low);
            // The end of the line's content: its line feed, or the text's end on the last line.
            const std::size_t content_end =
                line < text.line_of(text.size()) ? text.line_start(line + 1) - 1 : text.size();
            // Only a target that starts at the end of its line's content can be short of the
            // rectangle; one inside the line has text up to its position already.
            if (low != content_end) continue;
            const std::size_t count = range_char_count(text, text.line_start(line), low);
            if (count >= *rectangle_column) continue;
            const std::size_t spaces = *rectangle_column - count;
            // The padding becomes part of the inserted text. With a rectangle column of 8 and a
            // line of 5 characters, 3 spaces come before the text.
            out.texts[i].insert(0, spaces, ' ');
            ++out.padded_lines;
            out.padding_spaces += spaces;
            total += spaces;
        }
        // Checked again because padding may have pushed the total over the limit after the first
        // test.
        if (total > column_max_output_bytes) return std::unexpected(too_large);
    }
    return out;
}

// Needs the targets in document order without overlap, since d carries the length change of all
// earlier ones. Carets at 2 and 5 with the texts "ab" and "c" end at 4 and 8: the second starts at
// 5 + 2 = 7.
Selection column_edit_selection(std::span<const SelectionRegion> targets, std::span<const std::string> texts) {
    Selection selection;
    std::ptrdiff_t d = 0;
    for (std::size_t i = 0; i < targets.size() && i < texts.size(); ++i) {
        const SelectionRegion& target = targets[i];
        const std::ptrdiff_t shifted = static_cast<std::ptrdiff_t>(target.lower()) + d;
        const std::size_t low = shifted < 0 ? 0 : static_cast<std::size_t>(shifted);
        const std::size_t high = low + texts[i].size();
        if (target.empty()) {
            selection.regions.push_back({high, high});
        } else {
            // A replaced selection stays selected over its new text, padding included, and keeps
            // its direction.
            selection.regions.push_back(target.backward() ? SelectionRegion{high, low} : SelectionRegion{low, high});
        }
        d +=
            static_cast<std::ptrdiff_t>(texts[i].size()) - static_cast<std::ptrdiff_t>(target.upper() - target.lower());
    }
    selection.main = selection.regions.empty() ? 0 : selection.regions.size() - 1;
    return selection;
}

EditResult plan_column_edit(const TextSource& text, const Selection& selection, const ColumnContent& content,
                            std::optional<std::size_t> rectangle_column) {
    // Targets go in document order, as the editor reports its regions.
    std::vector<SelectionRegion> targets;
    // The index order comes from the regions' lower ends, which both the overlap test and the
    // running shift rely on. The number sequence follows this order too, not the order in which
    // the regions were given.
    for (const std::size_t index : regions_by_lower_end(selection.regions)) targets.push_back(selection.regions[index]);
    auto generated = generate_column_texts(targets, content, rectangle_column, text);
    if (!generated) return std::unexpected(std::move(generated.error()));
    for (std::size_t i = 1; i < targets.size(); ++i) {
        // Targets that only touch are allowed; a true overlap would make two edits replace the
        // same text.
        if (targets[i].lower() < targets[i - 1].upper()) {
            return std::unexpected("Column Editor received an invalid selection range");
        }
    }
    EditOutcome outcome;
    outcome.selection = column_edit_selection(targets, generated->texts);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Edits use offsets of the text before the change, while the selection above is already in
        // offsets after it.
        outcome.edits.push_back({targets[i].lower(), targets[i].upper(), generated->texts[i]});
    }
    const std::size_t n = targets.size();
    if (generated->padded_lines > 0) {
        outcome.status = "Column Editor applied to " + std::to_string(n) + " rectangular targets; padded " +
                         counted(generated->padded_lines, "short line") + " with " +
                         counted(generated->padding_spaces, "space");
    } else {
        outcome.status = "Column Editor applied to " + counted(n, "caret") + " or selection" + (n == 1 ? "" : "s");
    }
    return outcome;
}

}  // namespace quillmark
