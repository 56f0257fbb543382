// The looks that views of several areas share: single-line text fields, cards and selectable
// group boxes, the button look inside panels and dialogs, two-way choice buttons, dialog bodies,
// list headers, the two shared button builders' outlines, the titled settings group, and the
// fill colours of coloured tabs. A fragment that takes a style extends it and sets only the
// properties it names; themed fragments take the palette the caller's effect just read.
#pragma once

#include <cstdint>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_text_field(Style style, const UiPalette& palette, float width);
// A raised card: About, Command Line Arguments, the release card of Software Updates.
[[nodiscard]] Style style_card(Style style, const UiPalette& palette);
// A group box whose border turns accent while it is the selected one.
[[nodiscard]] Style accent_border_style(Style style, const UiPalette& palette, bool selected);
// A group box raised on `surface` with an accent border while active, flat on `surface_alt` otherwise.
[[nodiscard]] Style raised_fill_style(Style style, const UiPalette& palette, Active active);
// The button look inside panels and dialogs, its border at `border_percent` of the text colour.
[[nodiscard]] Style style_interactive_states(Style style, const UiPalette& palette, float border_percent);
// `style_interactive_states` with the border at 24 %: what the buttons: entry of a body applies.
[[nodiscard]] Style style_hover_tint(Style style, const UiPalette& palette);
// One of a pair of choice buttons: the one whose value is the current choice is lit and bold.
[[nodiscard]] Style toggle_button_style(Style style, const UiPalette& palette, bool value, bool current);
// The body of the tool windows and dialogs, whose buttons take `style_hover_tint`.
[[nodiscard]] Style style_dialog_body(Style style, const UiPalette& palette);
// A window's main action button: the accent fill with on_accent text and an accent border.
[[nodiscard]] Style style_accent_button(Style style, const UiPalette& palette);
// A column header row; its border colour shows where the caller adds a border.
[[nodiscard]] Style style_list_header(Style style, const UiPalette& palette);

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
