#include "quillmark/ui/side_panel_styles.hpp"

namespace quillmark {

Style style_panel_tab_button(const UiPalette& palette, Active active) {
    Style style;
    style.set_height(24).set_min_width(24).set_padding_x(7).set_padding_y(2).set_border(1).set_radius(3);
    if (active == Active::yes) {
        style.set_border_colour(at_percent(palette.accent, 72)).set_background(at_percent(palette.accent, 54));
    } else {
        style.set_border_colour(transparent).set_background(transparent);
    }
    style.set_text_colour(palette.text).set_font_size(11);
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(palette.accent, 34)).set_border_colour(at_percent(palette.accent, 50)));
    return std::move(style.no_focus_ring());
}

DocumentMapColours document_map_colours(const UiPalette& palette) {
    return {palette.field, at_percent(palette.text, 46), Rgba{65, 132, 224, 46}, Rgba{56, 112, 190, 217}};
}

FunctionListRowColours function_list_row_colours(const UiPalette& palette, Active highlighted) {
    if (highlighted == Active::yes) {
        return {palette.highlight, palette.text, at_percent(palette.accent, 26), palette.text};
    }
    return {transparent, palette.text, at_percent(palette.accent, 13), palette.accent};
}

Rgba clipboard_history_row_background(const UiPalette& palette, bool selected, bool hovered) {
    if (selected) return at_percent(palette.accent, 30);
    return hovered ? at_percent(palette.accent, 24) : transparent;
}

}  // namespace quillmark
