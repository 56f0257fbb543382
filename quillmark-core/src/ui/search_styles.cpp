/*
 * Builds layout and colour settings for a search view with several pages: page tabs, an input with
 * a history popup, option blocks and a search strip. The functions keep no state, so a new page,
 * palette or flag shows only once the style is built again. Page-dependent elements are hidden by
 * a condition on the page value, while their layout stays the same. Some sizes are repeated across
 * functions and must be changed together, above all those of the history input, its dropdown
 * button, the popup and the popup's entries.
 */
#include "quillmark/ui/search_styles.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {

namespace {

bool on_one_of(std::uint8_t page, std::initializer_list<std::uint8_t> pages) {
    return std::ranges::find(pages, page) != pages.end();
}

// Leaves the style's other settings alone and hides it on pages outside the list. A page value
// that matches no entry is hidden too, so a newly added page shows none of these elements until it
// is put in their lists.
Style shown_only_on(Style style, std::uint8_t page, std::initializer_list<std::uint8_t> pages) {
    // hide_when takes the condition for hiding, so the membership test is negated.
    return std::move(style.hide_when(!on_one_of(page, pages)));
}

// The setters change the object in place and can be chained. The temporary lives until the return
// value has been built, so std::move can take over its contents instead of copying them.
Style full_width_gap_7() { return std::move(Style{}.full_width().column().set_gap(7)); }

Style full_width_centred_row(float gap) { return std::move(Style{}.full_width().row().items_centre().set_gap(gap)); }

}  // namespace

// Hover fills with 34 percent accent and pressing with 68. Text changes to on_accent only when
// pressed, where the accent is strong enough to need it. The hover rule is repeated inside the
// focus rule so that a focused element under the pointer gets the same tint.
Style style_hover_tint(const UiPalette& palette) {
    return std::move(Style{}
                         .set_background(palette.surface)
                         .set_text_colour(palette.text)
                         .set_border_colour(at_percent(palette.text, 24))
                         .on(StyleState::hover, Style{}.set_background(at_percent(palette.accent, 34)))
                         .on(StyleState::active,
                             Style{}.set_background(at_percent(palette.accent, 68)).set_text_colour(palette.on_accent))
                         .on(StyleState::focus,
                             Style{}.on(StyleState::hover, Style{}.set_background(at_percent(palette.accent, 34)))));
}

// Without primary no colours are set, which leaves them to whatever other styles apply. With
// primary the border takes the accent too, so no edge stands out against the fill.
Style style_accent_bar_32(const UiPalette& palette, bool primary) {
    Style style;
    style.full_width().set_min_height(32).set_padding_x(9);
    if (primary) {
        style.set_background(palette.accent).set_text_colour(palette.on_accent).set_border_colour(palette.accent);
    }
    return style;
}

Style style_field_360(const UiPalette& palette) { return style_text_field(Style{}, palette, 360); }

Style style_field_520(const UiPalette& palette) { return style_text_field(Style{}, palette, 520); }

// Has no right border, and shares its height of 64 and radius of 4 with
// style_dropdown_button_28x64. Side by side the two take 332 + 28 = 360, the width of
// style_width_360_height_86 and of the history popup.
Style style_width_332_height_64_border_radius_4_border_right(const UiPalette& palette) {
    return std::move(
        Style{}.set_size(332, 64).set_border(1).set_radius(4).set_border_right(0).set_background(palette.field));
}

Style style_grow_min_height_8() { return std::move(Style{}.set_grow(1).set_min_height(8)); }

Style style_width_82() { return std::move(Style{}.set_width(82)); }

Style style_full_width_min_height_30_font_10_pad_x_2() {
    return std::move(Style{}.full_width().set_min_height(30).set_font_size(10).set_padding_x(2));
}

// Lists the pages to hide on, the reverse of shown_only_on, so a page value that is not listed
// still shows the element.
Style style_min_width_72_hidden(std::uint8_t page) {
    return std::move(
        Style{}.set_min_width(72).hide_when(on_one_of(page, {find_page::find_in_files, find_page::find_in_projects})));
}

Style style_full_width_font_10() { return std::move(Style{}.full_width().set_font_size(10)); }

Style style_full_width_font_9p5_ellipsis() {
    return std::move(Style{}.full_width().set_font_size(9.5f).set_ellipsis());
}

Style style_full_width_centered_gap_4() { return full_width_centred_row(4); }

// Shown on find_in_projects. The four variants below use the same column for mark, find, replace
// and find_in_files, in that order; the names differ only by suffix, so check the page list before
// picking one.
Style style_full_width_gap_7_hidden(std::uint8_t page) {
    return shown_only_on(full_width_gap_7(), page, {find_page::find_in_projects});
}
Style style_full_width_gap_7_hidden_v2(std::uint8_t page) {
    return shown_only_on(full_width_gap_7(), page, {find_page::mark});
}
Style style_full_width_gap_7_hidden_v3(std::uint8_t page) {
    return shown_only_on(full_width_gap_7(), page, {find_page::find});
}
Style style_full_width_gap_7_hidden_v4(std::uint8_t page) {
    return shown_only_on(full_width_gap_7(), page, {find_page::replace});
}
Style style_full_width_gap_7_hidden_v5(std::uint8_t page) {
    return shown_only_on(full_width_gap_7(), page, {find_page::find_in_files});
}

Style style_themed_width_214_height_gap_9_pad_10_bg_border(const UiPalette& palette) {
    return std::move(Style{}
                         .set_width(214)
                         .full_height()
                         .column()
                         .set_gap(9)
                         .set_padding(10)
                         .set_background(palette.surface)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 16))
                         .set_radius(5));
}

// In flex layout a minimum width of zero lets a growing item become narrower than its content, so
// long text cannot push the column out of its row.
Style style_grow_min_width_0_height_gap_9() {
    return std::move(Style{}.set_grow(1).set_min_width(0).full_height().column().set_gap(9));
}

// The same rule applied to height: with a minimum of zero the row can get shorter than its content
// when the window is small.
Style style_full_width_grow_min_height_0_gap_9() {
    return std::move(Style{}.full_width().row().set_grow(1).set_min_height(0).set_gap(9));
}

// Attaches style_hover_tint to the buttons class, so hover and pressed colours for buttons are
// decided once here instead of in each button's own style.
Style style_themed_full_size_gap_9_pad_12_bg_text_color_border(const UiPalette& palette) {
    return std::move(Style{}
                         .full_size()
                         .column()
                         .set_gap(9)
                         .set_padding(12)
                         .set_background(palette.window)
                         .set_text_colour(palette.text)
                         .set_border(1)
                         .set_border_colour(at_percent(palette.text, 18))
                         .set_radius(2)
                         .for_class(StyleClass::buttons, style_hover_tint(palette)));
}

// Shares the surface fill, 16 percent border and radius 5 with the 214 wide column above, but
// spans the full width and leaves its height open.
Style style_themed_bg_border_color(const UiPalette& palette) {
    return std::move(Style{}
                         .full_width()
                         .column()
                         .set_gap(8)
                         .set_padding(10)
                         .set_border(1)
                         .set_radius(5)
                         .set_background(palette.surface)
                         .set_border_colour(at_percent(palette.text, 16)));
}

Style style_full_width_items_start_gap_8() { return std::move(Style{}.full_width().row().items_start().set_gap(8)); }

// Reuses the unconditional style above for its layout, so a change of gap or alignment there
// reaches this one as well.
Style style_full_width_items_start_gap_8_hidden(std::uint8_t page) {
    return shown_only_on(style_full_width_items_start_gap_8(), page,
                         {find_page::replace, find_page::find_in_files, find_page::find_in_projects});
}

Style style_full_width_gap_3() { return std::move(Style{}.full_width().column().set_gap(3)); }

// Differs from the v2 below only in its pages: this row is hidden on find_in_projects, while v2
// shows on both file pages.
Style style_full_width_centered_gap_8_hidden(std::uint8_t page) {
    return shown_only_on(full_width_centred_row(8), page, {find_page::find_in_files});
}
Style style_full_width_centered_gap_8_hidden_v2(std::uint8_t page) {
    return shown_only_on(full_width_centred_row(8), page, {find_page::find_in_files, find_page::find_in_projects});
}
Style style_full_width_centered_gap_6_hidden(std::uint8_t page) {
    return shown_only_on(full_width_centred_row(6), page, {find_page::find_in_files});
}
Style style_full_width_centered_gap_6_hidden_v2(std::uint8_t page) {
    return shown_only_on(full_width_centred_row(6), page, {find_page::find_in_projects});
}

// The height of 86 is also the top inset of style_history_popup_360, which puts the popup at the
// lower edge of a box this size when that box is its positioning parent.
Style style_width_360_height_86() { return std::move(Style{}.set_size(360, 86)); }

// The popup's height is computed from this row height of 27, so changing it here means changing
// the factor in style_history_popup_360 too.
Style style_history_entry_27(const UiPalette& palette, bool current) {
    Style style;
    style.full_width().set_height(27).justify_start().set_padding_x(8).set_border(0).set_radius(0);
    if (current) {
        style.set_background(palette.accent).set_text_colour(palette.on_accent);
    } else {
        style.set_background(palette.field).set_text_colour(palette.text);
    }
    // Hover uses the same colours as the current entry, so the pointer makes no difference on that
    // entry.
    return std::move(
        style.on(StyleState::hover, Style{}.set_background(palette.accent).set_text_colour(palette.on_accent)));
}

// The current tab alone gets bold text, a bottom border and a fill at rest. Hover raises its fill
// from 28 to 42 percent accent, while other tabs go from transparent to 22, so the current one
// stays the stronger of the two.
Style style_page_tab_32(const UiPalette& palette, bool current) {
    Style style;
    style.set_height(32).set_padding_x(13).set_padding_y(5).set_border(0).set_radius(3);
    if (current) {
        style.set_border_bottom(2)
            .set_border_colour(palette.accent)
            .set_background(at_percent(palette.accent, 28))
            .set_bold()
            .on(StyleState::hover, Style{}.set_background(at_percent(palette.accent, 42)));
    } else {
        style.set_border_bottom(0)
            .set_border_colour(transparent)
            .set_background(transparent)
            .on(StyleState::hover, Style{}.set_background(at_percent(palette.accent, 22)));
    }
    return std::move(style.on(StyleState::focus_visible, Style{}.set_outline(0)));
}

Style style_hidden_in_file_pages(std::uint8_t page) {
    return std::move(Style{}.hide_when(on_one_of(page, {find_page::find_in_files, find_page::find_in_projects})));
}

// Starts from an empty Style and so carries nothing but visibility, like the two functions after
// it.
Style style_shown_on_find_replace(std::uint8_t page) {
    return shown_only_on(Style{}, page, {find_page::find, find_page::replace});
}

Style style_shown_on_mark(std::uint8_t page) { return shown_only_on(Style{}, page, {find_page::mark}); }

Style style_shown_on_find_in_files(std::uint8_t page) {
    return shown_only_on(Style{}, page, {find_page::find_in_files});
}

Style style_dropdown_button_28x64(const UiPalette& palette) {
    return std::move(Style{}.set_size(28, 64).set_padding(0).set_border(1).set_radius(4).set_background(palette.field));
}

Style style_button_outline_9() {
    return std::move(Style{}.set_padding_x(9).set_padding_y(6).set_border(1).set_radius(4));
}

Style style_history_popup_360(const UiPalette& palette, std::size_t entries, bool open) {
    // At most eight rows count towards the height, at 27 each plus 2 for the top and bottom
    // borders: 3 entries give 83, and 8 or more give 218. The limit is applied before the cast, so
    // a huge count is never converted to float.
    const auto shown = static_cast<float>(std::min<std::size_t>(entries, 8));
    // An empty history stays hidden even when open is true, as the popup would be nothing but its
    // two borders.
    return std::move(Style{}
                         .absolute()
                         .set_inset_left(px(0))
                         .set_inset_top(px(86))
                         .set_width(360)
                         .set_height(27 * shown + 2)
                         .set_background(palette.field)
                         .set_border(1)
                         .set_z_index(100)
                         .hide_when(!open || entries == 0));
}

Style style_width_145_height_22() { return std::move(Style{}.set_size(145, 22)); }

// A search without a match changes only the fill, to the highlight colour. Size, border and text
// colour stay the same, so the field does not move while the user types.
Style style_themed_width_320_height_28_pad_x_8_border_radius_4(const UiPalette& palette, bool no_match) {
    return std::move(Style{}
                         .set_size(320, 28)
                         .set_padding_x(8)
                         .set_border(1)
                         .set_radius(4)
                         .set_border_colour(at_percent(palette.text, 28))
                         .set_background(no_match ? palette.highlight : palette.field)
                         .set_text_colour(palette.text));
}

Style style_width_72() { return std::move(Style{}.set_width(72)); }

Style style_min_width_110_grow_ellipsis() { return std::move(Style{}.set_min_width(110).set_grow(1).set_ellipsis()); }

// The layout is set whether or not the strip is open, so opening it changes nothing but its
// visibility.
Style style_search_bar_strip_38(const UiPalette& palette, bool open) {
    return std::move(Style{}
                         .full_width()
                         .row()
                         .set_height(38)
                         .set_padding_x(8)
                         .set_gap(8)
                         .items_centre()
                         .set_background(palette.surface)
                         .set_border_top(1)
                         .set_border_colour(at_percent(palette.text, 18))
                         .hide_when(!open));
}

Style style_width_30_height_28() { return std::move(Style{}.set_size(30, 28).set_padding(0)); }

}  // namespace quillmark
