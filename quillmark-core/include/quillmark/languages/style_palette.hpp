// Colour texts of the style model ("#RRGGBB", read in either case with blanks around and the
// "#" optional, written in upper case), the token groups' display names and the built-in
// colours the Style Configurator starts from in each theme. Pure functions over constant tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmark/base/theme.hpp"
#include "quillmark/languages/syntax_style.hpp"

namespace quillmark {

inline constexpr std::size_t syntax_category_count = 10;

// Trimmed, one optional leading "#", then exactly six hexadecimal digits; else none.
[[nodiscard]] std::optional<SyntaxColor> parse_hex_color(std::string_view text);
// "#" and six upper-case hexadecimal digits.
[[nodiscard]] std::string format_hex_color(SyntaxColor color);

// "Comments", "Keywords", … as the Style Configurator lists the groups.
[[nodiscard]] std::string_view token_group_display_name(SyntaxCategory category);

// The built-in text colour of a group, and the one background of every group, as "#RRGGBB";
// every theme but light counts as dark.
[[nodiscard]] std::string_view default_style_foreground(Theme theme, SyntaxCategory category);
[[nodiscard]] std::string_view default_style_background(Theme theme);

}  // namespace quillmark
