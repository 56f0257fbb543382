/*
 * Builds the styles of the preferences window's parts from fixed sizes plus a palette or a
 * selection state. Each function returns a fresh Style and keeps no state, so callers have to ask
 * again when the selection or the palette changes.
 */
#include "quillmark/preference_pages/preference_styles.hpp"

namespace quillmark {

namespace {

constexpr Rgba accent_bar = rgb(0x58A7FF);
constexpr Rgba accent_fill = rgb(0x2F69AA);

}  // namespace

// Every page can be given a style at the same time; the comparison hides all but the selected one.
Style style_preferences_page(std::uint8_t page, std::uint8_t selected) {
    Style style;
    style.full_width().column().set_gap(12).set_padding(16);
    return std::move(style.hide_when(page != selected));
}

Style style_preferences_page_item(bool selected) {
    Style style;
    style.full_width().set_height(29).justify_start().set_padding_x(10).set_padding_y(3).set_border(0);
    if (selected) {
        // The selected item has a bar on its left and a fill at 82 percent that turns solid on
        // hover. Other items are transparent and show the same fill at 27.8 percent on hover.
        style.set_border_left(3).set_border_colour(accent_bar).set_radius(3);
        style.set_background(at_percent(accent_fill, 82.0f)).set_text_colour(rgb(0xFFFFFF)).set_bold();
        style.on(StyleState::hover, Style{}.set_background(accent_fill));
    } else {
        style.set_border_left(0).set_border_colour(transparent).set_radius(3).set_background(transparent);
        style.on(StyleState::hover, Style{}.set_background(at_percent(accent_fill, 27.8f)));
    }
    return std::move(style.no_focus_ring());
}

Style style_preferences_side_panel(const UiPalette& palette) {
    Style style;
    style.set_width(208).full_height().column().set_gap(7).set_padding(9).set_background(palette.surface);
    style.set_border_right(1).set_border_colour(at_percent(palette.text, 14.0f));
    return style;
}

Style style_preferences_second_group() {
    Style style;
    style.full_width().column().set_gap(2).set_padding_top(7);
    // The margin lies above the dividing line and the padding below it, so the line stands 4 from
    // the previous group and 7 from its own content.
    style.margin.top = 4;
    style.set_border_top(1);
    return std::move(style.set_border_colour(at_percent(rgb(0x808A98), 18.8f)));
}

Style style_preferences_footer(const UiPalette& palette) {
    Style style;
    style.full_width().row().items_centre().set_gap(8).set_padding_x(12).set_padding_y(7).set_border_top(1);
    return std::move(style.set_border_colour(at_percent(palette.text, 14.0f)));
}

Style style_preferences_root(const UiPalette& palette) {
    Style style;
    style.full_size().column().set_background(palette.window).set_text_colour(palette.text);
    return style;
}

}  // namespace quillmark
