/*
 * Supplies the default names and colours of the syntax categories and converts colours between
 * text and red, green and blue channels. The tables are indexed by the numeric value of
 * SyntaxCategory, so all of them must keep the order of that enum.
 */
#include "quillmark/languages/style_palette.hpp"

#include <array>
#include <cstdint>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

constexpr std::array<std::string_view, syntax_category_count> display_names = {
    "Comments",
    "Keywords",
    "Strings",
    "Numbers and booleans",
    "Functions and constructors",
    "Types",
    "Constants and attributes",
    "Properties, modules, and tags",
    "Operators, punctuation, and variables",
    "Embedded code and escapes",
};

constexpr std::array<std::string_view, syntax_category_count> dark_foregrounds = {
    "#6A9955", "#C678DD", "#98C379", "#D19A66", "#61AFEF", "#56B6C2", "#E06C75", "#61AFEF", "#ABB2BF", "#E5C07B",
};

constexpr std::array<std::string_view, syntax_category_count> light_foregrounds = {
    "#528054", "#8135A8", "#147446", "#155AAA", "#794915", "#00747A", "#A52965", "#1C5091", "#2B2F36", "#704114",
};

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

}  // namespace

// "#1c5091" loses its hash and splits into 1c, 50 and 91, giving 28, 80 and 145. Surrounding
// space, a missing hash and either letter case are accepted.
std::optional<SyntaxColor> parse_hex_color(std::string_view text) {
    text = trim_unicode(text);
    if (text.starts_with('#')) text.remove_prefix(1);
    // Rejects short forms such as "#abc" and a second hash, and keeps the indexes below within the
    // text.
    if (text.size() != 6) return std::nullopt;
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto high = hex_digit(text[2 * i]);
        const auto low = hex_digit(text[2 * i + 1]);
        if (!high || !low) return std::nullopt;
        channels[i] = static_cast<std::uint8_t>(*high * 16 + *low);
    }
    return SyntaxColor{channels[0], channels[1], channels[2]};
}

// Each channel gives two digits, high half first: 15 becomes "0F". The result always has seven
// characters, in upper case.
std::string format_hex_color(SyntaxColor color) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t channel : {color.red, color.green, color.blue}) {
        text += digits[channel >> 4];
        text += digits[channel & 0xF];
    }
    return text;
}

// at() throws std::out_of_range for a value outside the table.
std::string_view token_group_display_name(SyntaxCategory category) {
    return display_names.at(static_cast<std::size_t>(category));
}

std::string_view default_style_foreground(Theme theme, SyntaxCategory category) {
    const auto& table = theme == Theme::light ? light_foregrounds : dark_foregrounds;
    return table.at(static_cast<std::size_t>(category));
}

std::string_view default_style_background(Theme theme) { return theme == Theme::light ? "#FFFFFF" : "#282C34"; }

}  // namespace quillmark
