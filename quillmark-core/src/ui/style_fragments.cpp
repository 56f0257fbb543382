/*
 * Turns palette colours into reusable looks for fields, cards, buttons, groups and tabs. Functions
 * that take a Style write over the fields they name and keep the rest of what the caller passed,
 * so a caller's override of a named field has to come afterwards. The chained setters return an
 * lvalue reference, so std::move around a chain moves the result out instead of copying it.
 */
#include "quillmark/ui/style_fragments.hpp"

#include <array>

namespace quillmark {

Style style_text_field(Style style, const UiPalette& p, float width) {
    return std::move(
        style.set_width(width).set_padding_x(8).set_padding_y(5).set_border(1).set_radius(4).set_background(p.field));
}

Style style_card(Style style, const UiPalette& p) {
    return std::move(style.full_width()
                         .set_padding(14)
                         .set_gap(7)
                         .set_background(p.surface_alt)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 16))
                         .set_radius(6));
}

Style accent_border_style(Style style, const UiPalette& p, bool selected) {
    return std::move(style.full_width()
                         .set_gap(7)
                         .set_padding(10)
                         .set_background(p.surface)
                         .set_border(1)
                         .set_border_colour(selected ? at_percent(p.accent, 70) : at_percent(p.text, 15))
                         .set_radius(4));
}

Style raised_fill_style(Style style, const UiPalette& p, Active active) {
    style.full_width().set_gap(7).set_padding(11);
    if (active == Active::yes) {
        style.set_background(p.surface).set_border(1).set_border_colour(at_percent(p.accent, 66));
    } else {
        style.set_background(p.surface_alt).set_border(1).set_border_colour(at_percent(p.text, 14));
    }
    return std::move(style.set_radius(4));
}

// The hover look is stored twice, once directly and once inside focus, so the focus entry carries
// its own copy. The border colour is set here but not the border width, which stays as the caller
// left it.
Style style_interactive_states(Style style, const UiPalette& p, float border_percent) {
    // Held by value, because the chain returns a reference to a temporary that ends with this
    // statement.
    const Style hover = std::move(Style{}.set_background(at_percent(p.accent, 34)));
    style.set_background(p.surface).set_text_colour(p.text).set_border_colour(at_percent(p.text, border_percent));
    style.on(StyleState::hover, hover);
    style.on(StyleState::active, Style{}.set_background(at_percent(p.accent, 68)).set_text_colour(p.on_accent));
    return std::move(style.on(StyleState::focus, Style{}.on(StyleState::hover, hover)));
}

Style style_hover_tint(Style style, const UiPalette& p) { return style_interactive_states(std::move(style), p, 24); }

// The button stands for value and looks selected when current equals it, so value false with
// current false is highlighted. The unselected branch does not write bold, so a bold passed in
// survives.
Style toggle_button_style(Style style, const UiPalette& p, bool value, bool current) {
    style.set_width(122).set_height(30).justify_start().set_padding_x(9);
    if (current != value) {
        style.set_background(p.surface).set_border_colour(at_percent(p.text, 24));
    } else {
        style.set_background(at_percent(p.accent, 34)).set_border_colour(p.accent).set_bold();
    }
    return style;
}

Style style_dialog_body(Style style, const UiPalette& p) {
    style.full_size().set_padding(16).set_gap(12).set_background(p.window).set_text_colour(p.text);
    // The button look, with its hover, active and focus entries, is stored under the buttons class
    // and not on the dialog body itself.
    return std::move(style.for_class(StyleClass::buttons, style_hover_tint(Style{}, p)));
}

Style style_accent_button(Style style, const UiPalette& p) {
    return std::move(style.set_background(p.accent).set_text_colour(p.on_accent).set_border_colour(p.accent));
}

Style style_list_header(Style style, const UiPalette& p) {
    return std::move(style.set_height(29).set_padding_x(8).justify_start().set_background(p.surface).set_border_colour(
        at_percent(p.text, 22)));
}

// Picks a row by colour and a column by theme and activity: colour 2, dark and active, gives
// column 2 + 1 = 3 and so 0x2A537E.
Rgba tab_colour_fill(std::uint8_t tab_colour, Active active, Theme theme) {
    // Per colour: light inactive, light active, dark inactive, dark active.
    static constexpr std::array<std::array<std::uint32_t, 4>, tab_colour_count> table{{
        {0xF2E265, 0xFFF280, 0x52481C, 0x70611C},
        {0x87DA5C, 0xA9EF78, 0x244E2A, 0x2D6832},
        {0x6FAAE7, 0x96C8FA, 0x214164, 0x2A537E},
        {0xEE9056, 0xFCB478, 0x5E351E, 0x7C4523},
        {0xDB58BE, 0xF285DC, 0x52234C, 0x6F2A64},
    }};
    // An index at or past tab_colour_count falls back to row 0. Raising the count without adding a
    // row still compiles and leaves the new row filled with zeros.
    const auto& row = table[tab_colour < tab_colour_count ? tab_colour : 0];
    const std::size_t column = (theme == Theme::dark ? 2 : 0) + (active == Active::yes ? 1 : 0);
    return rgb(row[column]);
}

Style style_button() { return std::move(Style{}.set_padding_x(13).set_padding_y(6).set_border(1).set_radius(4)); }

Style style_accent_button_min_width(const UiPalette& palette, float min_width) {
    return std::move(style_button()
                         .set_min_width(min_width)
                         .set_background(palette.accent)
                         .set_text_colour(palette.on_accent)
                         .set_border_colour(palette.accent));
}

Style style_text_button() { return std::move(Style{}.set_padding_x(10).set_padding_y(6).set_border(1).set_radius(3)); }

Style style_settings_group() {
    // The border colour is fixed instead of coming from a palette, as the function takes none, so
    // it does not follow a palette change.
    return std::move(Style{}
                         .full_width()
                         .set_gap(9)
                         .set_padding(12)
                         .set_border(1)
                         .set_border_colour(Rgba{0x80, 0x8A, 0x98, 58})
                         .set_radius(5));
}

Style style_settings_group_title() { return std::move(Style{}.set_font_size(12).set_bold()); }

}  // namespace quillmark
