// Style functions of the Windows dialog and the Document List panel: list rows with their
// selection and tab colours, sortable column headers, group headers per view and the compact
// toggle buttons. Selection, sort column and flags are passed in as the values the caller's
// effect read.
#pragma once

#include <cstdint>
#include <optional>

#include "quillmark/base/theme.hpp"
#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

enum class Sorted : std::uint8_t { no, yes };
enum class Highlighted : std::uint8_t { no, yes };
enum class Striped : std::uint8_t { no, yes };

// Windows dialog.
[[nodiscard]] Style style_accent_button_full_width(const UiPalette& palette);
[[nodiscard]] Style style_grow_min_height_0();
[[nodiscard]] Style style_width_300_pad_x_7_ellipsis();
[[nodiscard]] Style style_width_110_pad_x_7_ellipsis();
[[nodiscard]] Style style_width_80_pad_x_7_ellipsis();
[[nodiscard]] Style style_width_160_pad_x_7_ellipsis();
[[nodiscard]] Style style_width_190_pad_x_7_ellipsis();
[[nodiscard]] Style style_display_flex_font_20_bold();
[[nodiscard]] Style style_themed_full_width_bg_border_bottom_border_color(const UiPalette& palette);
[[nodiscard]] Style style_themed_full_width_centered_gap_10_pad_x_pad_y_7_bg(const UiPalette& palette);
[[nodiscard]] Style style_themed_width_840_height_min_height_0_bg_border(const UiPalette& palette);
[[nodiscard]] Style style_themed_width_144_height_min_height_0_gap_8_pad_10_bg(const UiPalette& palette);
[[nodiscard]] Style style_selectable_row_30(const UiPalette& palette, Selected selected);
[[nodiscard]] Style style_sort_header_32(const UiPalette& palette, float column_width, Sorted sorted);

// Document List.
[[nodiscard]] Style style_display_flex_font_11_ellipsis();
[[nodiscard]] Style style_width_210_font_11_bold();
[[nodiscard]] Style style_width_58_pad_x_6_hidden(bool flag);
[[nodiscard]] Style style_width_210_pad_x_6_ellipsis_hidden(bool flag);
[[nodiscard]] Style style_width_150_pad_x_6();
[[nodiscard]] Style style_full_width_pad_x_8_pad_y_4_font_11_themed_text_color(const UiPalette& palette);
[[nodiscard]] Style style_full_width_pad_x_8_pad_y_5_font_10_border_top_themed_v2(const UiPalette& palette);
// The group header of one view; `active` for the group of the active view.
[[nodiscard]] Style style_themed_full_width_height_25_centered_pad_x_8_font_10(const UiPalette& palette, Active active);
[[nodiscard]] Style style_themed_full_width_min_height_34_centered_pad_x_10(const UiPalette& palette, Striped striped);
[[nodiscard]] Style style_full_width_themed_bg_border_top_border_bottom(const UiPalette& palette);
// The Document List page: shown while the list is shown and is the side panel's current tab.
[[nodiscard]] Style style_full_width_height_min_height_0_themed_bg_hidden_v3(const UiPalette& palette, Shown shown);
[[nodiscard]] Style style_compact_toggle_button(const UiPalette& palette, bool toggled_on);
// The accent look while the captured byte is 0, the plain look otherwise.
[[nodiscard]] Style style_compact_toggle_button_inverse(const UiPalette& palette, std::uint8_t byte_signal);
// A document row: highlighted for the active view's active document or a row in the selection;
// otherwise the document's tab colour (0..4) if it has one.
[[nodiscard]] Style style_document_row_27(const UiPalette& palette, Theme theme, Highlighted highlighted,
                                          std::optional<std::uint8_t> tab_colour);
[[nodiscard]] Style style_hidden_unless_flag(bool flag);
[[nodiscard]] Style style_sort_header_25(const UiPalette& palette, float column_width, Sorted sorted);

}  // namespace quillmark
