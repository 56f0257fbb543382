// The looks of the Find dialog and of the incremental search bar, as style data from the
// interface palette. The dialog's page is its tab number: 0 Find, 1 Replace, 2 Find in Files,
// 3 Find in Projects, 4 Mark; a style that names pages is hidden (display none) on the others.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// The page numbers the page-dependent styles take.
namespace find_page {
inline constexpr std::uint8_t find = 0;
inline constexpr std::uint8_t replace = 1;
inline constexpr std::uint8_t find_in_files = 2;
inline constexpr std::uint8_t find_in_projects = 3;
inline constexpr std::uint8_t mark = 4;
}  // namespace find_page

// The shared button look of dialog bodies: surface, text, a border in text at 24 %; accent at
// 34 % under the pointer (also while focused) and accent at 68 % with on_accent while pressed.
[[nodiscard]] Style style_hover_tint(const UiPalette& palette);

// Find dialog.
[[nodiscard]] Style style_accent_bar_32(const UiPalette& palette, bool primary);
[[nodiscard]] Style style_field_360(const UiPalette& palette);
[[nodiscard]] Style style_field_520(const UiPalette& palette);
[[nodiscard]] Style style_width_332_height_64_border_radius_4_border_right(const UiPalette& palette);
[[nodiscard]] Style style_grow_min_height_8();
[[nodiscard]] Style style_width_82();
[[nodiscard]] Style style_full_width_min_height_30_font_10_pad_x_2();
[[nodiscard]] Style style_min_width_72_hidden(std::uint8_t page);
[[nodiscard]] Style style_full_width_font_10();
[[nodiscard]] Style style_full_width_font_9p5_ellipsis();
[[nodiscard]] Style style_full_width_centered_gap_4();
// The action groups: Find in Projects, Mark, Find, Replace, Find in Files.
[[nodiscard]] Style style_full_width_gap_7_hidden(std::uint8_t page);
[[nodiscard]] Style style_full_width_gap_7_hidden_v2(std::uint8_t page);
[[nodiscard]] Style style_full_width_gap_7_hidden_v3(std::uint8_t page);
[[nodiscard]] Style style_full_width_gap_7_hidden_v4(std::uint8_t page);
[[nodiscard]] Style style_full_width_gap_7_hidden_v5(std::uint8_t page);
[[nodiscard]] Style style_themed_width_214_height_gap_9_pad_10_bg_border(const UiPalette& palette);
[[nodiscard]] Style style_grow_min_width_0_height_gap_9();
[[nodiscard]] Style style_full_width_grow_min_height_0_gap_9();
[[nodiscard]] Style style_themed_full_size_gap_9_pad_12_bg_text_color_border(const UiPalette& palette);
[[nodiscard]] Style style_themed_bg_border_color(const UiPalette& palette);
[[nodiscard]] Style style_full_width_items_start_gap_8();
[[nodiscard]] Style style_full_width_items_start_gap_8_hidden(std::uint8_t page);
[[nodiscard]] Style style_full_width_gap_3();
[[nodiscard]] Style style_full_width_centered_gap_8_hidden(std::uint8_t page);
[[nodiscard]] Style style_full_width_centered_gap_8_hidden_v2(std::uint8_t page);
[[nodiscard]] Style style_full_width_centered_gap_6_hidden(std::uint8_t page);
[[nodiscard]] Style style_full_width_centered_gap_6_hidden_v2(std::uint8_t page);
[[nodiscard]] Style style_width_360_height_86();
// One history entry; `current` when it equals its field's text.
[[nodiscard]] Style style_history_entry_27(const UiPalette& palette, bool current);
// One page tab; `current` when it is the dialog's page.
[[nodiscard]] Style style_page_tab_32(const UiPalette& palette, bool current);
[[nodiscard]] Style style_hidden_in_file_pages(std::uint8_t page);
[[nodiscard]] Style style_shown_on_find_replace(std::uint8_t page);
[[nodiscard]] Style style_shown_on_mark(std::uint8_t page);
[[nodiscard]] Style style_shown_on_find_in_files(std::uint8_t page);
[[nodiscard]] Style style_dropdown_button_28x64(const UiPalette& palette);
[[nodiscard]] Style style_button_outline_9();
// A field's history list: 27 per entry (at most 8) + 2 high, hidden unless open and not empty.
[[nodiscard]] Style style_history_popup_360(const UiPalette& palette, std::size_t entries, bool open);
[[nodiscard]] Style style_width_145_height_22();

// Incremental search bar.
// The query field: its background is the highlight colour while a non-empty query's last search
// found no match and no search is pending (`no_match`), else the field colour.
[[nodiscard]] Style style_themed_width_320_height_28_pad_x_8_border_radius_4(const UiPalette& palette, bool no_match);
[[nodiscard]] Style style_width_72();
[[nodiscard]] Style style_min_width_110_grow_ellipsis();
[[nodiscard]] Style style_search_bar_strip_38(const UiPalette& palette, bool open);
[[nodiscard]] Style style_width_30_height_28();

}  // namespace quillmark
