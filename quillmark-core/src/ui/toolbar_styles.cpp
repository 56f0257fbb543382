#include "quillmark/ui/toolbar_styles.hpp"

namespace quillmark {
namespace {

Style toolbar_button(const UiPalette& p, bool lit) {
    Style style;
    style.set_size(29, 27).set_padding(5).set_border(0).set_radius(3);
    style.set_background(lit ? at_percent(p.accent, 72) : transparent);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 45)));
    style.on(StyleState::active, Style{}.set_background(at_percent(p.accent, 78)));
    // A disabled button neither lights up nor shows its toggle colour.
    Style disabled;
    disabled.set_opacity(0.34f).set_background(transparent);
    disabled.on(StyleState::hover, Style{}.set_background(transparent));
    disabled.on(StyleState::active, Style{}.set_background(transparent));
    return std::move(style.on(StyleState::disabled, disabled));
}

}  // namespace

Style style_themed_full_width_height_27_centered_gap_pad_x_4(const UiPalette& p) {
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
    focus_ring.outline_colour = at_percent(p.text, 72);
    return std::move(style.on(StyleState::focus_visible, focus_ring));
}

Style style_themed_text_color(const UiPalette& p) {
    return std::move(Style{}.set_size(17, 17).set_text_colour(p.text));
}

Style style_width_1_height_19_themed_bg(const UiPalette& p) {
    return std::move(
        Style{}.set_size(1, 19).set_margin_left(1).set_margin_right(1).set_background(at_percent(p.text, 20)));
}

Style style_gap_1() { return std::move(Style{}.set_gap(1)); }

Style style_full_width_gap_5_centered_pad_x_6_pad_y_3_themed_bg(const UiPalette& p, bool show_toolbar) {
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

Style style_toolbar_button(const UiPalette& p) { return toolbar_button(p, false); }

Style style_toolbar_toggle_wrap(const UiPalette& p, bool word_wrap) { return toolbar_button(p, word_wrap); }

Style style_toolbar_toggle_read_only(const UiPalette& p, bool read_only) { return toolbar_button(p, read_only); }

Style style_toolbar_toggle_symbols(const UiPalette& p, bool show_whitespace, bool show_end_of_line) {
    return toolbar_button(p, show_whitespace || show_end_of_line);
}

}  // namespace quillmark
