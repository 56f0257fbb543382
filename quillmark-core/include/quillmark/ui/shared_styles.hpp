// Style functions that views of several subsystems share (font sizes, bold captions, gaps,
// panel bodies, compact buttons). Each returns a fresh style; themed ones take the palette that
// the caller's effect read through the settings revision, so they follow a theme change.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

[[nodiscard]] Style style_disabled_dimmed();
[[nodiscard]] Style style_full_width();
[[nodiscard]] Style style_full_width_grow_min_height_0();
[[nodiscard]] Style style_full_width_column();
[[nodiscard]] Style style_field_420(const UiPalette& palette);
[[nodiscard]] Style style_full_size();
[[nodiscard]] Style style_grow();
[[nodiscard]] Style style_display_flex();
[[nodiscard]] Style style_font_11_bold();
[[nodiscard]] Style style_font_10_bold();
[[nodiscard]] Style style_font_18_bold();
[[nodiscard]] Style style_font_20_bold();
[[nodiscard]] Style style_font_11();
[[nodiscard]] Style style_bold();
[[nodiscard]] Style style_display_flex_font_11();
[[nodiscard]] Style style_caption_11_muted(const UiPalette& palette);
[[nodiscard]] Style style_display_flex_bold();
[[nodiscard]] Style style_font_14_bold();
[[nodiscard]] Style style_font_10();
[[nodiscard]] Style style_full_width_font_12_bold_ellipsis();
[[nodiscard]] Style style_grow_font_10();
[[nodiscard]] Style style_note_10_ellipsis();
[[nodiscard]] Style style_badge_38(const UiPalette& palette);
[[nodiscard]] Style style_full_width_centered_gap_8();
[[nodiscard]] Style style_full_width_gap_2();
[[nodiscard]] Style style_full_width_centered();
[[nodiscard]] Style style_panel_body(const UiPalette& palette);
[[nodiscard]] Style style_full_width_centered_gap_6();
[[nodiscard]] Style style_grow_gap_12();
[[nodiscard]] Style style_toolbar_strip_34(const UiPalette& palette);
[[nodiscard]] Style style_close_button_24(const UiPalette& palette);
[[nodiscard]] Style style_compact_button(const UiPalette& palette);
[[nodiscard]] Style style_compact_button_outlined(const UiPalette& palette);

}  // namespace quillmark
