/*
 * Builds the Style objects for the style configurator from a UiPalette, plus the look shown in its
 * preview. style_preview_look turns the raw editor fields into colours, size and emphasis, and
 * style_preview_box then paints that result. The other functions depend only on the palette and a
 * flag, width, count or percentage, so they hold no state and can be called in any order. Borders
 * and highlights are percentages of the palette's text or accent colour, which keeps them tied to
 * the theme.
 */
#include "quillmark/styles/style_configurator_looks.hpp"

#include "quillmark/languages/style_palette.hpp"

namespace quillmark {

namespace {

// Gives no colour both when the switch is off and when the text does not parse, so half-typed
// input falls back to the palette instead of raising an error. A parsed colour is fully opaque,
// with alpha 255.
std::optional<Rgba> typed_colour(bool on, const std::string& text) {
    if (!on) return std::nullopt;
    const auto colour = parse_hex_color(text);
    if (!colour) return std::nullopt;
    return Rgba{colour->red, colour->green, colour->blue, 255};
}

}  // namespace

StylePreviewLook style_preview_look(const StyleEditorFields& fields, const UiPalette& palette) {
    StylePreviewLook look;
    look.text = typed_colour(fields.foreground_on, fields.foreground).value_or(palette.text);
    look.background = typed_colour(fields.background_on, fields.background).value_or(palette.field);
    look.font_size = style_preview_font_size(fields.font_size_on, fields.font_size);
    look.bold = fields.bold;
    look.italic = fields.italic;
    // The family stays at the look's default unless its switch is on; the text field can hold a
    // name even while the switch is off.
    if (fields.font_family_on) look.font_family = fields.font_family;
    return look;
}

Style style_configurator_body(const UiPalette& palette) {
    Style style;
    style.full_size().column().set_gap(8).set_padding(12);
    style.set_background(palette.window).set_text_colour(palette.text);
    return style;
}

Style style_configurator_card(const UiPalette& palette, float border_percent) {
    Style style;
    style.full_width().column().set_gap(8).set_padding(11).set_background(palette.surface);
    style.set_border(1).set_border_colour(at_percent(palette.text, border_percent)).set_radius(4);
    return style;
}

Style style_configurator_header(const UiPalette& palette) {
    // Starts from the card and then switches its column layout to a row, so a change to the card's
    // padding, gap or radius reaches the header too.
    Style style = style_configurator_card(palette, 16);
    style.row().items_centre();
    return style;
}

Style style_configurator_list_panel(const UiPalette& palette, float width) {
    Style style;
    style.set_width(width).column().set_gap(2).set_padding(10).set_background(palette.surface);
    style.set_border(1).set_border_colour(at_percent(palette.text, 16)).set_radius(5);
    return style;
}

Style style_configurator_row(const UiPalette& palette, bool selected) {
    Style style;
    style.full_width().set_height(32).justify_start().items_centre().set_padding_x(10).set_padding_y(4);
    style.set_radius(3).set_text_colour(palette.text).set_border(0);
    if (selected) {
        // The left bar is set after the zero border above, so the selected row gets an accent edge
        // on one side.
        style.set_border_left(3).set_border_colour(palette.accent).set_background(at_percent(palette.accent, 30));
        style.set_bold();
        style.on(StyleState::hover, Style().set_background(at_percent(palette.accent, 44)));
    } else {
        // Transparent colours leave an unselected row showing the panel behind it until the hover
        // style applies.
        style.set_border_colour(transparent).set_background(transparent);
        style.on(StyleState::hover, Style().set_background(at_percent(palette.accent, 22)));
    }
    return style.no_focus_ring();
}

Style style_theme_choice_button(const UiPalette& palette, bool current) {
    Style style;
    style.set_size(84, 30).set_border(1).set_radius(4).set_text_colour(palette.text);
    if (current) {
        style.set_background(at_percent(palette.accent, 34)).set_border_colour(palette.accent).set_bold();
    } else {
        style.set_background(palette.surface).set_border_colour(at_percent(palette.text, 22)).set_bold(false);
    }
    return style;
}

Style style_override_badge(const UiPalette& palette, int active_count) {
    Style style;
    style.set_bold().set_font_size(10).set_padding_x(8).set_padding_y(3).set_radius(10).set_border(1);
    style.set_text_colour(palette.text);
    // A count of zero or less takes the muted look; one active override is enough for the accent
    // look.
    if (active_count > 0) {
        style.set_background(at_percent(palette.accent, 30)).set_border_colour(at_percent(palette.accent, 72));
    } else {
        style.set_background(palette.surface_alt).set_border_colour(at_percent(palette.text, 14));
    }
    return style;
}

Style style_configurator_message(const UiPalette& palette, bool has_message) {
    Style style;
    style.full_width().set_min_height(34).set_padding_x(10).set_padding_y(7).set_font_size(11).set_radius(4);
    style.set_border(1).set_text_colour(palette.text);
    if (has_message) {
        style.set_background(at_percent(palette.accent, 22)).set_border_colour(at_percent(palette.accent, 64));
    } else {
        style.set_background(palette.surface_alt).set_border_colour(at_percent(palette.text, 14));
    }
    return style;
}

Style style_preview_box(const UiPalette& palette, const StylePreviewLook& look) {
    Style style;
    style.full_width().set_min_height(64).justify_centre().items_centre().set_padding_x(16);
    style.set_border(1).set_border_colour(at_percent(palette.text, 16)).set_radius(4);
    style.set_text_colour(look.text).set_background(look.background);
    // The look holds its size as a double, as style_preview_font_size returns it, while the style
    // setter is given a float.
    style.set_font_size(static_cast<float>(look.font_size)).set_bold(look.bold);
    return style;
}

Style style_configurator_footer(const UiPalette& palette) {
    Style style;
    style.full_width().items_centre().set_gap(8).set_padding_top(8).set_border_top(1);
    style.set_border_colour(at_percent(palette.text, 16));
    return style;
}

}  // namespace quillmark
