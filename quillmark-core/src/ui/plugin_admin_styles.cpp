/*
 * Provides the styles of the plugin administration view: a list of plugins beside a details panel,
 * a notice, and a centred empty state. Selection, the enabled state and load errors arrive as
 * plain flags and change colours only, so sizes stay the same when a state changes. Each call
 * builds a new Style from the palette, and the caller has to apply it again after such a change.
 */
#include "quillmark/ui/plugin_admin_styles.hpp"

#include <utility>

namespace quillmark {

Style style_plugin_admin_row(const UiPalette& p, bool selected) {
    Style style;
    // The general border is cleared before the bottom line is added; in the opposite order the
    // line would be lost.
    style.full_width().set_height(52).justify_start().set_padding_x(10).set_border(0).set_border_bottom(1);
    style.set_border_colour(at_percent(p.text, 11)).set_radius(0);
    // An unselected row is transparent and lets the background of the list panel show through.
    return std::move(style.set_background(selected ? at_percent(p.accent, 32) : transparent));
}

// The fixed width keeps the names after the mark aligned, whichever mark is drawn. A disabled
// plugin gets a faded text colour in place of the accent.
Style style_plugin_admin_mark(const UiPalette& palette, bool enabled) {
    return std::move(Style{}.set_font_size(13).set_width(22).set_text_colour(enabled ? palette.accent
                                                                                     : at_percent(palette.text, 44)));
}

Style style_plugin_admin_name() { return std::move(Style{}.set_font_size(12).set_bold().set_ellipsis()); }

Style style_plugin_admin_state_line() { return std::move(Style{}.full_width().set_font_size(10).set_ellipsis()); }

// The space below each section comes from its own bottom padding, in addition to any gap set by
// the container.
Style style_plugin_admin_section() { return std::move(Style{}.full_width().set_gap(3).set_padding_bottom(10)); }

Style style_plugin_admin_section_title(const UiPalette& palette) {
    return std::move(
        Style{}.set_font_size(10).set_bold().set_border_bottom(1).set_border_colour(at_percent(palette.text, 11)));
}

// No width is set here, in contrast to the list panel with its fixed 330, so the layout decides
// how wide the details become.
Style style_plugin_admin_details_panel(const UiPalette& palette) {
    return std::move(Style{}
                         .full_height()
                         .set_min_height(0)
                         .display_flex()
                         .set_gap(10)
                         .set_padding(14)
                         .set_background(palette.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 16))
                         .set_radius(5));
}

Style style_plugin_admin_list_panel(const UiPalette& palette) {
    return std::move(Style{}
                         .set_width(330)
                         .full_height()
                         .set_min_height(0)
                         .set_background(palette.surface_alt)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 16))
                         .set_radius(5));
}

// Load errors use a fixed brown tint that does not depend on the palette, so it stays distinct
// from the accent tint of an ordinary notice. Both are weak, at 18 and 12 percent, and the text
// colour is left alone.
Style style_plugin_admin_notice(const UiPalette& palette, bool load_errors) {
    return std::move(Style{}
                         .full_width()
                         .set_padding(9)
                         .set_font_size(10)
                         .set_background(load_errors ? at_percent(rgb(0x633A12), 18) : at_percent(palette.accent, 12))
                         .set_radius(4));
}

Style style_plugin_admin_empty_state() {
    // Fills the available space and centres its content in both directions, so the empty state
    // stays in the middle when the view is resized.
    return std::move(Style{}.full_size().items_centre().justify_centre().set_gap(9).set_padding(24));
}

Style style_plugin_admin_empty_glyph(const UiPalette& palette) {
    return std::move(Style{}
                         .set_size(48, 48)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(22)
                         .set_bold()
                         .set_border(1)
                         .set_border_colour(at_percent(palette.accent, 50))
                         .set_radius(10)
                         .set_background(at_percent(palette.accent, 13))
                         .set_text_colour(at_percent(palette.text, 82)));
}

Style style_plugin_admin_empty_body() {
    // The maximum width limits the line length in a wide view; in a narrower one the text can
    // still shrink with it.
    return std::move(Style{}.set_max_width(430).set_font_size(11).set_line_height(1.5F));
}

Style style_plugin_admin_empty_actions() { return std::move(Style{}.items_centre().set_gap(8).set_padding_top(4)); }

}  // namespace quillmark
