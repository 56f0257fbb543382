/*
 * Builds colours and styles for side panel parts: tab buttons, a document map, a function list, a
 * character table, a footer hint and clipboard history rows. Each result depends on the arguments
 * alone, so a changed selection, caret or palette needs a new call. The character table functions
 * rely on one another: header and body rows must have the same total width, and the cells of a
 * column must be given the same width, or the header stops lining up with the body.
 */
#include "quillmark/ui/side_panel_styles.hpp"

namespace quillmark {

// Repeats the sizes of the compact buttons in shared_styles.cpp, and when active the colours of
// the outlined one. Nothing links the two places, so a change in one does not reach the other.
Style style_panel_tab_button(const UiPalette& palette, Active active) {
    Style style;
    style.set_height(24).set_min_width(24).set_padding_x(7).set_padding_y(2).set_border(1).set_radius(3);
    if (active == Active::yes) {
        style.set_border_colour(at_percent(palette.accent, 72)).set_background(at_percent(palette.accent, 54));
    } else {
        // The border stays 1 wide while transparent, so a tab does not change size when it becomes
        // active.
        style.set_border_colour(transparent).set_background(transparent);
    }
    style.set_text_colour(palette.text).set_font_size(11);
    // Registered for both states, so an active tab under the pointer drops from 54 to 34 percent
    // fill, the same as an inactive one.
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(palette.accent, 34)).set_border_colour(at_percent(palette.accent, 50)));
    return std::move(style.no_focus_ring());
}

DocumentMapColours document_map_colours(const UiPalette& palette) {
    // Values are matched to the struct's fields by position, so their order matters. The first two
    // follow the palette; the last two are fixed translucent blues with alpha 46 and 217 out of
    // 255, about 18 and 85 percent.
    return {palette.field, at_percent(palette.text, 46), Rgba{65, 132, 224, 46}, Rgba{56, 112, 190, 217}};
}

Style style_function_list_row(const UiPalette& palette, Active at_caret) {
    Style style;
    style.full_width().set_height(30).justify_start().set_padding_x(9).set_padding_y(4).set_border(0).set_radius(0);
    // Text and fill are switched together, because on_accent is chosen to be read on the accent
    // and may be hard to read on surface_alt.
    if (at_caret == Active::yes) {
        style.set_text_colour(palette.on_accent).set_background(palette.accent);
    } else {
        style.set_text_colour(palette.text).set_background(palette.surface_alt);
    }
    return style;
}

Style style_function_list_badge(const UiPalette& palette) {
    return std::move(Style{}
                         .set_size(20, 20)
                         .items_centre()
                         .justify_centre()
                         .set_font_size(10)
                         .set_bold()
                         .set_background(at_percent(palette.accent, 22))
                         .set_radius(3));
}

Style style_function_list_row_parts() { return std::move(Style{}.full_width().items_centre().set_gap(7)); }

// Only the name has an ellipsis. The badge is 20 wide and the line column 43, so in a narrow panel
// a long name is what gets shortened.
Style style_function_list_name() { return std::move(Style{}.display_flex().set_font_size(11).set_ellipsis()); }

Style style_function_list_line() { return std::move(Style{}.set_width(43).set_font_size(10)); }

Style style_character_panel_page(const UiPalette& palette) {
    return std::move(Style{}.full_size().set_min_height(0).set_background(palette.surface_alt));
}

Style style_character_title_bar(const UiPalette& palette) {
    return std::move(Style{}
                         .full_width()
                         .set_height(44)
                         .items_centre()
                         .set_padding_x(7)
                         .set_background(palette.surface)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(palette.text, 14)));
}

Style style_character_search_row(const UiPalette& palette) {
    return std::move(Style{}.full_width().set_height(34).items_centre().set_gap(4).set_padding_x(6).set_background(
        palette.surface_alt));
}

// Uses a fixed width of 602 instead of the full width, equal to that of style_character_table_row.
// Changing one alone would leave header and body with different widths.
Style style_character_header_row(const UiPalette& palette) {
    return std::move(Style{}
                         .set_width(602)
                         .set_height(26)
                         .items_centre()
                         .set_background(palette.sunken)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(palette.text, 16)));
}

// Horizontal padding of 4 and a right border of 1 match style_character_cell, so giving both the
// same width puts a column's text and dividing line in the same place.
Style style_character_header_cell(const UiPalette& palette, float width) {
    return std::move(Style{}
                         .set_width(width)
                         .full_height()
                         .items_centre()
                         .set_padding_x(4)
                         .set_font_size(10)
                         .set_bold()
                         .set_text_colour(at_percent(palette.text, 82))
                         .set_border_right(1)
                         .set_border_colour(at_percent(palette.text, 12)));
}

// Rows count from zero: row 0 gets surface_alt, row 1 the stripe, row 2 surface_alt again. Stripes
// stay with their rows during scrolling as long as the index is the position in the table and not
// on the screen.
Style style_character_table_row(const UiPalette& palette, std::size_t row_index) {
    return std::move(Style{}
                         .set_width(602)
                         .set_height(25)
                         .items_centre()
                         .set_background(row_index % 2 == 1 ? palette.stripe : palette.surface_alt)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(palette.text, 7)));
}

Style style_character_cell(const UiPalette& palette, float width, bool selected) {
    Style style;
    style.set_width(width)
        .full_height()
        .items_centre()
        .set_padding_x(4)
        .set_font_size(10.5f)
        .set_text_colour(palette.text)
        .set_border_right(1)
        .set_border_colour(at_percent(palette.text, 10))
        .set_cursor(Cursor::pointer);
    style.on(StyleState::hover, Style{}.set_background(at_percent(palette.accent, 24)));
    // Changes the resting fill only. The hover rule above still applies, so a selected cell is at
    // 38 percent accent at rest and 24 under the pointer.
    if (selected) style.set_background(at_percent(palette.accent, 38));
    return style;
}

Style style_footer_hint(const UiPalette& palette) {
    return std::move(Style{}
                         .full_width()
                         .set_padding_x(7)
                         .set_padding_y(5)
                         .set_font_size(10)
                         .set_text_colour(at_percent(palette.text, 72))
                         .set_background(palette.surface)
                         .set_border_top(1)
                         .set_border_colour(at_percent(palette.text, 12)));
}

// Selection wins over hover, the reverse of search_result_row_colours, so a selected row stays at
// 30 percent with the pointer on it. A plain row returns transparent and lets the panel behind
// show through.
Rgba clipboard_history_row_background(const UiPalette& palette, bool selected, bool hovered) {
    if (selected) return at_percent(palette.accent, 30);
    return hovered ? at_percent(palette.accent, 24) : transparent;
}

}  // namespace quillmark
