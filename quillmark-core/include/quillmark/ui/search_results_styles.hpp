// The looks of the Search Results rows: a match row (selected, striped or plain; hovered; in the
// focused list) and a file header row, as colours from the interface palette.
#pragma once

#include "quillmark/ui/style.hpp"
#include "quillmark/ui/ui_palette.hpp"

namespace quillmark {

struct SearchResultRowLook {
    bool selected = false;
    bool stripe = false;  // alternate rows
    bool hovered = false;
    bool focused = false;  // the row is the list's focus row while the list holds the keyboard focus
};

struct SearchResultRowColours {
    Rgba background;
    Rgba text;
    friend constexpr bool operator==(const SearchResultRowColours&, const SearchResultRowColours&) = default;
};

// Selected: accent at 42 % (55 % when focused) with on_accent text; otherwise stripe or
// surface_alt with text. Hover tints accent at 26 %, at 32 % on the focused row.
[[nodiscard]] SearchResultRowColours search_result_row_colours(const UiPalette& palette, SearchResultRowLook look);

// A file header: accent with on_accent while selected, else surface with text; hover tints
// accent at 24 %. Its bottom border is text at 13 %.
[[nodiscard]] SearchResultRowColours search_result_file_row_colours(const UiPalette& palette, bool selected,
                                                                    bool hovered);
[[nodiscard]] Rgba search_result_file_row_border(const UiPalette& palette);

}  // namespace quillmark
