// The looks of the Windows dialog: its table panel and button column, the accent Activate
// button, the muted caption, the selection strip and a row in each of its states, as data from
// the interface palette.
#pragma once

#include <optional>

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

// 840 wide, the window background, a 1 px border in text at 18 %, radius 4.
[[nodiscard]] Style style_windows_table_panel(const UiPalette& palette);
// 144 wide, gap 8, padding 10, the surface background, a 1 px border in text at 16 %, radius 4.
[[nodiscard]] Style style_windows_button_column(const UiPalette& palette);
// Full width, the accent background with the on-accent text and an accent border.
[[nodiscard]] Style style_accent_button_full_width(const UiPalette& palette);
// Font size 11, text at 70 %.
[[nodiscard]] Style style_caption_11_muted(const UiPalette& palette);
// Gap 10, padding 10 × 7, the surface background and a 1 px top border in text at 14 %.
[[nodiscard]] Style style_windows_selection_strip(const UiPalette& palette);

// One row of the table: a selected row has a 3 px accent left border, accent at 34 % (48 % under
// the pointer) and bold text; another row no background (accent at 20 % under the pointer).
struct WindowsRowLook {
    std::optional<Rgba> background;
    bool bold = false;
    float left_border = 0;  // in the accent colour
    friend bool operator==(const WindowsRowLook&, const WindowsRowLook&) = default;
};
[[nodiscard]] WindowsRowLook windows_dialog_row_look(const UiPalette& palette, bool selected, bool hovered);

}  // namespace quillmark
