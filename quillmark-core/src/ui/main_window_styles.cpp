#include "quillmark/ui/main_window_styles.hpp"

#include <algorithm>

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {
namespace {

bool distraction_free(WindowMode mode) { return mode == WindowMode::distraction_free; }

Style settings_strip(const UiPalette& p, Shown editor_open) {
    Style style;
    style.full_width().set_gap(7).set_padding_x(10).set_padding_y(8).set_background(p.surface_alt).set_border_bottom(1);
    return std::move(style.hide_when(editor_open == Shown::no));
}

Style dock_frame(const UiPalette& p, float width) {
    Style style;
    style.set_width(width).set_shrink(0).full_height().set_min_height(0).set_background(p.surface_alt);
    return style;
}

}  // namespace

Style style_full_width_column_gap_2() { return std::move(Style{}.full_width().column().set_gap(2)); }

Style style_field_620(const UiPalette& p) { return style_text_field(Style{}, p, 620); }

Style style_themed_hidden_hidden_width_7_height_height_7(const UiPalette& p, const SplitPaneState& split) {
    Style style;
    if (split.orientation == PaneArrangement::stacked) {
        style.set_height(7).full_width().set_shrink(0).set_cursor(Cursor::row_resize);
    } else {
        style.set_width(7).full_height().set_shrink(0).set_cursor(Cursor::column_resize);
    }
    style.set_background(p.sunken);
    return std::move(style.hide_when(distraction_free(split.mode) || split.orientation == PaneArrangement::not_split));
}

Style style_themed_width_6_height_cursor_bg_states_bg_hidden(const UiPalette& p, DockSide, Shown panel_open,
                                                             WindowMode mode) {
    Style style;
    style.set_width(6).full_height().set_shrink(0).set_cursor(Cursor::column_resize).set_background(p.sunken);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 55)));
    return std::move(style.hide_when(panel_open == Shown::no || distraction_free(mode)));
}

Style style_grow_keep_basis() { return std::move(Style{}.set_grow(1)); }

Style style_themed_full_width_height_6_cursor_bg_states_bg(const UiPalette& p, Shown bottom_panel, WindowMode mode) {
    Style style;
    style.full_width().set_height(6).set_shrink(0).set_cursor(Cursor::row_resize).set_background(p.sunken);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 55)));
    return std::move(style.hide_when(bottom_panel == Shown::no || distraction_free(mode)));
}

Style style_pad_x_9_themed_border_color(const UiPalette& p) {
    return std::move(Style{}.set_padding_x(9).set_border_left(1).set_border_colour(at_percent(p.text, 16)));
}

Style style_display_flex_min_width_90_pad_x_8_ellipsis_themed(const UiPalette& p) {
    return std::move(Style{}.display_flex().set_min_width(90).set_padding_x(8).set_ellipsis().set_text_colour(
        at_percent(p.text, 78)));
}

Style style_min_height_18() { return std::move(Style{}.set_min_height(18)); }

Style style_full_width_font_11_bold_ellipsis() {
    return std::move(Style{}.full_width().set_font_size(11).set_bold().set_ellipsis());
}

Style style_full_width_font_10_line_height_1p35() {
    return std::move(Style{}.full_width().set_font_size(10).set_line_height(1.35f));
}

Style style_themed_pad_x_8_pad_y_3_font_11_radius_9_bg(const UiPalette& p) {
    return std::move(Style{}.set_padding_x(8).set_padding_y(3).set_font_size(11).set_radius(9).set_background(p.field));
}

Style style_themed_font_11_text_color(const UiPalette& p) {
    return std::move(Style{}.set_font_size(11).set_text_colour(at_percent(p.text, 72)));
}

Style style_width_height_min_height_0_themed_bg_border_right(const UiPalette& p, float width, Shown shown) {
    Style style = dock_frame(p, width);
    style.set_border_right(1);
    return std::move(style.hide_when(shown == Shown::no));
}

Style style_themed_full_width_height_32_centered_gap_4_pad_x_7(const UiPalette& p) {
    return std::move(Style{}
                         .full_width()
                         .set_height(32)
                         .items_centre()
                         .set_gap(4)
                         .set_padding_x(7)
                         .set_background(p.sunken)
                         .set_border_top(1)
                         .set_border_colour(at_percent(p.text, 16)));
}

Style style_width_height_min_height_0_themed_bg_hidden(const UiPalette& p, float width, Shown shown) {
    Style style = dock_frame(p, width);
    style.set_border_left(1);
    return std::move(style.hide_when(shown == Shown::no));
}

Style style_full_width_height_min_height_0_themed_bg_hidden(const UiPalette& p, float height, Shown shown,
                                                            WindowMode mode) {
    Style style;
    style.full_width().set_height(height).set_shrink(0).set_min_height(0).set_background(p.surface_alt);
    return std::move(style.hide_when(shown == Shown::no || distraction_free(mode)));
}

Style style_hidden(WindowMode mode) { return std::move(Style{}.hide_when(distraction_free(mode))); }

Style style_full_width_hidden(std::uint8_t hide_signal) {
    return std::move(Style{}.full_width().hide_when(hide_signal != 0));
}

Style style_themed_full_width_gap_centered_pad_x_4_pad_y_bg(const UiPalette& p, bool show_status_bar, WindowMode mode) {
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
    const bool mode_shows = mode == WindowMode::normal || mode == WindowMode::full_screen;
    return std::move(style.hide_when(!show_status_bar || !mode_shows));
}

Style style_full_width_centered_gap_10_pad_x_12_pad_y_8_themed(const UiPalette& p, Shown banner) {
    Style style;
    style.full_width()
        .items_centre()
        .set_gap(10)
        .set_padding_x(12)
        .set_padding_y(8)
        .set_background(p.highlight)
        .set_border_bottom(1);
    return std::move(style.hide_when(banner == Shown::no));
}

Style style_grow_min_width_0_min_height_0_hidden_grow(const SplitPaneState& split) {
    Style style;
    style.set_grow(1).set_min_width(0).set_min_height(0);
    if (distraction_free(split.mode)) return std::move(style.hide_when(split.active_view == 1));
    if (split.orientation != PaneArrangement::not_split) {
        const float share = 100.0f * split.divider_fraction;
        if (split.orientation == PaneArrangement::side_by_side) {
            style.set_width_percent(share);
        } else {
            style.set_height_percent(share);
        }
        style.set_grow(0).set_shrink(0);
    }
    return style;
}

Style style_grow_min_width_0_min_height_0_hidden(const SplitPaneState& split) {
    Style style;
    style.set_grow(1).set_basis(0).set_min_width(0).set_min_height(0);
    return std::move(style.hide_when(split.orientation == PaneArrangement::not_split ||
                                     (distraction_free(split.mode) && split.active_view == 0)));
}

Style style_full_size_min_width_0_min_height_0_column_row(PaneArrangement orientation) {
    Style style;
    style.full_size().set_min_width(0).set_min_height(0);
    return std::move(orientation == PaneArrangement::stacked ? style.column() : style.row());
}

Style style_full_width_centered_gap_14() { return std::move(Style{}.full_width().items_centre().set_gap(14)); }
Style style_full_width_centered_gap_12() { return std::move(Style{}.full_width().items_centre().set_gap(12)); }

Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg(const UiPalette& p, Shown open) {
    return settings_strip(p, open);
}
Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v2(const UiPalette& p, Shown open) {
    return settings_strip(p, open);
}
Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v3(const UiPalette& p, Shown open) {
    return settings_strip(p, open);
}
Style style_full_width_gap_7_pad_x_10_pad_y_8_themed_bg_v4(const UiPalette& p, Shown open) {
    return settings_strip(p, open);
}

Style style_full_size_gap_5() { return std::move(Style{}.full_size().set_gap(5)); }

Style style_popup_218x235(const UiPalette& p, const TabPeek& peek) {
    constexpr float width = 218, height = 235, margin = 4;
    const float left = std::max(margin, std::min(peek.tab.left, peek.window_width - width - margin));
    float top = peek.tab.bottom + 2;
    if (top + height > peek.window_height - margin) top = std::max(peek.tab.top - height - 2, margin);
    Style style;
    style.absolute()
        .set_inset_left(px(left))
        .set_inset_top(px(top))
        .set_size(width, height)
        .set_padding(3)
        .set_background(p.field)
        .set_border(1)
        .set_shadow_blur(10)
        .set_z_index(90);
    return std::move(style.hide_when(!peek.peeking || !peek.peek_on_tab));
}

float document_switcher_height(std::size_t listed_documents) {
    return 72.0f + 52.0f * static_cast<float>(std::min(listed_documents, switcher_max_listed_rows));
}

Style style_document_switcher_card(const UiPalette& p, std::size_t listed_documents, Shown open) {
    Style style;
    style.absolute()
        .set_inset_left(percent(50))
        .set_inset_top(percent(14))
        .set_translate_x(-240)
        .set_width(480)
        .set_height(document_switcher_height(listed_documents))
        .set_gap(5)
        .set_padding(12)
        .set_background(p.surface)
        .set_border(1)
        .set_radius(5)
        .set_shadow_blur(14);
    return std::move(style.hide_when(open == Shown::no));
}

Style style_fill_grow() {
    return std::move(Style{}.full_size().set_grow(1).set_basis(0).set_min_width(0).set_min_height(0));
}

Style style_themed_window_fill(const UiPalette& p) {
    return std::move(Style{}.full_size().set_text_colour(p.text).set_background(p.window));
}

Style style_full_width_display_flex_min_height_0() {
    return std::move(Style{}.full_width().display_flex().set_min_height(0));
}

Style style_mode_exit_button(const UiPalette& p, WindowMode mode) {
    Style style;
    style.absolute()
        .set_inset_top(px(5))
        .set_inset_right(px(6))
        .set_size(24, 24)
        .set_padding(0)
        .items_centre()
        .justify_centre()
        .set_font_size(16)
        .set_radius(4)
        .set_background(at_percent(p.surface, 92))
        .set_text_colour(p.text)
        .set_border_colour(at_percent(p.text, 35))
        .set_z_index(110);
    return std::move(style.hide_when(mode == WindowMode::normal));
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

Style style_grow_items_start_gap_2() {
    return std::move(Style{}.set_grow(1).set_basis(0).set_min_width(0).items_start().set_gap(2));
}

Style style_full_width_centered_gap_10() { return std::move(Style{}.full_width().items_centre().set_gap(10)); }

Style style_switcher_row(const UiPalette& p, Selected selected) {
    Style style;
    style.full_width().justify_start().set_padding_x(10).set_padding_y(7).set_border(0).set_radius(2);
    style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 34)));
    if (selected == Selected::yes) {
        style.set_background(p.accent).set_border_left(3).set_border_colour(at_percent(p.text, 72));
    }
    return style;
}

}  // namespace quillmark
