/*
 * Assembles the styles of an about badge, debug info rows and command line help. Each one starts
 * from an empty Style and takes its colours from the palette, if it sets any. Rows derive their
 * striping from the index passed in, and the two text boxes share field_box().
 */
#include "quillmark/ui/tool_window_styles.hpp"

namespace quillmark {

Style style_about_badge(const UiPalette& p) {
    return std::move(Style{}
                         .set_size(88, 88)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(34)
                         .set_bold()
                         .set_text_colour(p.on_accent)
                         .set_background(p.accent)
                         .set_radius(18));
}

// Rows count from 0: 1, 3 and 5 get the stripe, while 0, 2 and 4 stay transparent and show what
// lies behind them.
Style style_debug_info_row(const UiPalette& p, std::size_t row_index) {
    return std::move(Style{}
                         .full_width()
                         .set_height(30)
                         .items_centre()
                         .set_padding_x(8)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(p.text, 10))
                         .set_background(row_index % 2 == 1 ? p.stripe : transparent));
}

Style style_debug_info_ordinal(const UiPalette& p) {
    return std::move(Style{}.set_width(32).set_font_size(10).set_text_colour(at_percent(p.text, 48)));
}

Style style_debug_info_line() { return std::move(Style{}.display_flex().set_font_size(12).set_ellipsis()); }

// Sets a minimum height of 34 and no fixed one, unlike the debug info rows with their 30. Striping
// follows the same odd-index rule.
Style style_command_line_row(const UiPalette& p, std::size_t row_index) {
    return std::move(Style{}
                         .full_width()
                         .set_min_height(34)
                         .items_centre()
                         .set_padding_x(10)
                         .set_padding_y(4)
                         .set_gap(10)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(p.text, 10))
                         .set_background(row_index % 2 == 1 ? p.stripe : transparent));
}

namespace {

// A line of text in a field-coloured box.
Style field_box(const UiPalette& p, float padding, float font_size, float border_percent) {
    // Padding, font size and border percentage are neighbouring floats, so swapped arguments still
    // compile.
    return std::move(Style{}
                         .full_width()
                         .set_padding(padding)
                         .set_font_size(font_size)
                         .set_background(p.field)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, border_percent))
                         .set_radius(4));
}

}  // namespace

// Padding 10, font size 12 and border percentage 20, each a little above the 9, 11 and 18 of the
// example box.
Style style_command_line_syntax_box(const UiPalette& p) { return field_box(p, 10, 12, 20); }

Style style_command_line_example_box(const UiPalette& p) { return field_box(p, 9, 11, 18); }

}  // namespace quillmark
