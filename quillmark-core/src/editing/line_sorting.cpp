/*
 * Computes the order in which lines are to be sorted, under keys ranging from plain text and
 * length to numbers, file paths and locale collation. sorted_line_order cuts each line to its key
 * text with column_key_text, prepares or parses the keys where that saves repeated work, and
 * stable-sorts indices while leaving the lines alone. sort_line_list applies such an order to a
 * list of strings. The comparison helpers return a strong ordering for ascending order, and the
 * caller flips it for descending, except for paths, whose comparison takes the direction itself.
 * Failures come back as error values that line_operation_error_text puts into words.
 */
#include "quillmark/editing/line_sorting.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <numeric>

#include "editing/character_classes.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Offset of the scalar with the given index (the text size when there are fewer).
std::size_t offset_of_scalar(std::string_view text, std::size_t index, bool& reached) {
    // Counts the bytes that start a scalar. In "héy", index 2 is byte offset 3, because é takes
    // two bytes. An index equal to the number of scalars is already not reached.
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_utf8_continuation(text[i])) continue;
        if (seen == index) {
            reached = true;
            return i;
        }
        ++seen;
    }
    reached = false;
    return text.size();
}

// Lowercases through ICU and returns UTF-16, which ignoring_case then compares unit by unit. If
// ICU fails, the text comes back with its case unchanged, so the sort still goes on.
std::u16string lower_utf16(std::string_view text) {
    const std::u16string source = utf16_from_utf8(text);
    // Lowercasing can lengthen a text, so a few spare units usually avoid a second call.
    std::u16string out(source.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    auto length =
        u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                     reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    // On overflow ICU still returns the length it needs, so one retry with exactly that size is
    // enough. status must be reset first, because ICU functions return at once when they are
    // handed a failure. A result that fills the buffer with no room for a terminator is only a
    // warning and passes the check below.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<std::size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        length = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                              reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "",
                              &status);
    }
    if (U_FAILURE(status)) return source;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// UTF-16 code units of well-formed UTF-8: one per scalar, two for a scalar above U+FFFF.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        if (!is_utf8_continuation(c)) ++units;
        // A lead byte of 0xF0 or more starts a four-byte sequence, which needs a surrogate pair.
        // "a" followed by U+1F600 counts 1 + 2 = 3 units.
        if (static_cast<unsigned char>(c) >= 0xF0) ++units;
    }
    return units;
}

// The position of a scalar in UTF-16 code unit order: supplementary characters (lead surrogates)
// sort after U+D7FF and before U+E000.
std::uint32_t utf16_rank(char32_t c) {
    // The offset lifts this range above 0x10FFFF, the largest scalar. U+FF21 ranks as 0x20FF21 and
    // so comes after U+1F600, as its single unit 0xFF21 comes after the lead surrogate 0xD83D.
    if (c >= 0xE000 && c <= 0xFFFF) return static_cast<std::uint32_t>(c) + 0x200000;
    return static_cast<std::uint32_t>(c);
}

char32_t scalar_at(std::string_view text, std::size_t at) {
    const std::size_t length = utf8_sequence_length(text, at);
    // A byte that starts no valid sequence stands for itself, so malformed text still has a
    // defined order.
    if (length == 0) return static_cast<unsigned char>(text[at]);
    return utf8_scalar_at(text, at, length);
}

// Compares digit strings by value without converting them, so runs of any length work and nothing
// overflows. With leading zeros gone, the longer run is larger, and equal lengths compare digit by
// digit: "007" against "12" becomes "7" against "12" and is less. "0" and "00" are equal.
std::strong_ordering compare_digit_runs(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0') a.remove_prefix(1);
    while (!b.empty() && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::size_t digit_run_end(std::string_view text, std::size_t from) {
    while (from < text.size() && is_ascii_digit(text[from])) ++from;
    return from;
}

// Orders by unsigned byte value, with a text that is a prefix of the other coming first.
std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (mismatch.first == a.end() || mismatch.second == b.end()) return a.size() <=> b.size();
    return static_cast<unsigned char>(*mismatch.first) <=> static_cast<unsigned char>(*mismatch.second);
}

// Compares names with digit runs taken as numbers, so "img2" comes before "img10". Runs that
// differ only in leading zeros are equal here, so "a01" and "a1" tie and keep their given order.
std::strong_ordering natural_component_compare(std::string_view c, std::string_view d) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (true) {
        // When one name runs out, the one with text left is greater; if both end together, the
        // result is equal.
        if (i >= c.size() || j >= d.size()) return (c.size() - i) <=> (d.size() - j);
        if (is_ascii_digit(c[i]) && is_ascii_digit(d[j])) {
            const std::size_t ci = digit_run_end(c, i);
            const std::size_t dj = digit_run_end(d, j);
            if (const auto order = compare_digit_runs(c.substr(i, ci - i), d.substr(j, dj - j)); order != 0) {
                return order;
            }
            i = ci;
            j = dj;
            continue;
        }
        const char32_t a = scalar_at(c, i);
        const char32_t b = scalar_at(d, j);
        if (a != b) return a <=> b;
        // Advancing by at least one byte keeps the loop moving when the sequence length is 0 for
        // malformed text.
        i += std::max<std::size_t>(1, utf8_sequence_length(c, i));
        j += std::max<std::size_t>(1, utf8_sequence_length(d, j));
    }
}

// One name in a path. folder means that a separator follows it, so the last name counts as a
// folder only when the path ends in a separator.
struct PathComponent {
    std::string_view text;
    bool folder = false;
};

// Splits at both kinds of slash and skips empty names, so "/a//b" gives the folder "a" and the
// file "b", just as "a/b" does. The texts are views into the argument.
std::vector<PathComponent> path_components(std::string_view text) {
    std::vector<PathComponent> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '/' || text[i] == '\\') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != '/' && text[end] != '\\') ++end;
        out.push_back({text.substr(i, end - i), end < text.size()});
        i = end;
    }
    return out;
}

std::strong_ordering reverse(std::strong_ordering order) { return 0 <=> order; }

std::string_view trim_ascii_space(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A line without a number sorts before every number and ties with other such lines.
// sorted_line_order rejects invalid numbers before sorting, so they do not get this far.
std::strong_ordering compare_numbers(const LeadingNumber& a, const LeadingNumber& b) {
    const bool has_a = a.parse == NumberParse::number;
    const bool has_b = b.parse == NumberParse::number;
    if (has_a != has_b) return has_a ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!has_a) return std::strong_ordering::equal;
    if (a.value < b.value) return std::strong_ordering::less;
    if (a.value > b.value) return std::strong_ordering::greater;
    // Equal values: -0 sorts before 0, as in the total order of floating-point values.
    return std::signbit(b.value) <=> std::signbit(a.value);
}

// Turns a POSIX-style name into the form of a language tag: "en_US.UTF-8" loses its encoding and
// becomes "en-US".
std::string collator_locale_name(std::string_view reported) {
    std::string name(reported.substr(0, reported.find('.')));
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

// Each line's key text, taken once: views into the lines, which must not move meanwhile.
std::vector<std::string_view> key_texts(std::span<const std::string_view> lines,
                                        const std::optional<ColumnRange>& range) {
    std::vector<std::string_view> keys;
    keys.reserve(lines.size());
    for (const std::string_view line : lines) keys.push_back(column_key_text(line, range));
    return keys;
}

}  // namespace

std::string line_operation_error_text(const LineOperationError& error) {
    switch (error.kind) {
        case LineOperationErrorKind::too_few_lines:
            return "select at least two complete lines";
        case LineOperationErrorKind::invalid_number:
            return "line " + std::to_string(error.line) + " does not begin with a valid number";
        case LineOperationErrorKind::collator_unavailable:
            return "cannot create a collator for locale " + error.locale;
        case LineOperationErrorKind::no_preferred_locale:
            return "the operating system did not report a preferred locale";
        case LineOperationErrorKind::invalid_selection:
            return "the selection is outside the document or a UTF-8 character";
    }
    return {};
}

// Cuts a line to the columns of a rectangle, counted in scalars with the end excluded. For
// "abcdef", columns 2 to 4 give "cd", while 2 to 2 has no width and gives "cdef". A line that ends
// at or before the start column gives an empty key. start must not exceed end, or the unsigned
// subtraction below wraps.
std::string_view column_key_text(std::string_view line, const std::optional<ColumnRange>& range) {
    if (!range) return line;
    bool reached = false;
    const std::size_t from = offset_of_scalar(line, range->start, reached);
    if (!reached) return {};
    const std::string_view rest = line.substr(from);
    if (range->start == range->end) return rest;
    // If the line ends inside the range, the offset is the size of rest, so the key is simply
    // whatever the line has there.
    const std::size_t to = offset_of_scalar(rest, range->end - range->start, reached);
    return rest.substr(0, to);
}

// Gives the order the texts would have as UTF-16 without converting them. Differing bytes cannot
// be compared directly, because UTF-8 puts characters above U+FFFF after U+E000 to U+FFFF and
// UTF-16 puts them before.
std::strong_ordering compare_utf16_order(std::string_view x, std::string_view y) {
    const auto mismatch = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (mismatch.first == x.end() || mismatch.second == y.end()) return x.size() <=> y.size();
    // The texts agree up to here, so the character holding the first difference starts at the
    // same offset in both.
    std::size_t at = static_cast<std::size_t>(mismatch.first - x.begin());
    while (at > 0 && is_utf8_continuation(x[at])) --at;
    return utf16_rank(scalar_at(x, at)) <=> utf16_rank(scalar_at(y, at));
}

// Walks both texts together, comparing by value where both have an integer at the current position
// and by byte elsewhere, so "a9" comes before "a10". Equal integers let the walk go on to the text
// behind them.
std::strong_ordering compare_integer_texts(std::string_view x, std::string_view y) {
    std::size_t i = 0;
    std::size_t j = 0;
    const auto number_at = [](std::string_view text, std::size_t at) {
        if (at >= text.size()) return false;
        if (is_ascii_digit(text[at])) return true;
        // A "-" right before a digit is a sign even in the middle of a line. In "1-2" and "1-3"
        // the second numbers are -2 and -3, so "1-3" comes first.
        return text[at] == '-' && at + 1 < text.size() && is_ascii_digit(text[at + 1]);
    };
    while (true) {
        // At least one text is used up, and the byte comparison of what remains puts the shorter
        // one first.
        if (i >= x.size() || j >= y.size())
            return compare_bytes(x.substr(std::min(i, x.size())), y.substr(std::min(j, y.size())));
        if (number_at(x, i) && number_at(y, j)) {
            const bool negative_x = x[i] == '-';
            const bool negative_y = y[j] == '-';
            // A negative number is less whatever the digits say, so "-0" comes before "0".
            if (negative_x != negative_y)
                return negative_x ? std::strong_ordering::less : std::strong_ordering::greater;
            const std::size_t xs = i + (negative_x ? 1 : 0);
            const std::size_t ys = j + (negative_y ? 1 : 0);
            const std::size_t xe = digit_run_end(x, xs);
            const std::size_t ye = digit_run_end(y, ys);
            auto order = compare_digit_runs(x.substr(xs, xe - xs), y.substr(ys, ye - ys));
            // Among negative numbers the larger magnitude is the smaller value: 10 is greater than
            // 9, so -10 comes before -9.
            if (negative_x) order = reverse(order);
            // This check follows the sign reversal, so "-007" comes before "-7" just as "007"
            // comes before "7".
            if (order == 0 && xe - xs != ye - ys) {
                // Same value: the one written with more digits comes first.
                order = (ye - ys) <=> (xe - xs);
            }
            if (order != 0) return order;
            i = xe;
            j = ye;
            continue;
        }
        const auto a = static_cast<unsigned char>(x[i]);
        const auto b = static_cast<unsigned char>(y[j]);
        if (a != b) return a <=> b;
        ++i;
        ++j;
    }
}

// Compares paths name by name, with folders ahead of files in both directions. Descending order
// reverses only the names, so the direction is applied in here and the result must not be flipped
// again by the caller.
std::strong_ordering compare_lines_as_paths(std::string_view x, std::string_view y, SortDirection direction) {
    const bool descending = direction == SortDirection::descending;
    const auto xs = path_components(x);
    const auto ys = path_components(y);
    for (std::size_t k = 0;; ++k) {
        const bool x_left = k < xs.size();
        const bool y_left = k < ys.size();
        if (!x_left && !y_left) return std::strong_ordering::equal;
        // x has ended while y goes on, which needs every earlier name to match in kind. Against
        // "a/", the path "a/b/c" goes first in both directions because "b" is a folder, while
        // "a/b" follows "a/" when ascending and precedes it when descending.
        if (!x_left) {
            if (ys[k].folder) return std::strong_ordering::greater;
            return descending ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        if (!y_left) {
            if (xs[k].folder) return std::strong_ordering::less;
            return descending ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (xs[k].folder != ys[k].folder) {
            return xs[k].folder ? std::strong_ordering::less : std::strong_ordering::greater;
        }
        if (const auto order = natural_component_compare(xs[k].text, ys[k].text); order != 0) {
            return descending ? reverse(order) : order;
        }
    }
}

// Reads the number at the start of a line. The longest prefix of digits, blanks, "-" and the
// separator is taken and must then form one number as a whole. With a comma as separator, "12,5
// kg" gives 12.5 and "1.234" gives 1, since the point ends the prefix. "1 2" and "3-4" are
// invalid, because the rest of the prefix does not fit.
LeadingNumber leading_decimal_number(std::string_view text, char separator) {
    std::size_t end = 0;
    while (end < text.size()) {
        const char c = text[end];
        if (!(is_ascii_digit(c) || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-' || c == separator))
            break;
        ++end;
    }
    std::string number(trim_ascii_space(text.substr(0, end)));
    // A prefix that is empty or only blanks is not an error: a line such as "abc" gives a default
    // LeadingNumber.
    if (number.empty()) return {};
    // With the comma turned into a point, the check and the parsing below need to know only one
    // form.
    if (separator == ',') {
        std::replace(number.begin(), number.end(), ',', '.');
        number = std::string(trim_ascii_space(number));
    }
    // An optional "-", then digits with at most one point and at least one digit.
    std::size_t at = number.starts_with('-') ? 1 : 0;
    std::size_t digits = 0;
    std::size_t points = 0;
    for (; at < number.size(); ++at) {
        if (is_ascii_digit(number[at])) {
            ++digits;
        } else if (number[at] == '.' && points == 0) {
            ++points;
        } else {
            return {NumberParse::invalid, 0};
        }
    }
    // Catches "-", "." and "-.", which pass the loop but hold no digit.
    if (digits == 0) return {NumberParse::invalid, 0};
    double value = 0;
    // The magnitude is parsed on its own, in the plain form from_chars reads, and signed after.
    const bool negative = number.starts_with('-');
    std::string magnitude = number.substr(negative ? 1 : 0);
    // ".5" is parsed as "0.5" and "5." as "5". The digit check above ensures that something is
    // left after the point is dropped.
    if (magnitude.starts_with('.')) magnitude.insert(magnitude.begin(), '0');
    if (magnitude.ends_with('.')) magnitude.pop_back();
    const auto parsed = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
    // A magnitude outside the range of double also ends here, so a line with hundreds of digits
    // can be reported as invalid instead of becoming infinity.
    if (parsed.ec != std::errc() || parsed.ptr != magnitude.data() + magnitude.size()) return {NumberParse::invalid, 0};
    // Negating zero gives -0, the case for which compare_numbers looks at the sign.
    return {NumberParse::number, negative ? -value : value};
}

// Returns a permutation: element i is the index of the line that belongs at position i. The lines
// stay untouched, so the caller decides how to move or copy them. first_line counts from zero and
// serves only to name a line in an error.
std::expected<std::vector<std::size_t>, LineOperationError> sorted_line_order(
    std::span<const std::string_view> lines, LineSortKey key, SortDirection direction, std::size_t first_line,
    const std::optional<ColumnRange>& range, std::optional<std::string_view> preferred_locale) {
    const bool descending = direction == SortDirection::descending;
    // Descending order flips the comparison instead of reversing the finished order, so ties keep
    // their given order both ways. Lengths 2, 1, 2 sorted descending give the indices 0, 2, 1.
    const auto ordered = [descending](std::strong_ordering order) { return descending ? order > 0 : order < 0; };
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    switch (key) {
        case LineSortKey::lexicographic: {
            // UTF-8 byte order is UTF-16 order except between U+E000..U+FFFF and the characters
            // above U+FFFF, whose lead bytes are 0xEE and up: plain byte comparison serves every
            // pair in which neither key holds such a byte.
            struct Item {
                std::string_view key;
                std::size_t index;
                bool high;
            };
            std::vector<Item> items;
            items.reserve(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string_view text = column_key_text(lines[i], range);
                items.push_back({text, i, std::any_of(text.begin(), text.end(), [](char c) {
                                     return static_cast<unsigned char>(c) >= 0xEE;
                                 })});
            }
            std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
                return ordered(a.high || b.high ? compare_utf16_order(a.key, b.key) : a.key.compare(b.key) <=> 0);
            });
            for (std::size_t i = 0; i < items.size(); ++i) order[i] = items[i].index;
            break;
        }
        case LineSortKey::length: {
            std::vector<std::size_t> lengths;
            lengths.reserve(lines.size());
            // Lengths are measured once per line, in UTF-16 units, as counting them inside the
            // comparison would repeat the scan many times.
            for (const std::string_view line : lines) lengths.push_back(utf16_length(column_key_text(line, range)));
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return ordered(lengths[a] <=> lengths[b]); });
            break;
        }
        case LineSortKey::integers: {
            const std::vector<std::string_view> keys = key_texts(lines, range);
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return ordered(compare_integer_texts(keys[a], keys[b]));
            });
            break;
        }
        case LineSortKey::filename: {
            const std::vector<std::string_view> keys = key_texts(lines, range);
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                // Used without ordered, because the path comparison has already taken the
                // direction into account.
                return compare_lines_as_paths(keys[a], keys[b], direction) < 0;
            });
            break;
        }
        case LineSortKey::ignoring_case: {
            std::vector<std::u16string> keys;
            keys.reserve(lines.size());
            // Lowercasing allocates and calls ICU, so it is done once per line and not for each
            // comparison.
            for (const std::string_view line : lines) keys.push_back(lower_utf16(column_key_text(line, range)));
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return ordered(keys[a].compare(keys[b]) <=> 0); });
            return order;
        }
        case LineSortKey::comma_decimals:
        case LineSortKey::dot_decimals: {
            const char separator = key == LineSortKey::comma_decimals ? ',' : '.';
            std::vector<LeadingNumber> numbers;
            numbers.reserve(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                numbers.push_back(leading_decimal_number(column_key_text(lines[i], range), separator));
                if (numbers.back().parse == NumberParse::invalid) {
                    return std::unexpected(
                        LineOperationError{LineOperationErrorKind::invalid_number, first_line + i + 1, {}});
                }
            }
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return ordered(compare_numbers(numbers[a], numbers[b]));
            });
            return order;
        }
        case LineSortKey::locale_order: {
            // An empty locale name is treated as none reported, which gives a different message
            // from a name that ICU cannot use.
            if (!preferred_locale || preferred_locale->empty()) {
                return std::unexpected(LineOperationError{LineOperationErrorKind::no_preferred_locale, 0, {}});
            }
            const auto unavailable = [&] {
                return std::unexpected(LineOperationError{LineOperationErrorKind::collator_unavailable, 0,
                                                          std::string(*preferred_locale)});
            };
            const std::string name = collator_locale_name(*preferred_locale);
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale locale = icu::Locale::forLanguageTag(name, status);
            // The status is checked before the locale is used, and an empty name is refused here
            // too, for instance one that had nothing before its point.
            if (U_FAILURE(status) || locale.isBogus() || name.empty()) return unavailable();
            // createInstance hands over ownership, so the collator is held by a unique_ptr that
            // lives until the sort is done.
            std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
            if (U_FAILURE(status) || !collator) return unavailable();
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                // Each comparison starts with a fresh status, since ICU skips its work when it is
                // given one that already holds a failure.
                UErrorCode compare_status = U_ZERO_ERROR;
                const auto result = collator->compareUTF8(column_key_text(lines[a], range),
                                                          column_key_text(lines[b], range), compare_status);
                // This order is the result of one comparison and hides the vector of indices
                // inside the lambda.
                const auto order = result == UCOL_LESS      ? std::strong_ordering::less
                                   : result == UCOL_GREATER ? std::strong_ordering::greater
                                                            : std::strong_ordering::equal;
                return ordered(order);
            });
            return order;
        }
    }
    return order;
}

// Sorts the list in place. On an error the list is left as it was, because no string is moved
// until the complete order is known.
std::expected<void, LineOperationError> sort_line_list(std::vector<std::string>& lines, LineSortKey key,
                                                       SortDirection direction, std::size_t first_line,
                                                       const std::optional<ColumnRange>& range,
                                                       std::optional<std::string_view> preferred_locale) {
    // The views point into the strings of lines, so those must stay put until sorted_line_order
    // has returned.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const auto order = sorted_line_order(views, key, direction, first_line, range, preferred_locale);
    if (!order) return std::unexpected(order.error());
    std::vector<std::string> sorted;
    sorted.reserve(lines.size());
    // Each index occurs once in the order, so no string is moved from twice.
    for (const std::size_t index : *order) sorted.push_back(std::move(lines[index]));
    lines = std::move(sorted);
    return {};
}

}  // namespace quillmark
