// The looks of the side panel, named by role: the tab-button look (page strip, bottom switch,
// Function List order and follow toggles), the Document Map's body, bars and visible-lines frame,
// a Function List row in its normal and highlighted (symbol at the caret) look, and the background
// of a Clipboard History row. Pure functions of the interface palette.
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

struct FunctionListRowColours {
    Rgba background;
    Rgba text;
    Rgba badge_fill;
    Rgba badge_text;
    friend constexpr bool operator==(const FunctionListRowColours&, const FunctionListRowColours&) = default;
};
[[nodiscard]] FunctionListRowColours function_list_row_colours(const UiPalette& palette, Active highlighted);

// The accent at 30 % behind the selected entry, at 24 % behind the one under the pointer.
[[nodiscard]] Rgba clipboard_history_row_background(const UiPalette& palette, bool selected, bool hovered);

}  // namespace quillmark
