// Style functions of the menu bar and the toolbar: the bar strips, the menu titles, the toolbar
// buttons and their three toggle variants, which light up while their switch is on and never
// while disabled.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// Menu bar.
[[nodiscard]] Style style_themed_full_width_height_27_centered_gap_pad_x_4(const UiPalette& palette);
[[nodiscard]] Style style_menu_title_button(const UiPalette& palette);

// Toolbar.
[[nodiscard]] Style style_themed_text_color(const UiPalette& palette);
[[nodiscard]] Style style_width_1_height_19_themed_bg(const UiPalette& palette);
[[nodiscard]] Style style_gap_1();
[[nodiscard]] Style style_full_width_gap_5_centered_pad_x_6_pad_y_3_themed_bg(const UiPalette& palette,
                                                                              bool show_toolbar);
[[nodiscard]] Style style_toolbar_button(const UiPalette& palette);
// `word_wrap` on.
[[nodiscard]] Style style_toolbar_toggle_wrap(const UiPalette& palette, bool word_wrap);
// The active document is read-only (false without an active document).
[[nodiscard]] Style style_toolbar_toggle_read_only(const UiPalette& palette, bool read_only);
// `show_whitespace` or `show_end_of_line` on.
[[nodiscard]] Style style_toolbar_toggle_symbols(const UiPalette& palette, bool show_whitespace, bool show_end_of_line);

}  // namespace quillmark
