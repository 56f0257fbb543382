/*
 * Supplies the styles of the main window's bars, docks, document switcher and tab peek, together
 * with the small calculations for the switcher's height and the peek's position. Visibility is
 * part of the style: callers pass whether an element is shown, and the style hides it, so the
 * element need not be removed. The three docks start from one private frame and add their own size
 * and edge. Nothing is stored, so styles and positions must be computed again when the window,
 * theme or list changes.
 */
#include "quillmark/ui/main_window_styles.hpp"

#include <algorithm>

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {

Style style_window_fill(const UiPalette& p) {
    return std::move(Style{}.full_size().set_text_colour(p.text).set_background(p.window));
}

Style style_panel_body(const UiPalette& p) {
    Style style;
    style.full_size().set_gap(8).set_padding(12).set_background(p.window).set_text_colour(p.text);
    // The hover tint is registered for the button class, so it is meant for buttons in the panel
    // and not for the panel background.
    return std::move(style.for_class(StyleClass::buttons, style_hover_tint(Style{}, p)));
}

Style style_status_bar(const UiPalette& p, bool show_status_bar, WindowMode mode) {
    Style style;
    style.full_width()
        .set_gap(0)
        .items_centre()
        .set_padding_x(4)
        .set_padding_y(4)
        .set_background(p.surface)
        .set_border_top(1)
        .set_border_colour(at_percent(p.text, 18))
        .set_font_size(11);
    // The bar needs both the user's setting and one of these two modes. Any other window mode
    // hides it even when the setting is on, and a newly added mode would do so until it is listed
    // here.
    const bool mode_shows = mode == WindowMode::normal || mode == WindowMode::full_screen;
    return std::move(style.hide_when(!show_status_bar || !mode_shows));
}

Style style_status_path_cell(const UiPalette& p) {
    return std::move(Style{}.display_flex().set_min_width(90).set_padding_x(8).set_ellipsis().set_text_colour(
        at_percent(p.text, 78)));
}

Style style_status_cell(const UiPalette& p) {
    return std::move(Style{}.set_padding_x(9).set_border_left(1).set_border_colour(at_percent(p.text, 16)));
}

namespace {

// Holds what the docks have in common. It sets a border colour but no width, so a dock draws a
// line only on the side that its own function adds. A shrink of 0 keeps the dock at its requested
// size when space is short.
Style dock_frame(const UiPalette& p, bool shown) {
    Style style;
    style.set_shrink(0).set_min_height(0).set_background(p.surface_alt).set_border_colour(at_percent(p.text, 16));
    return std::move(style.hide_when(!shown));
}

}  // namespace

Style style_left_dock(const UiPalette& p, float width, bool shown) {
    // Only the edge facing the middle of the window gets a line; the right dock mirrors this.
    return std::move(dock_frame(p, shown).set_width(width).full_height().set_border_right(1));
}

Style style_right_dock(const UiPalette& p, float width, bool shown) {
    return std::move(dock_frame(p, shown).set_width(width).full_height().set_border_left(1));
}

Style style_bottom_dock(const UiPalette& p, float height, bool shown) {
    return std::move(dock_frame(p, shown).full_width().set_height(height));
}

Style style_dock_switch_row(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_height(32)
                         .row()
                         .items_centre()
                         .set_gap(4)
                         .set_padding_x(7)
                         .set_background(p.sunken)
                         .set_border_top(1)
                         .set_border_colour(at_percent(p.text, 16)));
}

Style style_recovery_bar(const UiPalette& p, bool shown) {
    Style style;
    style.full_width()
        .row()
        .items_centre()
        .justify_start()
        .set_gap(10)
        .set_padding_x(12)
        .set_padding_y(8)
        .set_background(p.highlight)
        .set_border_bottom(1);
    return std::move(style.hide_when(!shown));
}

Style style_settings_bar(const UiPalette& p, bool shown) {
    Style style;
    style.full_width()
        .column()
        .set_gap(7)
        .set_padding_x(10)
        .set_padding_y(8)
        .set_background(p.surface_alt)
        .set_border_bottom(1);
    return std::move(style.hide_when(!shown));
}

// The fixed part is 72 and each listed row adds 52, so three documents give 72 + 156 = 228. Above
// switcher_max_listed_rows the height stops growing.
float document_switcher_height(std::size_t listed_documents) {
    return 72.0f + 52.0f * static_cast<float>(std::min(listed_documents, switcher_max_listed_rows));
}

Style style_document_switcher_card(const UiPalette& p, std::size_t listed_documents, bool open) {
    Style style;
    // The left edge is placed at half the width and then moved back by 240, half of the card's
    // 480, which centres it. The two numbers must change together.
    style.absolute()
        .set_inset_left(percent(50))
        .set_inset_top(percent(14))
        .set_translate_x(-240)
        .set_width(480)
        .set_height(document_switcher_height(listed_documents))
        .column()
        .set_gap(5)
        .set_padding(12)
        .set_background(p.surface)
        .set_border(1)
        .set_radius(5)
        .set_shadow_blur(14);
    return std::move(style.hide_when(!open));
}

Style style_switcher_title() { return std::move(Style{}.set_font_size(18).set_bold()); }

Style style_switcher_counter(const UiPalette& p) {
    return std::move(Style{}.set_padding_x(8).set_padding_y(3).set_font_size(11).set_radius(9).set_background(p.field));
}

Style style_switcher_hint(const UiPalette& p) {
    return std::move(Style{}.set_font_size(11).set_text_colour(at_percent(p.text, 72)));
}

Style style_switcher_badge(const UiPalette& p) {
    return std::move(Style{}
                         .set_min_width(28)
                         .set_padding_x(6)
                         .set_padding_y(2)
                         .justify_centre()
                         .set_font_size(10)
                         .set_radius(8)
                         .set_background(p.field)
                         .set_text_colour(at_percent(p.text, 78)));
}

Style style_switcher_row(const UiPalette& p, bool selected) {
    Style style;
    style.full_width().justify_start().set_padding_x(10).set_padding_y(7).set_border(0).set_radius(2);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 34)));
    // The hover tint set above also applies to the selected row, since no separate one is
    // registered here.
    if (selected) style.set_background(p.accent).set_border_left(3).set_border_colour(at_percent(p.text, 72));
    // A local returned by name is moved implicitly; the std::move elsewhere is needed because a
    // setter chain yields a reference.
    return style;
}

// Places the peek just below its tab, and above it when there is no room below.
PopupPoint tab_peek_position(const ViewRect& tab, float window_width, float window_height) {
    constexpr float margin = 4;
    // The right limit is applied first and the left margin last, so in a window narrower than the
    // peek the left edge stays visible. With a peek 200 wide and a window of 1000, a tab at 900
    // gives 796.
    const float left = std::max(margin, std::min(tab.left, window_width - tab_peek_width - margin));
    float top = tab.bottom + 2;
    // The flipped position leaves the same gap of 2 and never goes above the top margin, even if
    // the peek then covers the tab.
    if (top + tab_peek_height > window_height - margin) top = std::max(tab.top - tab_peek_height - 2, margin);
    return {left, top};
}

Style style_tab_peek(const UiPalette& p) {
    return std::move(
        Style{}.column().set_gap(5).set_padding(3).set_background(p.field).set_border(1).set_shadow_blur(10));
}

Style style_tab_peek_name() { return std::move(Style{}.full_width().set_font_size(11).set_bold().set_ellipsis()); }

Style style_tab_peek_text() { return std::move(Style{}.full_width().set_font_size(10).set_line_height(1.35f)); }

}  // namespace quillmark
