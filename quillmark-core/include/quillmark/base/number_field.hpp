// Whole numbers typed into dialog fields: white space around the digits is allowed, anything else
// that is not a plain decimal number of at most 16 bits is refused with the field's own message.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quillmark {

// The number, or "{name} must be a whole number from {min} to {max}" (empty, not a number, too
// large for 16 bits) or "{name} must be between {min} and {max}" (outside the inclusive range).
[[nodiscard]] std::expected<std::uint16_t, std::string> parse_whole_number_field(std::string_view text,
                                                                                 std::string_view name,
                                                                                 std::uint16_t min, std::uint16_t max);

}  // namespace quillmark
