// The style fragments that many views share: text fields, cards, selectable group boxes, the
// button look inside panels and dialogs, two-way choice buttons, dialog bodies, list headers,
// and the fill colours of coloured tabs. Each fragment extends the caller's style and sets only
// the properties it names; themed fragments take the palette the caller's effect just read.
#pragma once

#include <cstdint>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_text_field(Style style, const UiPalette& palette, float width);
[[nodiscard]] Style style_card(Style style, const UiPalette& palette);
[[nodiscard]] Style accent_border_style(Style style, const UiPalette& palette, Selected selected);
[[nodiscard]] Style raised_fill_style(Style style, const UiPalette& palette, Active active);
// The button look inside panels and dialogs, with the border at `border_alpha_percent` of text.
[[nodiscard]] Style style_interactive_states(Style style, const UiPalette& palette, float border_alpha_percent);
[[nodiscard]] Style style_hover_tint(Style style, const UiPalette& palette);
// One of a pair of choice buttons: chosen when the current choice equals the button's value.
[[nodiscard]] Style toggle_button_style(Style style, const UiPalette& palette, bool value, bool current_choice);
[[nodiscard]] Style style_dialog_body(Style style, const UiPalette& palette);
[[nodiscard]] Style style_list_header(Style style, const UiPalette& palette);

// Number of tab colours (Color 1 to Color 5); 255 marks a tab without colour and is never passed.
inline constexpr std::uint8_t tab_colour_count = 5;
[[nodiscard]] Rgba tab_colour_fill(std::uint8_t tab_colour, Active active, Theme theme);

// The looks that the shared button builders apply to themselves (colours come from the
// enclosing view's buttons: entry).
[[nodiscard]] Style style_button_outline_13();
[[nodiscard]] Style style_button_outline_10();
// The titled settings group's fixed frame, the same in both themes.
[[nodiscard]] Style style_settings_group();
[[nodiscard]] Style style_settings_group_title();

}  // namespace quillmark
