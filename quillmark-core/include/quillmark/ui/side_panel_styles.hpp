// The looks of the side panel, named by role: the tab-button look (page strip, bottom switch,
// Function List order and follow toggles), the Document Map's body, bars and visible-lines frame,
// a Function List row in its normal and lit (the symbol at the caret, while following) look with
// its kind badge and line cell, the Character Panel's table, and the background of a Clipboard
// History row. Pure functions of the interface palette.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// 24 high, transparent until active (accent fill and border), accent on hover, no focus ring.
[[nodiscard]] Style style_panel_tab_button(const UiPalette& palette, Active active);

struct DocumentMapColours {
    Rgba background;
    Rgba bar;
    Rgba frame_fill;
    Rgba frame_stroke;
    friend constexpr bool operator==(const DocumentMapColours&, const DocumentMapColours&) = default;
};
[[nodiscard]] DocumentMapColours document_map_colours(const UiPalette& palette);

// A symbol row, 30 high; lit in the accent while following the caret and it holds the caret.
[[nodiscard]] Style style_function_list_row(const UiPalette& palette, Active at_caret);
// The 20 × 20 kind badge at the start of a row; its text takes the row's colour.
[[nodiscard]] Style style_function_list_badge(const UiPalette& palette);
// The name beside the badge and the ":line" cell at the end, gap 7 between the parts.
[[nodiscard]] Style style_function_list_row_parts();
[[nodiscard]] Style style_function_list_name();
[[nodiscard]] Style style_function_list_line();

// The Character Panel: the page, its title bar, its search row, the table's header row and
// header cells, its rows (alternating by row index), its cells, and the hint under the table.
[[nodiscard]] Style style_character_panel_page(const UiPalette& palette);
[[nodiscard]] Style style_character_title_bar(const UiPalette& palette);
[[nodiscard]] Style style_character_search_row(const UiPalette& palette);
[[nodiscard]] Style style_character_header_row(const UiPalette& palette);
[[nodiscard]] Style style_character_header_cell(const UiPalette& palette, float width);
[[nodiscard]] Style style_character_table_row(const UiPalette& palette, std::size_t row_index);
[[nodiscard]] Style style_character_cell(const UiPalette& palette, float width, bool selected);
// The hint line at the foot of the Character Panel and of the Clipboard History.
[[nodiscard]] Style style_footer_hint(const UiPalette& palette);

// The accent at 30 % behind the selected entry, at 24 % behind the one under the pointer.
[[nodiscard]] Rgba clipboard_history_row_background(const UiPalette& palette, bool selected, bool hovered);

}  // namespace quillmark
