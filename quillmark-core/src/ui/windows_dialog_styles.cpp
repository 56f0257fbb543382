/*
 * Turns a palette into the looks of a table panel, a button column, an accent button, a caption, a
 * selection strip and table rows. Most borders, the caption and the row fills are palette colours
 * with lowered alpha, so they follow the theme and let what lies beneath show through. The
 * functions keep no state, and a theme change needs the styles built again from the new palette.
 */
#include "quillmark/ui/windows_dialog_styles.hpp"

#include <utility>

namespace quillmark {

Style style_windows_table_panel(const UiPalette& palette) {
    // The setters return a reference to the temporary Style, so std::move lets the result be moved
    // out of it before the temporary dies at the end of the statement.
    return std::move(Style{}
                         .set_width(840)
                         .set_min_height(0)
                         .set_background(palette.window)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 18))
                         .set_radius(4));
}

Style style_windows_button_column(const UiPalette& palette) {
    return std::move(Style{}
                         .set_width(144)
                         .set_min_height(0)
                         .set_gap(8)
                         .set_padding(10)
                         .set_background(palette.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 16))
                         .set_radius(4));
}

Style style_accent_button_full_width(const UiPalette& palette) {
    // The border takes the colour of the fill, so no separate edge shows.
    return std::move(Style{}
                         .set_width_percent(100)
                         .set_background(palette.accent)
                         .set_text_colour(palette.on_accent)
                         .set_border_colour(palette.accent));
}

Style style_caption_11_muted(const UiPalette& palette) {
    return std::move(Style{}.set_font_size(11).set_text_colour(at_percent(palette.text, 70)));
}

Style style_windows_selection_strip(const UiPalette& palette) {
    return std::move(Style{}
                         .set_gap(10)
                         .set_padding_x(10)
                         .set_padding_y(7)
                         .set_background(palette.surface)
                         .set_border_top(1)
                         .set_border_colour(at_percent(palette.text, 14)));
}

WindowsRowLook windows_dialog_row_look(const UiPalette& palette, bool selected, bool hovered) {
    // Selection is tested first, so a row that is both selected and hovered keeps its selected
    // look and just gets a stronger fill. With an opaque accent the alphas are 87 for selected,
    // 122 for selected and hovered, and 51 for hovered alone.
    if (selected) return {at_percent(palette.accent, hovered ? 48 : 34), true, 3};
    if (hovered) return {at_percent(palette.accent, 20), false, 0};
    return {};
}

}  // namespace quillmark
