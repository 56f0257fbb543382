/*
 * Defines the look of the page setup dialog: the option columns on the left, the choice and toggle
 * buttons, and a preview column with a miniature page. Most colours follow the palette, but the
 * miniature page has a white background and its own text colour so that it looks like paper in
 * every theme. Several sizes depend on each other, above all those of the page box, the area
 * around it and the preview column. The functions are independent and keep no state.
 */
#include "quillmark/ui/page_setup_styles.hpp"

#include <utility>

namespace quillmark {

namespace {

// The outlined box of the choice and toggle buttons.
Style option_button(Style style, const UiPalette& palette, float padding_x) {
    // Works on the style passed in, so properties the caller has set, such as the minimum width,
    // are kept, while padding, background, border and radius are overwritten.
    return std::move(style.set_padding_x(padding_x)
                         .set_padding_y(6)
                         .set_background(palette.surface_alt)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 20))
                         .set_radius(4));
}

}  // namespace

Style style_page_setup_title() { return std::move(Style{}.set_font_size(20).set_bold()); }

Style style_page_setup_spacer() { return std::move(Style{}.set_height(12)); }

Style style_page_setup_columns() { return std::move(Style{}.items_centre().set_gap(18)); }

// The minimum height of 0 allows the column to be shorter than its content when the dialog is low.
Style style_page_setup_left_column() { return std::move(Style{}.set_width(540).full_height().set_min_height(0)); }

Style style_page_setup_section() { return std::move(Style{}.set_gap(7)); }

Style style_page_setup_subtitle(const UiPalette& palette) {
    return std::move(Style{}.set_font_size(11).set_text_colour(at_percent(palette.text, 70)));
}

Style style_page_setup_section_title() { return std::move(Style{}.set_font_size(11).set_bold()); }

Style style_page_setup_section_box(const UiPalette& palette) {
    return std::move(Style{}
                         .full_width()
                         .set_gap(8)
                         .set_padding(11)
                         .set_background(palette.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 15))
                         .set_radius(5));
}

// A fixed width makes the controls after the labels start at the same position in each row.
Style style_page_setup_row_label() { return std::move(Style{}.set_width(76)); }

Style style_page_setup_choice(const UiPalette& palette) {
    // A minimum width keeps short labels from making narrow buttons, while longer ones can still
    // widen them.
    return option_button(std::move(Style{}.set_min_width(92)), palette, 11);
}

Style style_page_setup_toggle(const UiPalette& palette) {
    // Toggles align their label to the start, unlike the choices, which leave the alignment at its
    // default.
    return option_button(std::move(Style{}.set_min_width(160).justify_start()), palette, 10);
}

Style style_page_setup_number_row() { return std::move(Style{}.set_gap(5)); }

// Label and unit both have fixed widths, so number fields of equal size line up under each other
// whatever the texts are.
Style style_page_setup_number_label() { return std::move(Style{}.set_width(58).set_font_size(11)); }

Style style_page_setup_number_unit() { return std::move(Style{}.set_width(24).set_font_size(10)); }

Style style_page_setup_note() { return std::move(Style{}.set_font_size(9)); }

// With 12 of padding on each side, 236 of the 260 remain, enough for the 218 wide landscape page.
// Check this sum before changing any of the three numbers.
Style style_page_setup_preview_column(const UiPalette& palette) {
    return std::move(Style{}
                         .set_width(260)
                         .full_height()
                         .set_min_height(0)
                         .set_padding(12)
                         .set_gap(9)
                         .set_background(palette.surface_alt)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 16))
                         .set_radius(5));
}

Style style_page_setup_preview_caption() { return std::move(Style{}.set_font_size(10).set_bold()); }

// Turning the page swaps the two sides: 166 by 218 in portrait, 218 by 166 in landscape. The paper
// size does not enter here, so both formats share one shape.
Style style_page_setup_page_box(const UiPalette& palette, bool landscape) {
    return std::move(Style{}
                         .set_size(landscape ? 218 : 166, landscape ? 166 : 218)
                         .set_padding(14)
                         .set_gap(4)
                         .set_background(rgb(0xffffff))
                         .set_text_colour(page_setup_page_text)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 25))
                         .set_radius(2)
                         .set_shadow_blur(8)
                         .set_shadow_colour(at_percent(rgb(0x000000), 18)));
}

Style style_page_setup_page_area() {
    // The height of 246 leaves 28 beyond the 218 of a portrait page. Since it is fixed, changing
    // the orientation does not move the content below the preview.
    return std::move(Style{}.full_width().set_height(246).items_centre().justify_centre());
}

Style style_page_setup_page_band() {
    // The page text colour belongs to the white page and must not be replaced by the palette's
    // text colour, which may be light.
    return std::move(Style{}.full_width().set_font_size(8).set_ellipsis().set_text_colour(page_setup_page_text));
}

Style style_page_setup_page_body() {
    return std::move(Style{}.full_width().display_flex().set_font_size(8).set_line_height(1.6F).set_text_colour(
        page_setup_page_text));
}

Style style_page_setup_summary() { return std::move(Style{}.full_width().set_font_size(10).set_line_height(1.55F)); }

Style style_page_setup_message(const UiPalette& palette) {
    // The height is a minimum, so a message that wraps can make the box taller.
    return std::move(Style{}
                         .full_width()
                         .set_min_height(30)
                         .set_padding_x(10)
                         .set_padding_y(6)
                         .set_font_size(10)
                         .set_background(palette.surface_alt)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 14))
                         .set_radius(4));
}

}  // namespace quillmark
