/*
 * Builds the styles of the menu bar, its title buttons, the toolbar, its separators and its
 * buttons. The look at rest sits on the style itself, while hover, active, focus_visible and
 * disabled looks are added as entries through on(). Those entries name just the fields that differ
 * from the look at rest.
 */
#include "quillmark/ui/toolbar_styles.hpp"

namespace quillmark {

Style style_menu_bar(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_height(27)
                         .items_centre()
                         .set_gap(0)
                         .set_padding_x(4)
                         .set_padding_y(1)
                         .set_background(p.surface)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(p.text, 18)));
}

Style style_menu_title_button(const UiPalette& p) {
    Style style;
    // The border is present but transparent, so hover and active can colour it without changing
    // its width.
    style.set_height(24)
        .set_padding_x(7)
        .set_padding_y(2)
        .set_radius(2)
        .set_border(1)
        .set_border_colour(transparent)
        .set_background(transparent)
        .set_text_colour(p.text)
        .set_font_size(12);
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(p.accent, 32)).set_border_colour(at_percent(p.text, 20)));
    style.on(StyleState::active,
             Style{}.set_background(at_percent(p.accent, 62)).set_border_colour(at_percent(p.text, 20)));
    Style focus_ring;
    focus_ring.set_outline(1);
    // Assigned straight to the field, which is why focus_ring is a named variable and not a chain.
    focus_ring.outline_colour = at_percent(p.text, 72);
    return std::move(style.on(StyleState::focus_visible, focus_ring));
}

Style style_toolbar(const UiPalette& p, bool show_toolbar) {
    Style style;
    style.full_width()
        .set_gap(5)
        .items_centre()
        .set_padding_x(6)
        .set_padding_y(3)
        .set_background(p.surface_alt)
        .set_border_bottom(1);
    return std::move(style.hide_when(!show_toolbar));
}

// A width of 1 plus a margin of 1 on both sides takes 3 across.
Style style_toolbar_separator(const UiPalette& p) {
    return std::move(
        Style{}.set_size(1, 19).set_margin_left(1).set_margin_right(1).set_background(at_percent(p.text, 20)));
}

Style style_toolbar_button(const UiPalette& p, Active lit) {
    Style style;
    style.set_size(29, 27).set_padding(5).set_border(0).set_radius(3);
    style.set_background(lit == Active::yes ? at_percent(p.accent, 72) : transparent);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 45)));
    style.on(StyleState::active, Style{}.set_background(at_percent(p.accent, 78)));
    // A disabled button neither lights up nor shows its toggle colour.
    Style disabled;
    disabled.set_opacity(0.34f).set_background(transparent);
    // These nested entries name transparent outright, since a background left unset would override
    // nothing when merged.
    disabled.on(StyleState::hover, Style{}.set_background(transparent));
    disabled.on(StyleState::active, Style{}.set_background(transparent));
    return std::move(style.on(StyleState::disabled, disabled));
}

}  // namespace quillmark
