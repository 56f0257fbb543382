// The looks of the Page Setup window as data from the interface palette: its titled sections,
// the choice and toggle buttons, the number rows, the live preview column with its page box, the
// message line and the accent Apply button. Pure values; the window applies them as it is built.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The page box's text: dark on its white page in both themes.
inline constexpr Rgba page_setup_page_text = rgb(0x22262D);

// 20 pt bold.
[[nodiscard]] Style style_page_setup_title();
// The space of 12 under the subtitle.
[[nodiscard]] Style style_page_setup_spacer();
// The row of the two columns, 18 apart and centred across.
[[nodiscard]] Style style_page_setup_columns();
// The left column of sections: 540 wide, full height, free to shrink in height.
[[nodiscard]] Style style_page_setup_left_column();
// A section: its title 7 above its box.
[[nodiscard]] Style style_page_setup_section();
// 11 pt, text at 70 %.
[[nodiscard]] Style style_page_setup_subtitle(const UiPalette& palette);
// A section's title: 11 pt bold.
[[nodiscard]] Style style_page_setup_section_title();
// A section's box: full width, gap 8, padding 11, the surface background, a 1 px border in text at
// 15 %, radius 5.
[[nodiscard]] Style style_page_setup_section_box(const UiPalette& palette);
// The label in front of a row of choice buttons: 76 wide.
[[nodiscard]] Style style_page_setup_row_label();
// A choice button (Letter, A4, Portrait, Landscape): at least 92 wide, padding 11 × 6, the
// alternate surface background, a 1 px border in text at 20 %, radius 4.
[[nodiscard]] Style style_page_setup_choice(const UiPalette& palette);
// A toggle button (Line numbers, Wrap long lines): at least 160 wide, its text at the start,
// padding 10 × 6, the alternate surface background, a 1 px border in text at 20 %, radius 4.
[[nodiscard]] Style style_page_setup_toggle(const UiPalette& palette);
// A number row: gap 5 between its label (58 wide, 11 pt), its field (70 wide) and its unit
// (24 wide, 10 pt).
[[nodiscard]] Style style_page_setup_number_row();
[[nodiscard]] Style style_page_setup_number_label();
[[nodiscard]] Style style_page_setup_number_unit();
// The line of help under the footer field, and the note under the preview: 9 pt.
[[nodiscard]] Style style_page_setup_note();
// The preview column: 260 wide and full height, padding 12, gap 9, the alternate surface
// background, a 1 px border in text at 16 %, radius 5.
[[nodiscard]] Style style_page_setup_preview_column(const UiPalette& palette);
// "PREVIEW": 10 pt bold.
[[nodiscard]] Style style_page_setup_preview_caption();
// The page box: 166 × 218 in portrait, 218 × 166 in landscape, padding 14, gap 4, a white page
// with dark text, a 1 px border in text at 25 %, radius 2, a shadow of blur 8 in black at 18 %.
[[nodiscard]] Style style_page_setup_page_box(const UiPalette& palette, bool landscape);
// The area the page box sits centred in, 246 high, so that turning the page moves nothing else.
[[nodiscard]] Style style_page_setup_page_area();
// A text line of the page box: 8 pt, cut with an ellipsis; the sample body at line height 1.6.
[[nodiscard]] Style style_page_setup_page_band();
[[nodiscard]] Style style_page_setup_page_body();
// The summary of the drafts: 10 pt, line height 1.55.
[[nodiscard]] Style style_page_setup_summary();
// The message line: full width, at least 30 high, padding 10 × 6, 10 pt, the alternate surface
// background, a 1 px border in text at 14 %, radius 4.
[[nodiscard]] Style style_page_setup_message(const UiPalette& palette);

}  // namespace quillmark
