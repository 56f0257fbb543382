/*
 * Computes the styles of the tab bar, its tabs and buttons, and the split panes from palette,
 * preferences and window state. Hiding goes through hide_when() as the last step, which adds
 * display none and leaves sizes and colours in place. Nothing is remembered between calls, so a
 * changed preference or palette needs a new call.
 */
#include "quillmark/ui/tab_bar_styles.hpp"

#include "quillmark/ui/style_fragments.hpp"

namespace quillmark {

Style style_tab_bar(const UiPalette& p, const TabBarPreferences& preferences, WindowMode mode, bool hide_switch) {
    Style style;
    style.set_height(preferences.reduced_tab_bar ? 32.0f : 37.0f)
        .set_shrink(0)
        .items_centre()
        .set_gap(2)
        .set_padding_x(4)
        .set_border_left(1)
        .set_border_colour(at_percent(p.text, 16))
        .set_background(p.sunken);
    // One true condition is enough to hide the bar; hide_switch does so even when the preference
    // shows it.
    const bool hidden =
        !preferences.show_tab_bar || mode == WindowMode::post_it || mode == WindowMode::distraction_free || hide_switch;
    return std::move(style.hide_when(hidden));
}

// Takes the wider of the two, capped at 1100: 140 and 96 give 140, 80 and 1300 give 1100.
float tab_width_fitting(float label_width, float measured_row_width) {
    constexpr float max_tab_width = 1100.0f;
    return std::min(std::max(label_width, measured_row_width), max_tab_width);
}

Style style_tab_close_button(const UiPalette& p, const TabBarPreferences& preferences) {
    Style style;
    style.set_width(24).set_height(23).set_padding(2).set_border(0).set_radius(3).set_background(transparent);
    style.set_text_colour(p.text);
    style.on(StyleState::hover, Style{}.set_background(rgb(0xD34343)));
    return std::move(style.hide_when(!preferences.show_tab_close_buttons));
}

Style style_tab_bar_button(const UiPalette& p) {
    Style style;
    style.set_height(24).set_min_width(24).set_padding_x(7).set_padding_y(2).set_border(1).set_radius(3);
    // The border already has width 1 while transparent, so hover changes its colour and not its
    // width.
    style.set_border_colour(transparent).set_background(transparent).set_text_colour(p.text).set_font_size(11);
    style.on(StyleState::hover,
             Style{}.set_background(at_percent(p.accent, 34)).set_border_colour(at_percent(p.accent, 50)));
    // Has to come after the hover settings, which it copies into the focus entry.
    return std::move(style.no_focus_ring());
}

Style style_tab(const UiPalette& p, Theme theme, const TabLook& tab) {
    const bool active = tab.active == Active::yes;
    Rgba background = active ? p.window_alt : p.hover;
    // A tab colour replaces the palette background for active and inactive tabs alike; colour 0
    // counts as set.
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
        // Repeats the tab's own background, so hover does not tint the active tab.
        style.on(StyleState::hover, Style{}.set_background(background));
        // Has to follow set_border(1). Top 2 plus bottom 0 takes the same height as 1 plus 1 on an
        // inactive tab.
        style.set_border_top(2).set_border_colour(p.accent).set_border_bottom(0);
    } else {
        style.on(StyleState::hover, Style{}.set_background(at_percent(p.accent, 28)));
    }
    return std::move(style.set_shrink(0));
}

Style style_pane_placeholder() { return std::move(Style{}.full_size().items_centre().justify_centre()); }

Style style_pane_header(const UiPalette& p, PaneArrangement arrangement) {
    Style style;
    style.full_width().set_height(32).items_centre().set_background(p.surface_alt).set_border_bottom(1);
    return std::move(style.hide_when(arrangement == PaneArrangement::not_split));
}

Style style_split_pane(PaneArrangement arrangement, SplitPane pane, SplitPane active_view) {
    Style style;
    style.full_size().set_min_width(0).set_min_height(0);
    // An unsplit view gets no border width; when split, 2 marks the active pane and 1 the other.
    if (arrangement != PaneArrangement::not_split) style.set_border(pane == active_view ? 2 : 1);
    return style;
}

}  // namespace quillmark
