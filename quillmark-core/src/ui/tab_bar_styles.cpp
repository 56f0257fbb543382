#include "quillmark/ui/tab_bar_styles.hpp"

#include <algorithm>

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {
namespace {

float tab_bar_height(const TabBarPreferences& preferences) { return preferences.reduced_tab_bar ? 32.0f : 37.0f; }

bool tab_bar_hidden(const TabBarPreferences& preferences, WindowMode mode, bool hide_signal) {
    return !preferences.show_tab_bar || mode == WindowMode::post_it || mode == WindowMode::distraction_free ||
           hide_signal;
}

}  // namespace

constexpr float min_tab_width = 104.0f, max_tab_width = 1100.0f;

float tab_width_for_label(std::size_t label_chars) {
    return std::clamp(7.5f * static_cast<float>(label_chars) + 50.0f, min_tab_width, max_tab_width);
}

float tab_width_fitting(float label_width, float measured_row_width) {
    return std::min(std::max(label_width, measured_row_width), max_tab_width);
}

float tab_strip_width(std::span<const float> tab_widths) {
    float sum = 0;
    for (float w : tab_widths) sum += w;
    // One pixel for each gap between tabs.
    const float gaps = tab_widths.empty() ? 0.0f : static_cast<float>(tab_widths.size() - 1);
    return sum + gaps + 12.0f;
}

Style style_tab_strip(const UiPalette& p, std::span<const float> tab_widths, const TabBarPreferences& preferences) {
    Style style;
    style.row().set_width(tab_strip_width(tab_widths)).set_gap(2);
    if (preferences.reduced_tab_bar) {
        style.set_padding_top(1).set_padding_bottom(2);
    } else {
        style.set_padding_top(2).set_padding_bottom(3);
    }
    return std::move(style.set_padding_x(6).set_background(p.sunken));
}

Style style_themed_text_color_v2(const UiPalette& p) {
    return std::move(Style{}.set_size(15, 15).set_margin_left(7).set_margin_right(4).set_shrink(0).set_text_colour(
        at_percent(p.text, 64)));
}

Style style_min_width_0_grow_pad_y_4_ellipsis() {
    return std::move(Style{}.set_min_width(0).set_grow(1).set_padding_y(4).set_ellipsis());
}

Style style_themed_height_37_centered_gap_2_pad_x_4_border_color(const UiPalette& p,
                                                                 const TabBarPreferences& preferences, WindowMode mode,
                                                                 bool hide_signal) {
    Style style;
    style.set_height(tab_bar_height(preferences))
        .set_shrink(0)
        .items_centre()
        .set_gap(2)
        .set_padding_x(4)
        .set_border_left(1)
        .set_border_colour(at_percent(p.text, 16))
        .set_background(p.sunken);
    return std::move(style.hide_when(tab_bar_hidden(preferences, mode, hide_signal)));
}

Style style_full_width_min_width_0() { return std::move(Style{}.full_width().set_min_width(0)); }

Style style_full_height_grow_centered() {
    return std::move(Style{}.full_height().set_min_width(0).set_grow(1).items_centre());
}

Style style_tab_close_button(const UiPalette& p, const TabBarPreferences& preferences) {
    Style style;
    style.set_width(24).set_height(23).set_padding(2).set_border(0).set_radius(3).set_background(transparent);
    style.set_text_colour(p.text);
    style.on(StyleState::hover, Style{}.set_background(rgb(0xD34343)));
    return std::move(style.hide_when(!preferences.show_tab_close_buttons));
}

Style style_tab_bar_filler(const UiPalette& p, const TabBarPreferences& preferences, WindowMode mode,
                           bool hide_signal) {
    Style style;
    style.set_grow(1).set_basis(0).set_min_width(0).set_height(tab_bar_height(preferences)).set_background(p.sunken);
    return std::move(style.hide_when(tab_bar_hidden(preferences, mode, hide_signal)));
}

Style style_tab(const UiPalette& p, Theme theme, const TabLook& tab) {
    const bool active = tab.active == Active::yes;
    Rgba background = active ? p.window_alt : p.hover;
    if (tab.tab_colour) background = tab_colour_fill(*tab.tab_colour, tab.active, theme);
    Style style;
    style.set_width(tab.width)
        .items_centre()
        .full_height()
        .set_radius(3)
        .set_border(1)
        .set_border_colour(at_percent(p.text, 16))
        .set_background(background);
    if (active) {
        style.on(StyleState::hover, Style{}.set_background(background));
        style.set_border_top(2).set_border_colour(p.accent).set_border_bottom(0);
    } else {
        style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 28)));
    }
    return std::move(style.set_shrink(0));
}

Style style_fill_shrinkable() {
    return std::move(Style{}.full_size().set_min_width(0).set_min_height(0).set_grow(1).set_basis(0));
}

Style style_full_width_min_height_0_grow() {
    return std::move(Style{}.full_width().set_min_height(0).set_grow(1).set_basis(0));
}

Style style_full_size_centered_justify_center() {
    return std::move(Style{}.full_size().items_centre().justify_centre());
}

Style style_display_flex_font_11_bold() { return std::move(Style{}.display_flex().set_font_size(11).set_bold()); }

Style style_absolute_full_size() { return std::move(Style{}.absolute().full_size()); }

Style style_themed_full_width_height_32_centered_bg(const UiPalette& p, PaneArrangement orientation) {
    Style style;
    style.full_width().set_height(32).items_centre().set_background(p.surface_alt).set_border_bottom(1);
    return std::move(style.hide_when(orientation == PaneArrangement::not_split));
}

Style style_split_pane(PaneArrangement orientation, std::uint8_t pane_index, std::uint8_t active_view) {
    Style style;
    style.full_size().set_min_width(0).set_min_height(0);
    if (orientation != PaneArrangement::not_split) style.set_border(pane_index == active_view ? 2 : 1);
    return style;
}

Style style_full_width_centered_gap_5_pad_4() {
    return std::move(Style{}.full_width().items_centre().set_gap(5).set_padding(4));
}

float calltip_height(std::size_t tip_lines) {
    if (tip_lines == 0) return 56;
    return 38.0f + 18.0f * static_cast<float>(std::min<std::size_t>(tip_lines, 3));
}

Style style_themed_absolute_width_520_height_bg_border_radius_3(const UiPalette& p, std::size_t tip_lines,
                                                                std::optional<PopupPoint> placement) {
    // Hidden popups are also moved far off so that nothing of them can show.
    const PopupPoint at = placement.value_or(PopupPoint{-10000, -10000});
    Style style;
    style.absolute()
        .set_width(520)
        .set_height(calltip_height(tip_lines))
        .set_background(p.field)
        .set_border(1)
        .set_radius(3)
        .set_inset_left(px(at.x))
        .set_inset_top(px(at.y));
    return std::move(style.hide_when(!placement));
}

float completion_popup_height(std::size_t items) {
    if (items == 0) return 23;
    return 23.0f * static_cast<float>(std::min<std::size_t>(items, 8));
}

Style style_themed_absolute_width_360_height_bg_border_radius_3(const UiPalette& p, std::size_t items,
                                                                PopupPoint last_placement, Shown shown) {
    Style style;
    style.absolute()
        .set_inset_left(px(last_placement.x))
        .set_inset_top(px(last_placement.y))
        .set_width(360)
        .set_height(completion_popup_height(items))
        .set_max_height(184)
        .set_background(p.field)
        .set_border(1)
        .set_radius(3);
    return std::move(style.hide_when(shown == Shown::no));
}

Style style_plain_row_flex() {
    return std::move(Style{}
                         .display_flex()
                         .justify_start()
                         .set_padding_x(8)
                         .set_padding_y(4)
                         .set_border(0)
                         .set_radius(0)
                         .set_background(transparent));
}

Style style_menu_entry_23(const UiPalette& p, bool highlighted) {
    Style style;
    style.full_width()
        .set_height(23)
        .justify_start()
        .items_centre()
        .set_padding_x(7)
        .set_border(0)
        .set_radius(0)
        .set_font_size(13);
    if (highlighted) return std::move(style.set_text_colour(p.on_accent).set_background(p.accent));
    return std::move(style.set_text_colour(p.text).set_background(p.field));
}

Style style_full_width_pad_x_8_pad_top_7() {
    return std::move(Style{}.full_width().set_padding_x(8).set_padding_top(7));
}

Style style_absolute_cursor() { return std::move(Style{}.absolute().set_cursor(Cursor::text)); }

}  // namespace quillmark
