// Small Unicode helpers over UTF-8 text that the normalisers, the language registry and the outline
// share: trimming by the White_Space property, cutting by scalar values, full lower-casing. Bytes
// that do not decode read as U+FFFD (texts read from JSON never hold any).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

[[nodiscard]] bool is_unicode_white_space(char32_t c);
// U+0000–U+001F and U+007F–U+009F.
[[nodiscard]] constexpr bool is_control_character(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

[[nodiscard]] std::string_view trim_unicode(std::string_view text);
[[nodiscard]] std::vector<char32_t> utf8_scalars(std::string_view text);
// The first `count` scalar values; never cuts inside a character.
[[nodiscard]] std::string_view cut_to_scalars(std::string_view text, std::size_t count);
// Full Unicode lower case.
[[nodiscard]] std::string unicode_lower(std::string_view text);
[[nodiscard]] std::string ascii_lower(std::string_view text);

}  // namespace quillmark
