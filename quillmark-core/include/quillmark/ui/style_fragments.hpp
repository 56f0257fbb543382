// The looks that views of several areas share: single-line text fields, the two shared button
// builders' outlines, the titled settings group, and the fill colours of coloured tabs. A
// fragment that takes a style extends it and sets only the properties it names; themed
// fragments take the palette the caller's effect just read.
#pragma once

#include <cstdint>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_text_field(Style style, const UiPalette& palette, float width);

// Number of tab colours (Color 1 to Color 5); 255 marks a tab without colour and is never passed.
inline constexpr std::uint8_t tab_colour_count = 5;
[[nodiscard]] Rgba tab_colour_fill(std::uint8_t tab_colour, Active active, Theme theme);

// The outlines that the shared button builders apply to themselves: a button around any view
// and a button with a text caption (colours come from the enclosing view's buttons: entry).
[[nodiscard]] Style style_button();
[[nodiscard]] Style style_text_button();
// The button outline on the accent: the accent background with the on-accent text and an accent
// border, at least `min_width` wide (Page Setup's Apply, Plugin Admin's enable button).
[[nodiscard]] Style style_accent_button_min_width(const UiPalette& palette, float min_width);
// The titled settings group's fixed frame, the same in both themes.
[[nodiscard]] Style style_settings_group();
[[nodiscard]] Style style_settings_group_title();

}  // namespace quillmark
