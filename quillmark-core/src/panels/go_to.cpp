/*
 * Turns what the user types into a go-to box into a position in the text, and builds the strings
 * shown around it. Input passes through parse_go_to_number, then resolve_go_to_target, and a
 * failure at either step comes back as message text instead of a position. The figures for the
 * current place and the upper limit are computed separately from the text and caret; no state is
 * kept between calls.
 */
#include "quillmark/panels/go_to.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

std::expected<std::uint64_t, std::string> parse_go_to_number(std::string_view input, GoToMode mode) {
    const auto refused = [mode] {
        return std::unexpected(std::string(mode == GoToMode::line ? "Enter a positive whole-number line"
                                                                  : "Enter a non-negative whole-number offset"));
    };
    std::string_view digits = trim_unicode(input);
    // One plus sign is dropped, so "+5" gives 5, while "+" and "++5" are refused below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // from_chars alone would take a leading "-" and stop at a fraction or an exponent.
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return refused();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // With only digits left, this catches overflow: 18446744073709551616 is one past the 64-bit
    // maximum and is refused.
    if (error != std::errc() || end != digits.data() + digits.size()) return refused();
    return value;
}

std::expected<TextPosition, std::string> go_to_target(const Rope& text, GoToMode mode, std::string_view input) {
    const auto number = parse_go_to_number(input, mode);
    if (!number) return std::unexpected(number.error());
    auto target = resolve_go_to_target(text, mode, *number);
    if (!target) return std::unexpected(line_offset_error_text(target.error()));
    return *target;
}

std::string go_to_status_text(const TextPosition& target) {
    return fmt::format("Go To \u2014 line {}, column {}, offset {}", target.line, target.column, target.offset);
}

std::size_t largest_go_to_offset(const Rope& text) {
    if (text.empty()) return 0;
    // Steps back from the last byte to the start of its character: "aé" has 3 bytes, so 2 becomes
    // 1.
    std::size_t offset = text.size() - 1;
    while (offset > 0 && is_utf8_continuation(text.byte_at(offset))) --offset;
    return offset;
}

GoToFigures go_to_figures(const Rope* text, std::size_t caret, GoToMode mode) {
    if (text == nullptr) return {"\u2014", "\u2014"};
    if (mode == GoToMode::line) {
        return {fmt::format("{}", text->line_of(caret) + 1), fmt::format("{}", text->line_count())};
    }
    const std::size_t largest = largest_go_to_offset(*text);
    // A caret after the last character would exceed the limit: at 3 in "abc" it shows as 2.
    const std::size_t here = std::min(line_column_at_offset(*text, caret).offset, largest);
    return {fmt::format("{}", here), fmt::format("{}", largest)};
}

std::string_view go_to_hint(GoToMode mode) {
    return mode == GoToMode::line ? "Line numbers start at 1."
                                  : "Offsets start at 0 and are clamped to UTF-8 character boundaries.";
}

std::string_view go_to_mode_caption(GoToMode mode) { return mode == GoToMode::line ? "Line mode" : "Offset mode"; }

}  // namespace quillmark
