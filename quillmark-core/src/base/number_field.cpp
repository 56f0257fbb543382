/*
 * Turns the text of a named field into a 16-bit number within the caller's bounds, or into an
 * error sentence that carries the field's name.
 */
#include "quillmark/base/number_field.hpp"

#include <fmt/format.h>

#include <charconv>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

std::expected<std::uint16_t, std::string> parse_whole_number_field(std::string_view text, std::string_view name,
                                                                   std::uint16_t min, std::uint16_t max) {
    const std::string_view digits = trim_unicode(text);
    std::uint16_t value = 0;
    // from_chars would take a leading minus sign; only plain digits are a whole number here.
    const bool all_digits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A value past 65535, such as 70000, already fails here as out of range for the type. The
    // message below is for numbers that fit 16 bits but miss the bounds, such as 0 with a min of
    // 1.
    if (!all_digits || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::unexpected(fmt::format("{} must be a whole number from {} to {}", name, min, max));
    }
    if (value < min || value > max) return std::unexpected(fmt::format("{} must be between {} and {}", name, min, max));
    return value;
}

}  // namespace quillmark
