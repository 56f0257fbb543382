// Style tables in tests are written as the look is described in words: settings separated by
// ", " ("full width, gap 7, background surface_alt, border colour text at 16 %"), state and class
// entries after "; " ("hover: background accent at 34 %", "focus: hover: …", "buttons: {…}"),
// and "no focus ring". This reads such a text into the style data the style functions return, so
// a test compares whole rows of a table with the functions.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark::testing {

// Reads the text with the palette's slot colours; an unknown setting fails the test that reads it.
[[nodiscard]] Style parse_style_notation(std::string_view text, const UiPalette& palette);

// The style with its state and class entries in a fixed order, so equal looks compare equal.
[[nodiscard]] Style canonical_style(Style style);

// Every setting of the style as text, for the message of a failed comparison.
[[nodiscard]] std::string describe_style(const Style& style);

// One row of a style table: the style's name, its function and its look in words.
struct StyleRow {
    std::string_view name;
    std::function<Style(const UiPalette&)> style;
    std::string look;
};
// Compares every row's style with its look, in the light and in the dark theme.
void expect_style_rows(std::initializer_list<StyleRow> rows);

}  // namespace quillmark::testing
