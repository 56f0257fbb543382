/*
 * Supplies small reusable styles, some with just one or two text, size or growth settings, others
 * complete looks for a badge, a toolbar, a close button and compact buttons. Each function returns
 * a new Style, and those that take the palette must be called again when it changes. The two
 * compact buttons are put together in steps: common sizes first, then the border and fill that
 * tell them apart, then common text, hover and focus settings.
 */
#include "quillmark/ui/shared_styles.hpp"

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {
namespace {

// Holds sizes only, so both compact buttons measure the same. The border is 1 wide even where it
// is later made transparent, which lets hover colour the edge without shifting the label.
Style compact_button_base() {
    Style style;
    style.set_height(24).set_min_width(24).set_padding_x(7).set_padding_y(2).set_border(1).set_radius(3);
    return style;
}

// Takes the style by value so that a half-built one can be moved in. The hover colours are common
// to both variants, so under the pointer the outlined button goes from 54 down to 34 percent fill
// and from 72 down to 50 percent border, while the plain one gains both.
Style compact_button_states(Style style, const UiPalette& p) {
    style.set_text_colour(p.text).set_font_size(11);
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(p.accent, 34)).set_border_colour(at_percent(p.accent, 50)));
    return std::move(style.no_focus_ring());
}

}  // namespace

// Sets opacity for the disabled state only, so an enabled element keeps its own.
Style style_disabled_dimmed() { return std::move(Style{}.on(StyleState::disabled, Style{}.set_opacity(0.42f))); }
Style style_full_width() { return std::move(Style{}.full_width()); }
// In flex layout a basis of zero shares out space by grow factor instead of content size, and a
// minimum height of zero lets the item become shorter than its content, as a scrolling area needs.
Style style_full_width_grow_min_height_0() {
    return std::move(Style{}.full_width().set_grow(1).set_basis(0).set_min_height(0));
}
Style style_full_width_column() { return std::move(Style{}.full_width().column()); }
Style style_field_420(const UiPalette& p) { return style_text_field(Style{}, p, 420); }
Style style_full_size() { return std::move(Style{}.full_size()); }
Style style_grow() { return std::move(Style{}.set_grow(1).set_basis(0)); }
Style style_display_flex() { return std::move(Style{}.display_flex()); }
Style style_font_11_bold() { return std::move(Style{}.set_font_size(11).set_bold()); }
Style style_font_10_bold() { return std::move(Style{}.set_font_size(10).set_bold()); }
Style style_font_18_bold() { return std::move(Style{}.set_font_size(18).set_bold()); }
Style style_font_20_bold() { return std::move(Style{}.set_font_size(20).set_bold()); }
Style style_font_11() { return std::move(Style{}.set_font_size(11)); }
Style style_bold() { return std::move(Style{}.set_bold()); }
Style style_display_flex_font_11() { return std::move(Style{}.display_flex().set_font_size(11)); }
// Mutes the text by weakening the palette's own text colour to 70 percent instead of using a fixed
// grey, so it follows both light and dark palettes.
Style style_caption_11_muted(const UiPalette& p) {
    return std::move(Style{}.set_font_size(11).set_text_colour(at_percent(p.text, 70)));
}
Style style_display_flex_bold() { return std::move(Style{}.display_flex().set_bold()); }
Style style_font_14_bold() { return std::move(Style{}.set_font_size(14).set_bold()); }
Style style_font_10() { return std::move(Style{}.set_font_size(10)); }
Style style_full_width_font_12_bold_ellipsis() {
    return std::move(Style{}.full_width().set_font_size(12).set_bold().set_ellipsis());
}
Style style_grow_font_10() { return std::move(Style{}.set_grow(1).set_basis(0).set_font_size(10)); }
Style style_note_10_ellipsis() {
    return std::move(Style{}.full_width().set_font_size(10).set_line_height(1.45f).set_ellipsis());
}
Style style_badge_38(const UiPalette& p) {
    return std::move(Style{}
                         .set_size(38, 38)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(18)
                         .set_bold()
                         .set_border(1)
                         .set_border_colour(at_percent(p.accent, 50))
                         .set_radius(8)
                         .set_background(at_percent(p.accent, 13))
                         .set_text_colour(at_percent(p.text, 80)));
}
// Sets neither row nor column, unlike full_width_centred_row in search_styles.cpp, so the
// direction is left to the default or to another style.
Style style_full_width_centered_gap_8() { return std::move(Style{}.full_width().items_centre().set_gap(8)); }
Style style_full_width_gap_2() { return std::move(Style{}.full_width().set_gap(2)); }
Style style_full_width_centered() { return std::move(Style{}.full_width().items_centre()); }
Style style_panel_body(const UiPalette& p) {
    Style style;
    style.full_size().set_gap(8).set_padding(12).set_background(p.window).set_text_colour(p.text);
    // This call passes a Style as well as the palette, so it does not pick the one-argument
    // style_hover_tint defined in search_styles.cpp.
    return std::move(style.for_class(StyleClass::buttons, style_hover_tint(Style{}, p)));
}
Style style_full_width_centered_gap_6() { return std::move(Style{}.full_width().items_centre().set_gap(6)); }
Style style_grow_gap_12() {
    return std::move(Style{}.full_width().set_grow(1).set_basis(0).set_min_height(0).set_gap(12));
}
Style style_toolbar_strip_34(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_height(34)
                         .items_centre()
                         .set_gap(3)
                         .set_padding_x(7)
                         .set_background(p.surface)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(p.text, 12)));
}
Style style_close_button_24(const UiPalette& p) {
    Style style;
    style.set_size(24, 24)
        .set_padding(1)
        .set_border(0)
        .set_radius(3)
        .set_background(transparent)
        .set_text_colour(p.text)
        .set_font_size(15);
    // The red fill and white text are fixed, so they do not change with the palette as the resting
    // colours do.
    style.on(StyleState::hover, Style{}.set_background(rgb(0xC93737)).set_text_colour(rgb(0xFFFFFF)));
    return std::move(style.no_focus_ring());
}
Style style_compact_button(const UiPalette& p) {
    Style style = compact_button_base();
    style.set_border_colour(transparent).set_background(transparent);
    // The local is moved into a by-value parameter and must not be used after this call.
    return compact_button_states(std::move(style), p);
}
// The 72 and 54 percent accent values are also those of an active style_panel_tab_button, which
// repeats them, so keep the two in step if they are to look alike.
Style style_compact_button_outlined(const UiPalette& p) {
    Style style = compact_button_base();
    style.set_border_colour(at_percent(p.accent, 72)).set_background(at_percent(p.accent, 54));
    return compact_button_states(std::move(style), p);
}

}  // namespace quillmark
