// Stored preferences of the small editing helpers and their normalisers: extra word
// characters and the delimiter pair of delimiter selection, the date and time formats, the
// user's extra link schemes and the web-search address of "search-internet".
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

struct DelimiterPreferences {
    std::string additional_word_characters;
    char32_t open = U'(';
    char32_t close = U')';
    bool allow_multiline = false;
    bool operator==(const DelimiterPreferences&) const = default;
};

struct DateTimePreferences {
    std::string short_format = "%Y-%m-%d %H:%M";
    std::string long_format = "%A, %B %e, %Y %H:%M:%S";
    std::string custom_format = "%Y-%m-%dT%H:%M:%S%:z";
    bool reverse_default_order = false;
    bool operator==(const DateTimePreferences&) const = default;
};

[[nodiscard]] DateTimePreferences default_date_time_preferences();
// A blank text becomes the default; a text over 128 characters keeps its first 128; any other
// text stays as it is, untrimmed.
void normalize_date_time_format(std::string& format, std::string_view default_format);
// Word characters: control characters and repeats dropped, at most 32 kept. Delimiters: when
// either is a control character both return to "(" and ")".
void normalize_delimiter_preferences(DelimiterPreferences& preferences);
// One delimiter typed on the Preferences page, untrimmed: exactly one printable character, or
// "<label> delimiter is required." / "<label> delimiter must be one printable character.".
[[nodiscard]] std::expected<char32_t, std::string> parse_delimiter_char(std::string_view text, std::string_view label);

// The 28 built-in link prefixes, in the order matching tries them.
extern const std::array<std::string_view, 28> builtin_link_schemes;
// "name:" in lower case, or nothing for a text that is not a scheme.
[[nodiscard]] std::optional<std::string> normalize_link_scheme(std::string_view text);
[[nodiscard]] std::vector<std::string> normalize_custom_link_schemes(const std::vector<std::string>& schemes);

[[nodiscard]] std::string default_search_url_template();
// Trimmed: at most 2,048 bytes, "https://" or "http://" first (case-sensitive), "{query}" inside.
// The first refusal's status text, none for a valid template.
[[nodiscard]] std::optional<std::string> validate_search_url_template(std::string_view text);

}  // namespace quillmark
