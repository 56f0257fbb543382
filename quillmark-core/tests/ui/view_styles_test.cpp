// Main window, tab bar and editor styles: the looks that depend on window state.
#include <gtest/gtest.h>

#include <array>

#include "quillmark/ui/document_list_styles.hpp"
#include "quillmark/ui/editor_styles.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/shared_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "quillmark/ui/toolbar_styles.hpp"

namespace quillmark {
namespace {

const UiPalette light = make_ui_palette(Theme::light);
const UiPalette dark = make_ui_palette(Theme::dark);

TEST(MainWindowStyles, StatusBarShowsInNormalAndFullScreenOnly) {
    struct Case {
        bool show;
        WindowMode mode;
        bool hidden;
    };
    for (const auto& c : {Case{true, WindowMode::normal, false}, Case{true, WindowMode::full_screen, false},
                          Case{true, WindowMode::post_it, true}, Case{true, WindowMode::distraction_free, true},
                          Case{false, WindowMode::normal, true}}) {
        const Style style = style_themed_full_width_gap_centered_pad_x_4_pad_y_bg(light, c.show, c.mode);
        EXPECT_EQ(style.hidden(), c.hidden) << static_cast<int>(c.mode) << c.show;
        EXPECT_EQ(style.background, light.surface);
        EXPECT_EQ(style.border.top, 1.0f);
        EXPECT_EQ(style.border_colour, (Rgba{0x2B, 0x2F, 0x36, 46}));
        EXPECT_EQ(style.font_size, 11.0f);
    }
}

TEST(MainWindowStyles, DistractionFreeHidesDocksSplittersAndTheInactivePane) {
    const auto df = WindowMode::distraction_free;
    EXPECT_TRUE(style_full_width_height_min_height_0_themed_bg_hidden(light, 200, Shown::yes, df).hidden());
    EXPECT_FALSE(
        style_full_width_height_min_height_0_themed_bg_hidden(light, 200, Shown::yes, WindowMode::normal).hidden());
    EXPECT_TRUE(style_themed_full_width_height_6_cursor_bg_states_bg(light, Shown::yes, df).hidden());
    EXPECT_TRUE(style_themed_width_6_height_cursor_bg_states_bg_hidden(light, DockSide::left, Shown::yes, df).hidden());
    EXPECT_TRUE(
        style_themed_width_6_height_cursor_bg_states_bg_hidden(light, DockSide::right, Shown::no, WindowMode::normal)
            .hidden());
    EXPECT_TRUE(style_hidden(df).hidden());
    EXPECT_FALSE(style_hidden(WindowMode::post_it).hidden());

    SplitPaneState split{PaneArrangement::side_by_side, 1, 0.4f, df};
    EXPECT_TRUE(style_grow_min_width_0_min_height_0_hidden_grow(split).hidden());
    EXPECT_FALSE(style_grow_min_width_0_min_height_0_hidden(split).hidden());
    EXPECT_TRUE(style_themed_hidden_hidden_width_7_height_height_7(light, split).hidden());
    split.active_view = 0;
    EXPECT_FALSE(style_grow_min_width_0_min_height_0_hidden_grow(split).hidden());
    EXPECT_TRUE(style_grow_min_width_0_min_height_0_hidden(split).hidden());

    EXPECT_TRUE(style_mode_exit_button(light, WindowMode::normal).hidden());
    for (auto mode : {WindowMode::full_screen, WindowMode::post_it, df}) {
        EXPECT_FALSE(style_mode_exit_button(light, mode).hidden());
    }
}

TEST(MainWindowStyles, SplitPanesShareTheDividerFraction) {
    SplitPaneState split{PaneArrangement::not_split, 0, 0.25f, WindowMode::normal};
    Style first = style_grow_min_width_0_min_height_0_hidden_grow(split);
    EXPECT_EQ(first.grow, 1.0f);
    EXPECT_FALSE(first.width.has_value());
    EXPECT_TRUE(style_grow_min_width_0_min_height_0_hidden(split).hidden());
    EXPECT_TRUE(style_themed_hidden_hidden_width_7_height_height_7(light, split).hidden());

    split.orientation = PaneArrangement::side_by_side;
    first = style_grow_min_width_0_min_height_0_hidden_grow(split);
    EXPECT_EQ(first.width, percent(25));
    EXPECT_EQ(first.grow, 0.0f);
    EXPECT_EQ(first.shrink, 0.0f);
    const Style divider = style_themed_hidden_hidden_width_7_height_height_7(dark, split);
    EXPECT_EQ(divider.width, px(7));
    EXPECT_EQ(divider.cursor, Cursor::column_resize);
    EXPECT_EQ(divider.background, dark.sunken);

    split.orientation = PaneArrangement::stacked;
    first = style_grow_min_width_0_min_height_0_hidden_grow(split);
    EXPECT_EQ(first.height, percent(25));
    EXPECT_EQ(style_themed_hidden_hidden_width_7_height_height_7(dark, split).height, px(7));
    EXPECT_EQ(style_full_size_min_width_0_min_height_0_column_row(PaneArrangement::stacked).direction,
              Direction::column);
}

TEST(MainWindowStyles, SwitcherCardAndPeekPopupGeometry) {
    EXPECT_EQ(style_document_switcher_card(light, 0, Shown::yes).height, px(72));
    EXPECT_EQ(style_document_switcher_card(light, 3, Shown::yes).height, px(228));
    EXPECT_EQ(style_document_switcher_card(light, 20, Shown::yes).height, px(488));
    EXPECT_TRUE(style_document_switcher_card(light, 3, Shown::no).hidden());

    TabPeek peek{true, true, {900, 40, 1004, 77}, 1000, 700};
    Style popup = style_popup_218x235(light, peek);
    EXPECT_EQ(popup.inset.left, px(1000 - 218 - 4));
    EXPECT_EQ(popup.inset.top, px(79));
    EXPECT_FALSE(popup.hidden());
    // Too low for the window: above the tab, but never above 4.
    peek.tab = {-50, 600, 50, 637};
    popup = style_popup_218x235(light, peek);
    EXPECT_EQ(popup.inset.left, px(4));
    EXPECT_EQ(popup.inset.top, px(600 - 235 - 2));
    peek.tab = {10, 100, 110, 137};
    peek.window_height = 300;
    EXPECT_EQ(style_popup_218x235(light, peek).inset.top, px(4));
    peek.peek_on_tab = false;
    EXPECT_TRUE(style_popup_218x235(light, peek).hidden());
}

TEST(MainWindowStyles, CompactButtonsKeepTheirHoverLookWhenFocused) {
    const Style button = style_compact_button(light);
    const Style* hover = button.state(StyleState::hover);
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->background, at_percent(light.accent, 34));
    const Style* focus = button.state(StyleState::focus);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->outline, 0.0f);
    EXPECT_EQ(*focus->state(StyleState::hover), *hover);
    EXPECT_EQ(button.state(StyleState::focus_visible)->outline, 0.0f);
    EXPECT_EQ(style_compact_button_outlined(dark).background, at_percent(dark.accent, 54));
    EXPECT_EQ(style_close_button_24(light).state(StyleState::hover)->background, rgb(0xC93737));
}

TEST(TabBarStyles, StripWidthAndReducedBar) {
    EXPECT_EQ(tab_strip_width({}), 12.0f);
    const std::array<float, 3> widths{104, 104, 200};
    EXPECT_EQ(tab_strip_width(widths), 422.0f);
    EXPECT_EQ(tab_width_for_label(0), 104.0f);
    EXPECT_EQ(tab_width_for_label(20), 200.0f);
    EXPECT_EQ(tab_width_for_label(1000), 1100.0f);

    TabBarPreferences prefs;
    Style strip = style_tab_strip(light, widths, prefs);
    EXPECT_EQ(strip.width, px(422));
    EXPECT_EQ(strip.padding.top, 2.0f);
    EXPECT_EQ(strip.padding.bottom, 3.0f);
    EXPECT_EQ(
        style_themed_height_37_centered_gap_2_pad_x_4_border_color(light, prefs, WindowMode::normal, false).height,
        px(37));
    prefs.reduced_tab_bar = true;
    strip = style_tab_strip(light, widths, prefs);
    EXPECT_EQ(strip.padding.top, 1.0f);
    EXPECT_EQ(strip.padding.bottom, 2.0f);
    EXPECT_EQ(style_tab_bar_filler(light, prefs, WindowMode::normal, false).height, px(32));

    for (auto mode : {WindowMode::post_it, WindowMode::distraction_free}) {
        EXPECT_TRUE(style_themed_height_37_centered_gap_2_pad_x_4_border_color(light, prefs, mode, false).hidden());
        EXPECT_TRUE(style_tab_bar_filler(light, prefs, mode, false).hidden());
    }
    EXPECT_TRUE(style_tab_bar_filler(light, prefs, WindowMode::normal, true).hidden());
    prefs.show_tab_bar = false;
    EXPECT_TRUE(style_themed_height_37_centered_gap_2_pad_x_4_border_color(light, prefs, WindowMode::full_screen, false)
                    .hidden());
    prefs.show_tab_close_buttons = false;
    EXPECT_TRUE(style_tab_close_button(light, prefs).hidden());
    EXPECT_EQ(style_tab_close_button(light, TabBarPreferences{}).state(StyleState::hover)->background, rgb(0xD34343));
    // The "×" stays readable on the plain tab fills of both themes.
    for (const UiPalette& palette : {light, dark}) {
        const Rgba cross = *style_tab_close_button(palette, TabBarPreferences{}).text_colour;
        for (const Rgba fill : {palette.hover, palette.window_alt}) EXPECT_GE(contrast_ratio(cross, fill), 4.5);
    }
}

TEST(TabBarStyles, TabGrowsToItsMeasuredRowUpToTheMaximum) {
    struct Case {
        float label_width, measured, expected;
    };
    for (const Case& c : {Case{117.5f, 96.0f, 117.5f}, Case{117.5f, 141.0f, 141.0f}, Case{1100.0f, 1400.0f, 1100.0f},
                          Case{104.0f, 1500.0f, 1100.0f}}) {
        EXPECT_EQ(tab_width_fitting(c.label_width, c.measured), c.expected) << c.label_width << " " << c.measured;
    }
}

TEST(TabBarStyles, TabFillsAndHover) {
    const Style coloured_active = style_tab(dark, Theme::dark, {150, Active::yes, std::uint8_t{2}});
    EXPECT_EQ(coloured_active.background, rgb(0x2A537E));
    EXPECT_EQ(coloured_active.state(StyleState::hover)->background, rgb(0x2A537E));
    EXPECT_EQ(coloured_active.border.top, 2.0f);
    EXPECT_EQ(coloured_active.border.bottom, 0.0f);
    EXPECT_EQ(coloured_active.border_colour, dark.accent);

    const Style plain_inactive = style_tab(light, Theme::light, {120, Active::no, std::nullopt});
    EXPECT_EQ(plain_inactive.background, light.hover);
    EXPECT_EQ(plain_inactive.state(StyleState::hover)->background, at_percent(light.accent, 28));
    EXPECT_EQ(plain_inactive.width, px(120));
    EXPECT_EQ(style_tab(light, Theme::light, {120, Active::yes, std::nullopt}).background, light.window_alt);
}

TEST(TabBarStyles, EditorAreaPanesAndPopups) {
    EXPECT_TRUE(style_themed_full_width_height_32_centered_bg(light, PaneArrangement::not_split).hidden());
    EXPECT_FALSE(style_themed_full_width_height_32_centered_bg(light, PaneArrangement::stacked).hidden());
    EXPECT_EQ(style_split_pane(PaneArrangement::side_by_side, 1, 1).border.left, 2.0f);
    EXPECT_EQ(style_split_pane(PaneArrangement::side_by_side, 0, 1).border.left, 1.0f);
    EXPECT_FALSE(style_split_pane(PaneArrangement::not_split, 0, 0).border.left.has_value());

    EXPECT_EQ(calltip_height(0), 56.0f);
    EXPECT_EQ(calltip_height(5), calltip_height(3));
    EXPECT_EQ(calltip_height(3), 92.0f);
    const Style hidden_tip = style_themed_absolute_width_520_height_bg_border_radius_3(light, 1, std::nullopt);
    EXPECT_TRUE(hidden_tip.hidden());
    EXPECT_EQ(hidden_tip.inset.left, px(-10000));
    const Style tip = style_themed_absolute_width_520_height_bg_border_radius_3(light, 1, PopupPoint{30, 40});
    EXPECT_FALSE(tip.hidden());
    EXPECT_EQ(tip.inset.top, px(40));
    EXPECT_EQ(completion_popup_height(0), 23.0f);
    EXPECT_EQ(completion_popup_height(20), 184.0f);
    EXPECT_EQ(style_menu_entry_23(dark, true).text_colour, dark.on_accent);
    EXPECT_EQ(style_menu_entry_23(dark, false).background, dark.field);
}

TEST(DocumentListStyles, RowsFollowHighlightSelectionAndTabColour) {
    const Style highlighted = style_document_row_27(light, Theme::light, Highlighted::yes, std::uint8_t{1});
    EXPECT_EQ(highlighted.background, light.accent);
    EXPECT_EQ(highlighted.text_colour, light.on_accent);
    EXPECT_EQ(highlighted.state(StyleState::hover)->background, light.accent);
    const Style coloured = style_document_row_27(dark, Theme::dark, Highlighted::no, std::uint8_t{1});
    EXPECT_EQ(coloured.background, rgb(0x244E2A));
    EXPECT_EQ(coloured.state(StyleState::hover)->background, at_percent(dark.accent, 22));
    EXPECT_EQ(style_document_row_27(dark, Theme::dark, Highlighted::no, std::nullopt).background, transparent);

    const Style selected = style_selectable_row_30(light, Selected::yes);
    EXPECT_EQ(selected.border.left, 3.0f);
    EXPECT_EQ(selected.bold, true);
    EXPECT_EQ(selected.state(StyleState::hover)->background, at_percent(light.accent, 48));
    EXPECT_EQ(style_selectable_row_30(light, Selected::no).border.left, 0.0f);

    const Style sorted = style_sort_header_32(light, 160, Sorted::yes);
    EXPECT_EQ(sorted.width, px(160));
    EXPECT_EQ(sorted.border.bottom, 2.0f);
    EXPECT_EQ(style_sort_header_32(light, 160, Sorted::no).background, light.surface);
    EXPECT_EQ(style_sort_header_25(dark, 90, Sorted::yes).background, at_percent(dark.accent, 22));

    EXPECT_EQ(style_themed_full_width_height_25_centered_pad_x_8_font_10(light, Active::yes).border.left, 3.0f);
    EXPECT_EQ(style_themed_full_width_height_25_centered_pad_x_8_font_10(light, Active::no).text_colour,
              at_percent(light.text, 68));
    EXPECT_EQ(style_compact_toggle_button(light, true).background, at_percent(light.accent, 54));
    EXPECT_EQ(style_compact_toggle_button_inverse(light, 0).background, at_percent(light.accent, 54));
    EXPECT_EQ(style_compact_toggle_button_inverse(light, 1).background, transparent);
    EXPECT_TRUE(style_width_58_pad_x_6_hidden(false).hidden());
    EXPECT_EQ(style_themed_full_width_min_height_34_centered_pad_x_10(light, Striped::yes).background, light.stripe);
}

TEST(ToolbarStyles, TogglesLightUpButNeverWhileDisabled) {
    const Style lit = style_toolbar_toggle_wrap(light, true);
    EXPECT_EQ(lit.background, at_percent(light.accent, 72));
    EXPECT_EQ(style_toolbar_toggle_wrap(light, false).background, transparent);
    EXPECT_EQ(style_toolbar_toggle_symbols(light, false, true).background, at_percent(light.accent, 72));
    EXPECT_EQ(style_toolbar_toggle_symbols(light, false, false).background, transparent);
    const Style* disabled = lit.state(StyleState::disabled);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->opacity, 0.34f);
    EXPECT_EQ(disabled->background, transparent);
    EXPECT_EQ(disabled->state(StyleState::hover)->background, transparent);
    EXPECT_EQ(disabled->state(StyleState::active)->background, transparent);
    EXPECT_EQ(lit.state(StyleState::active)->background, at_percent(light.accent, 78));
    EXPECT_TRUE(style_full_width_gap_5_centered_pad_x_6_pad_y_3_themed_bg(light, false).hidden());

    const Style title = style_menu_title_button(dark);
    EXPECT_EQ(title.state(StyleState::hover)->background, derive_translucent_colors(dark).hover_fill);
    EXPECT_EQ(title.state(StyleState::active)->background, derive_translucent_colors(dark).pressed_fill);
    EXPECT_EQ(style_themed_full_width_height_27_centered_gap_pad_x_4(dark).border_colour,
              derive_translucent_colors(dark).divider);
}

TEST(EditorStyles, ThemeIndicatorWrapAndMarkers) {
    EditorLookPreferences prefs;
    prefs.theme = Theme::dark;
    prefs.current_line_indicator = CurrentLineIndicator::frame;
    auto style = document_editor_style(prefs, LargeDocument::no, false, EolMarker::crlf);
    EXPECT_EQ(style.background, rgb(0x282C34));
    EXPECT_EQ(style.text, rgb(0xABB2BF));
    EXPECT_EQ(style.current_line_frame, rgb(0x89A6D3));
    EXPECT_FALSE(style.current_line_background.has_value());
    EXPECT_FALSE(style.gutter_current_line_background.has_value());
    EXPECT_EQ(style.eol_marker, EolMarker::crlf);

    prefs.theme = Theme::light;
    prefs.current_line_indicator = CurrentLineIndicator::background;
    prefs.word_wrap = true;
    prefs.show_line_numbers = false;
    prefs.fixed_line_number_width = true;
    style = document_editor_style(prefs, LargeDocument::yes, true, std::nullopt);
    EXPECT_FALSE(style.word_wrap);
    EXPECT_FALSE(style.gutter_visible);
    EXPECT_EQ(style.fixed_line_number_columns, 4);
    EXPECT_EQ(style.eol_marker, EolMarker::lf);
    EXPECT_EQ(style.current_line_background, rgb(0xE8EFFA));
    EXPECT_EQ(style.gutter_current_line_background, rgb(0xDCE5F2));
    EXPECT_TRUE(document_editor_style(prefs, LargeDocument::no, true, std::nullopt).word_wrap);
    EXPECT_TRUE(document_editor_style(prefs, LargeDocument::yes, false, std::nullopt).word_wrap);

    // Selected text stays readable (WCAG AA) in both themes and with every line indicator.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        prefs.theme = theme;
        const auto look = document_editor_style(prefs, LargeDocument::no, false, EolMarker::lf);
        EXPECT_GE(contrast_ratio(look.selection_text, look.selection), 4.5) << static_cast<int>(theme);
    }

    const auto field = field_editor_style(dark);
    EXPECT_EQ(field.caret, dark.text);
    EXPECT_EQ(field.selection, dark.accent);
    EXPECT_EQ(field.current_line_background.a, 0);
}

}  // namespace
}  // namespace quillmark
