/*
 * Builds the styles of document lists, their headers, rows, toggles and surrounding panels from a
 * palette and a few state arguments. Every function returns a fresh Style and stores nothing, so a
 * change of theme or state takes effect only when the caller asks for the style again and applies
 * it. Tints are made by taking a percentage of the accent or text colour, which lets one set of
 * rules follow different palettes. Cells and compact toggles share two private helpers, so a
 * change there reaches several public styles.
 */
#include "quillmark/ui/document_list_styles.hpp"

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {
namespace {

// The setters return a reference to the object they change, so std::move is what makes the return
// a move instead of a copy. The temporary lives until the end of the full expression, which is
// long enough for that. The same pattern recurs in the styles below.
Style fixed_cell(float width) { return std::move(Style{}.set_width(width).set_padding_x(7).set_ellipsis()); }

// Shared by both compact toggle styles. The accent look decides only the resting colours; size,
// text and hover are the same for either look.
Style compact_toggle(const UiPalette& p, bool accent_look) {
    Style style;
    style.set_height(24).set_min_width(24).set_padding_x(7).set_padding_y(2).set_border(1).set_radius(3);
    if (accent_look) {
        style.set_border_colour(at_percent(p.accent, 72)).set_background(at_percent(p.accent, 54));
    } else {
        // The border keeps its width of 1 and merely turns transparent, so switching the look does
        // not change the size of the button.
        style.set_border_colour(transparent).set_background(transparent);
    }
    style.set_text_colour(p.text).set_font_size(11);
    // Hover replaces the colours of both looks. For an accented toggle this is a weaker tint than
    // at rest, 34 against 54 percent.
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(p.accent, 34)).set_border_colour(at_percent(p.accent, 50)));
    return std::move(style.no_focus_ring());
}

}  // namespace

Style style_accent_button_full_width(const UiPalette& p) {
    return std::move(
        Style{}.full_width().set_background(p.accent).set_text_colour(p.on_accent).set_border_colour(p.accent));
}
// Under flexbox rules, a basis of 0 makes the size come from the share of free space and not from
// the content, and the minimum height of 0 lets the element become shorter than its content.
Style style_grow_min_height_0() { return std::move(Style{}.set_grow(1).set_basis(0).set_min_height(0)); }
Style style_width_300_pad_x_7_ellipsis() { return fixed_cell(300); }
Style style_width_110_pad_x_7_ellipsis() { return fixed_cell(110); }
Style style_width_80_pad_x_7_ellipsis() { return fixed_cell(80); }
Style style_width_160_pad_x_7_ellipsis() { return fixed_cell(160); }
Style style_width_190_pad_x_7_ellipsis() { return fixed_cell(190); }
Style style_display_flex_font_20_bold() { return std::move(Style{}.display_flex().set_font_size(20).set_bold()); }

Style style_themed_full_width_bg_border_bottom_border_color(const UiPalette& p) {
    return std::move(
        Style{}.full_width().set_background(p.surface).set_border_bottom(1).set_border_colour(at_percent(p.text, 16)));
}

Style style_themed_full_width_centered_gap_10_pad_x_pad_y_7_bg(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .items_centre()
                         .set_gap(10)
                         .set_padding_x(10)
                         .set_padding_y(7)
                         .set_background(p.surface)
                         .set_border_top(1)
                         .set_border_colour(at_percent(p.text, 14)));
}

Style style_themed_width_840_height_min_height_0_bg_border(const UiPalette& p) {
    return std::move(Style{}
                         .set_width(840)
                         .full_height()
                         .set_min_height(0)
                         .set_background(p.window)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 18))
                         .set_radius(4));
}

Style style_themed_width_144_height_min_height_0_gap_8_pad_10_bg(const UiPalette& p) {
    return std::move(Style{}
                         .set_width(144)
                         .full_height()
                         .set_min_height(0)
                         .set_gap(8)
                         .set_padding(10)
                         .set_background(p.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(p.text, 16))
                         .set_radius(4));
}

// Selected and unselected rows set the same properties apart from the bold text, so each state has
// its own left border, colours and hover tint. The height stays at 30 in both.
Style style_selectable_row_30(const UiPalette& p, Selected selected) {
    Style style;
    // set_border(0) has to come before the bottom and left borders, which are set one side at a
    // time; placed after them it would clear them again.
    style.full_width()
        .set_height(30)
        .justify_start()
        .items_centre()
        .set_padding(0)
        .set_border(0)
        .set_border_bottom(1)
        .set_radius(0);
    if (selected == Selected::yes) {
        // There is one border colour for the whole row, so the bottom line takes the accent as
        // well as the 3 wide bar on the left.
        style.set_border_left(3)
            .set_border_colour(p.accent)
            .set_background(at_percent(p.accent, 34))
            .set_bold()
            .set_text_colour(p.text);
        // The hover tint must be stronger than the resting 34 percent, or a selected row would
        // give no feedback or seem to lose its selection.
        style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 48)));
    } else {
        style.set_border_left(0)
            .set_border_colour(at_percent(p.text, 10))
            .set_background(transparent)
            .set_text_colour(p.text);
        style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 20)));
    }
    // Applies to both states: keyboard focus draws no outline around the row.
    return std::move(style.on(StyleState::focus_visible, Style{}.set_outline(0)));
}

// The caller passes the column width, which should match the width of the cells below it for the
// columns to line up; fixed_cell uses the same horizontal padding of 7.
Style style_sort_header_32(const UiPalette& p, float column_width, Sorted sorted) {
    Style style;
    style.set_width(column_width)
        .set_height(32)
        .justify_start()
        .set_padding_x(7)
        .set_padding_y(5)
        .set_border(0)
        .set_border_right(1)
        .set_radius(0);
    if (sorted == Sorted::yes) {
        // The accent colour also reaches the right divider, because the border colour is set for
        // the whole header.
        return std::move(
            style.set_border_bottom(2).set_border_colour(p.accent).set_background(at_percent(p.accent, 28)).set_bold());
    }
    return std::move(style.set_border_bottom(0).set_border_colour(at_percent(p.text, 14)).set_background(p.surface));
}

Style style_display_flex_font_11_ellipsis() {
    return std::move(Style{}.display_flex().set_font_size(11).set_ellipsis());
}
Style style_width_210_font_11_bold() { return std::move(Style{}.set_width(210).set_font_size(11).set_bold()); }
// The flag means shown: hide_when receives its negation, so true keeps the cell visible.
Style style_width_58_pad_x_6_hidden(bool flag) {
    return std::move(Style{}.set_width(58).set_padding_x(6).hide_when(!flag));
}
Style style_width_210_pad_x_6_ellipsis_hidden(bool flag) {
    return std::move(Style{}.set_width(210).set_padding_x(6).set_ellipsis().hide_when(!flag));
}
Style style_width_150_pad_x_6() { return std::move(Style{}.set_width(150).set_padding_x(6)); }

Style style_full_width_pad_x_8_pad_y_4_font_11_themed_text_color(const UiPalette& p) {
    return std::move(Style{}.full_width().set_padding_x(8).set_padding_y(4).set_font_size(11).set_text_colour(
        at_percent(p.text, 70)));
}

Style style_full_width_pad_x_8_pad_y_5_font_10_border_top_themed_v2(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_padding_x(8)
                         .set_padding_y(5)
                         .set_font_size(10)
                         .set_border_top(1)
                         .set_border_colour(at_percent(p.text, 12))
                         .set_text_colour(at_percent(p.text, 64)));
}

// The active state adds a left bar of 3 and recolours the top and bottom lines with it, while
// height, font and padding stay the same in both states.
Style style_themed_full_width_height_25_centered_pad_x_8_font_10(const UiPalette& p, Active active) {
    Style style;
    style.full_width()
        .set_height(25)
        .items_centre()
        .set_padding_x(8)
        .set_font_size(10)
        .set_bold()
        .set_border_top(1)
        .set_border_bottom(1);
    if (active == Active::yes) {
        return std::move(style.set_background(at_percent(p.accent, 18))
                             .set_text_colour(p.text)
                             .set_border_left(3)
                             .set_border_colour(p.accent));
    }
    return std::move(style.set_background(p.surface)
                         .set_text_colour(at_percent(p.text, 68))
                         .set_border_left(0)
                         .set_border_colour(at_percent(p.text, 12)));
}

// The height is a minimum, so a row can grow with its content. Rows that are not striped are
// transparent and show whatever lies behind them.
Style style_themed_full_width_min_height_34_centered_pad_x_10(const UiPalette& p, Striped striped) {
    return std::move(Style{}
                         .full_width()
                         .set_min_height(34)
                         .items_centre()
                         .set_padding_x(10)
                         .set_gap(10)
                         .set_border_bottom(1)
                         .set_border_colour(at_percent(p.text, 10))
                         .set_background(striped == Striped::yes ? p.stripe : transparent));
}

Style style_full_width_themed_bg_border_top_border_bottom(const UiPalette& p) {
    return std::move(Style{}.full_width().set_background(p.surface).set_border_top(1).set_border_bottom(1));
}

Style style_full_width_height_min_height_0_themed_bg_hidden_v3(const UiPalette& p, Shown shown) {
    return std::move(Style{}
                         .full_width()
                         .full_height()
                         .set_min_height(0)
                         .set_background(p.surface_alt)
                         .hide_when(shown == Shown::no));
}

Style style_compact_toggle_button(const UiPalette& p, bool toggled_on) { return compact_toggle(p, toggled_on); }

// Zero gives the accent look and any other value the plain one, the reverse of what a conversion
// to bool would give.
Style style_compact_toggle_button_inverse(const UiPalette& p, std::uint8_t byte_signal) {
    return compact_toggle(p, byte_signal == 0);
}

// Highlighting takes precedence over a tab colour, and the tab colour over the transparent
// default. A row with both is therefore drawn in the plain accent until the highlight is gone.
Style style_document_row_27(const UiPalette& p, Theme theme, Highlighted highlighted,
                            std::optional<std::uint8_t> tab_colour) {
    Style style;
    style.full_width()
        .set_height(27)
        .justify_start()
        .items_centre()
        .set_padding(0)
        .set_border(0)
        .set_radius(0)
        .set_border_bottom(1)
        .set_border_colour(at_percent(p.text, 7));
    if (highlighted == Highlighted::yes) {
        style.set_background(p.accent).set_text_colour(p.on_accent);
        // Hover repeats the accent, so pointing at a highlighted row leaves its background
        // unchanged and the on_accent text readable.
        return std::move(style.on(StyleState::hover, Style{}.set_background(p.accent)));
    }
    // The test is for the presence of a value, not for its size, so a tab colour of 0 still gets a
    // fill. The fill is asked for in its inactive form whatever the state of the document.
    style.set_background(tab_colour ? tab_colour_fill(*tab_colour, Active::no, theme) : transparent)
        .set_text_colour(p.text);
    return std::move(style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 22))));
}

Style style_hidden_unless_flag(bool flag) { return std::move(Style{}.hide_when(!flag)); }

// Unlike the 32 high header, sorting changes only the background here. Borders and bold text stay
// the same, so changing the sort column does not shift the label.
Style style_sort_header_25(const UiPalette& p, float column_width, Sorted sorted) {
    Style style;
    style.set_width(column_width)
        .set_height(25)
        .justify_start()
        .set_padding_x(7)
        .set_border(0)
        .set_border_right(1)
        .set_border_colour(at_percent(p.text, 14))
        .set_radius(0)
        .set_font_size(11)
        .set_bold()
        .set_background(sorted == Sorted::yes ? at_percent(p.accent, 22) : p.surface)
        .set_text_colour(at_percent(p.text, 82));
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 30)));
    return std::move(style.no_focus_ring());
}

}  // namespace quillmark
