// Main window, tab bar and editor styles, and the pane, dock and overlay rules the views follow.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "quillmark/ui/editor_styles.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/shortcut_mapper_styles.hpp"
#include "quillmark/ui/tab_bar_styles.hpp"
#include "quillmark/ui/toolbar_styles.hpp"
#include "quillmark/ui/windows_dialog_styles.hpp"
#include "style_notation.hpp"

namespace quillmark {
namespace {

// Both palettes are constants shared by the tests below, so expectations can name a slot instead
// of a colour. Comparing in both themes matters: window and field are both white in the light
// theme and differ only in the dark one.
const UiPalette light = make_ui_palette(Theme::light);
const UiPalette dark = make_ui_palette(Theme::dark);

// The bar needs both its switch on and a mode that allows it. The last case shows that the switch
// wins: in normal mode with the switch off the bar is still hidden.
TEST(MainWindowStyles, StatusBarShowsInNormalAndFullScreenOnly) {
    struct Case {
        bool show;
        WindowMode mode;
        bool hidden;
    };
    for (const auto& c : {Case{true, WindowMode::normal, false}, Case{true, WindowMode::full_screen, false},
                          Case{true, WindowMode::post_it, true}, Case{true, WindowMode::distraction_free, true},
                          Case{false, WindowMode::normal, true}}) {
        const Style style = style_status_bar(light, c.show, c.mode);
        EXPECT_EQ(style.hidden(), c.hidden) << static_cast<int>(c.mode) << c.show;
        // These checks run for the hidden cases too: hiding adds to the style and leaves its fill,
        // border and font in place. The border colour is text at 18 %, alpha 46.
        EXPECT_EQ(style.background, light.surface);
        EXPECT_EQ(style.border.top, 1.0f);
        EXPECT_EQ(style.border_colour, (Rgba{0x2B, 0x2F, 0x36, 46}));
        EXPECT_EQ(style.font_size, 11.0f);
    }
}

// Outside distraction-free mode a split window shows both panes, whichever is active. In
// distraction-free mode the active pane alone stays, so the choice depends on all three arguments
// together.
TEST(PaneArrangement, DistractionFreeKeepsOnlyTheActivePaneOfASplitWindow) {
    using enum WindowMode;
    using enum PaneArrangement;
    struct Case {
        PaneArrangement arrangement;
        SplitPane active;
        WindowMode mode;
        // Primary first, then secondary: {false, true} means that only the secondary pane is
        // shown.
        PaneVisibility shown;
    };
    const Case cases[] = {
        {not_split, SplitPane::primary, normal, {true, false}},
        {not_split, SplitPane::primary, distraction_free, {true, false}},
        // An unsplit window never loses its only pane, whatever pane was last active.
        {not_split, SplitPane::secondary, distraction_free, {true, false}},
        {side_by_side, SplitPane::primary, normal, {true, true}},
        {stacked, SplitPane::secondary, full_screen, {true, true}},
        {side_by_side, SplitPane::primary, distraction_free, {true, false}},
        {stacked, SplitPane::secondary, distraction_free, {false, true}},
    };
    for (const Case& c : cases) {
        // Compares both flags at once. The message prints arrangement, active pane and mode as
        // numbers, which is what identifies the failing case, as the cases have no names.
        EXPECT_EQ(visible_panes(c.arrangement, c.active, c.mode), c.shown)
            << static_cast<int>(c.arrangement) << " " << static_cast<int>(c.active) << " " << static_cast<int>(c.mode);
    }

    // A freshly built layout counts as not split, and setting its orientation is all it takes to
    // get the matching arrangement. The same layout is reused, so the last step also covers going
    // from stacked straight to side by side.
    SplitLayout layout;
    EXPECT_EQ(pane_arrangement(layout), not_split);
    layout.orientation = SplitOrientation::stacked;
    EXPECT_EQ(pane_arrangement(layout), stacked);
    layout.orientation = SplitOrientation::side_by_side;
    EXPECT_EQ(pane_arrangement(layout), side_by_side);
}

// A dock needs an open panel and any mode but distraction-free. Post-It mode keeps its docks here,
// although it hides the status bar and the tab bar, so the three must not share one rule for
// modes.
TEST(PaneArrangement, DocksShowWithAPanelOutsideDistractionFreeMode) {
    for (const WindowMode mode : {WindowMode::normal, WindowMode::full_screen, WindowMode::post_it}) {
        EXPECT_TRUE(dock_shown(true, mode));
        EXPECT_FALSE(dock_shown(false, mode));
    }
    EXPECT_FALSE(dock_shown(true, WindowMode::distraction_free));
}

TEST(MainWindowStyles, SwitcherHeightAndPeekPopupPlacement) {
    // The height is 72 plus 52 for each listed document, counting at most 8: 3 give 72 + 156 =
    // 228, and 20 give 72 + 416 = 488. An empty list keeps the bare 72.
    EXPECT_EQ(document_switcher_height(0), 72.0f);
    EXPECT_EQ(document_switcher_height(3), 228.0f);
    EXPECT_EQ(document_switcher_height(20), 488.0f);

    // The tab is given as left, top, right, bottom, followed by the window's width and height. The
    // popup is 218 x 235. Starting at the tab's left edge, 900, it would end at 1118 in a window
    // 1000 wide, so it moves left to 778, which leaves a margin of 4. It sits 2 below the tab's
    // bottom: 77 + 2 = 79.
    PopupPoint at = tab_peek_position({900, 40, 1004, 77}, 1000, 700);
    EXPECT_EQ(at.x, 1000.0f - 218 - 4);
    EXPECT_EQ(at.y, 79.0f);
    // Too low for the window: above the tab, but never left of or above 4.
    at = tab_peek_position({-50, 600, 50, 637}, 1000, 700);
    EXPECT_EQ(at.x, 4.0f);
    EXPECT_EQ(at.y, 600.0f - 235 - 2);
    // Neither side has room: below, it would end at 139 + 235 = 374, past 300, and above it would
    // start at 100 - 237 = -137. The top margin of 4 decides.
    EXPECT_EQ(tab_peek_position({10, 100, 110, 137}, 1000, 300).y, 4.0f);
    // A window narrower than the popup keeps it at the left margin.
    EXPECT_EQ(tab_peek_position({100, 40, 200, 77}, 150, 700).x, 4.0f);
}

// The dock frames, their switch rows and the two bars of the main column.
TEST(MainWindowStyles, DockFramesSwitchRowsAndBars) {
    // Fills are compared with slots of the palette at hand, so a style with a fixed colour, or one
    // that takes a slot of the other theme, fails in at least one round wherever the slot differs
    // between the themes.
    for (const UiPalette& p : {light, dark}) {
        const Style left = style_left_dock(p, 320, true);
        EXPECT_EQ(left.width, px(320));
        // With no shrinking, the dock keeps the width it is given when the row gets tight. The
        // zero minimum height lets it become shorter than its content, instead of the content
        // forcing the row taller.
        EXPECT_EQ(left.shrink, 0.0f);
        EXPECT_EQ(left.min_height, 0.0f);
        EXPECT_EQ(left.background, p.surface_alt);
        EXPECT_EQ(left.border.right, 1.0f);
        // The left dock draws its line on the right and the right dock on the left, so each has it
        // on the side facing the middle. The opposite side must be unset, which is not the same as
        // a width of 0.
        EXPECT_FALSE(left.border.left.has_value());
        EXPECT_TRUE(style_left_dock(p, 320, false).hidden());
        const Style right = style_right_dock(p, 380, true);
        EXPECT_EQ(right.width, px(380));
        EXPECT_EQ(right.border.left, 1.0f);
        EXPECT_FALSE(right.border.right.has_value());
        EXPECT_TRUE(style_right_dock(p, 380, false).hidden());
        // The side docks are sized by width, this one by height, from the same kind of number
        // argument.
        const Style bottom = style_bottom_dock(p, 260, true);
        EXPECT_EQ(bottom.height, px(260));
        EXPECT_EQ(bottom.background, p.surface_alt);
        EXPECT_TRUE(style_bottom_dock(p, 260, false).hidden());

        const Style row = style_dock_switch_row(p);
        EXPECT_EQ(row.height, px(32));
        EXPECT_EQ(row.items, ItemsAlign::centre);
        EXPECT_EQ(row.gap, 4.0f);
        EXPECT_EQ(row.padding.left, 7.0f);
        EXPECT_EQ(row.padding.right, 7.0f);
        EXPECT_EQ(row.background, p.sunken);
        EXPECT_EQ(row.border.top, 1.0f);

        // The two bars differ in more than colour: this one lays its content out in a row on the
        // highlight fill, the settings bar stacks it in a column on surface_alt. Both draw a line
        // at the bottom and hide through their second argument.
        const Style recovery = style_recovery_bar(p, true);
        EXPECT_EQ(recovery.direction, Direction::row);
        EXPECT_EQ(recovery.gap, 10.0f);
        EXPECT_EQ(recovery.padding.left, 12.0f);
        EXPECT_EQ(recovery.padding.top, 8.0f);
        EXPECT_EQ(recovery.background, p.highlight);
        EXPECT_EQ(recovery.border.bottom, 1.0f);
        EXPECT_TRUE(style_recovery_bar(p, false).hidden());
        const Style bar = style_settings_bar(p, true);
        EXPECT_EQ(bar.direction, Direction::column);
        EXPECT_EQ(bar.gap, 7.0f);
        EXPECT_EQ(bar.padding.left, 10.0f);
        EXPECT_EQ(bar.padding.top, 8.0f);
        EXPECT_EQ(bar.background, p.surface_alt);
        EXPECT_EQ(bar.border.bottom, 1.0f);
        EXPECT_TRUE(style_settings_bar(p, false).hidden());
    }
}

// The Document Switcher's card, title, counter pill and hint, and the tab peek's box and texts.
TEST(MainWindowStyles, SwitcherAndPeekLooks) {
    for (const UiPalette& p : {light, dark}) {
        const Style card = style_document_switcher_card(p, 10, true);
        EXPECT_EQ(card.placement, StylePlacement::absolute);
        EXPECT_EQ(card.inset.left, percent(50));
        EXPECT_EQ(card.inset.top, percent(14));
        // Left at 50 % puts the card's left edge on the middle of the window; moving it back by
        // 240, half of its width of 480, centres it. A new width therefore needs a new offset.
        EXPECT_EQ(card.translate_x, -240.0f);
        EXPECT_EQ(card.width, px(480));
        // 10 documents are listed but only 8 count towards the height, so the card is 72 + 416 =
        // 488 high, the same as document_switcher_height gives for 20.
        EXPECT_EQ(card.height, px(72 + 52 * 8));
        EXPECT_EQ(card.gap, 5.0f);
        EXPECT_EQ(card.padding.left, 12.0f);
        EXPECT_EQ(card.padding.top, 12.0f);
        EXPECT_EQ(card.background, p.surface);
        EXPECT_EQ(card.border.left, 1.0f);
        EXPECT_EQ(card.radius, 5.0f);
        EXPECT_EQ(card.shadow_blur, 14.0f);
        EXPECT_FALSE(card.hidden());
        EXPECT_TRUE(style_document_switcher_card(p, 10, false).hidden());

        // Takes no palette, unlike the pill and the hint, so its look is the same in both rounds
        // of the loop.
        const Style title = style_switcher_title();
        EXPECT_EQ(title.font_size, 18.0f);
        EXPECT_EQ(title.bold, true);
        const Style pill = style_switcher_counter(p);
        EXPECT_EQ(pill.padding.left, 8.0f);
        EXPECT_EQ(pill.padding.top, 3.0f);
        EXPECT_EQ(pill.font_size, 11.0f);
        EXPECT_EQ(pill.radius, 9.0f);
        EXPECT_EQ(pill.background, p.field);
        const Style hint = style_switcher_hint(p);
        EXPECT_EQ(hint.font_size, 11.0f);
        // Muted texts are the text slot with less alpha rather than a grey of their own, so they
        // follow the theme. 72 % gives 255 * 0.72 = 183.6, so alpha 184.
        EXPECT_EQ(hint.text_colour, at_percent(p.text, 72));

        const Style peek = style_tab_peek(p);
        EXPECT_EQ(peek.padding.left, 3.0f);
        EXPECT_EQ(peek.gap, 5.0f);
        EXPECT_EQ(peek.background, p.field);
        EXPECT_EQ(peek.border.top, 1.0f);
        EXPECT_EQ(peek.shadow_blur, 10.0f);
    }
    // These two styles take no palette, so checking them once outside the loop is enough.
    const Style name = style_tab_peek_name();
    EXPECT_EQ(name.font_size, 11.0f);
    EXPECT_EQ(name.bold, true);
    EXPECT_EQ(name.ellipsis, true);
    const Style text = style_tab_peek_text();
    EXPECT_EQ(text.font_size, 10.0f);
    EXPECT_EQ(text.line_height, 1.35f);
}

// One set of preferences is changed step by step, so the order counts: the full height is read
// before the reduced bar is switched on, and the cases hidden by mode or by the last argument come
// before show_tab_bar goes off, which would hide the bar in each of them anyway.
TEST(TabBarStyles, ReducedBarAndWhenTheBarHides) {
    TabBarPreferences prefs;
    EXPECT_EQ(style_tab_bar(light, prefs, WindowMode::normal, false).height, px(37));
    EXPECT_FALSE(style_tab_bar(light, prefs, WindowMode::full_screen, false).hidden());
    prefs.reduced_tab_bar = true;
    EXPECT_EQ(style_tab_bar(light, prefs, WindowMode::normal, false).height, px(32));
    for (auto mode : {WindowMode::post_it, WindowMode::distraction_free}) {
        EXPECT_TRUE(style_tab_bar(light, prefs, mode, false).hidden());
    }
    // Normal mode with the bar switched on, so only the last argument can be what hides it here.
    EXPECT_TRUE(style_tab_bar(light, prefs, WindowMode::normal, true).hidden());
    prefs.show_tab_bar = false;
    EXPECT_TRUE(style_tab_bar(light, prefs, WindowMode::full_screen, false).hidden());
    prefs.show_tab_close_buttons = false;
    EXPECT_TRUE(style_tab_close_button(light, prefs).hidden());
    // Fresh preferences, because the close buttons were just switched off in prefs. The red is a
    // fixed colour and not a palette slot.
    EXPECT_EQ(style_tab_close_button(light, TabBarPreferences{}).state(StyleState::hover)->background, rgb(0xD34343));
    // The "×" stays readable on the plain tab fills of both themes.
    for (const UiPalette& palette : {light, dark}) {
        // The two fills are those of tabs without a colour of their own: hover for an inactive tab
        // and window_alt for the active one. 4.5 is the WCAG AA minimum for normal text, so a new
        // value for text, hover or window_alt has to keep to it.
        const Rgba cross = *style_tab_close_button(palette, TabBarPreferences{}).text_colour;
        for (const Rgba fill : {palette.hover, palette.window_alt}) EXPECT_GE(contrast_ratio(cross, fill), 4.5);
    }
}

// The larger of the two widths wins, up to 1100. 117.5 against 96 stays 117.5, with its fraction
// kept; 141 is larger and is taken; 1400 and 1500 both end at 1100, the second although its label
// width is just 104.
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
    // The third argument holds the tab's width, whether it is active, and an optional colour
    // index. With index 2 the fill comes from the tab colours rather than from window_alt, while
    // the accent edge still marks the tab as active.
    const Style coloured_active = style_tab(dark, Theme::dark, {150, Active::yes, std::uint8_t{2}});
    EXPECT_EQ(coloured_active.background, rgb(0x2A537E));
    // The active tab keeps its fill under the pointer; an inactive one changes, as checked below.
    EXPECT_EQ(coloured_active.state(StyleState::hover)->background, rgb(0x2A537E));
    EXPECT_EQ(coloured_active.border.top, 2.0f);
    EXPECT_EQ(coloured_active.border.bottom, 0.0f);
    EXPECT_EQ(coloured_active.border_colour, dark.accent);

    const Style plain_inactive = style_tab(light, Theme::light, {120, Active::no, std::nullopt});
    EXPECT_EQ(plain_inactive.background, light.hover);
    // The hover fill is a translucent accent, 28 % or alpha 71, while the resting fill is the
    // opaque hover slot. Despite its name, that slot is not what the pointer brings up here.
    EXPECT_EQ(plain_inactive.state(StyleState::hover)->background, at_percent(light.accent, 28));
    EXPECT_EQ(plain_inactive.width, px(120));
    EXPECT_EQ(style_tab(light, Theme::light, {120, Active::yes, std::nullopt}).background, light.window_alt);
}

// The border is 2 when the two pane arguments match, which marks the active pane, and 1 when they
// differ. In an unsplit window they match as well, yet no border is set: the arrangement is looked
// at first, as there is no second pane to tell apart.
TEST(TabBarStyles, SplitPanesAndTheirHeaders) {
    EXPECT_TRUE(style_pane_header(light, PaneArrangement::not_split).hidden());
    EXPECT_FALSE(style_pane_header(light, PaneArrangement::stacked).hidden());
    const SplitPane primary = SplitPane::primary, secondary = SplitPane::secondary;
    EXPECT_EQ(style_split_pane(PaneArrangement::side_by_side, secondary, secondary).border.left, 2.0f);
    EXPECT_EQ(style_split_pane(PaneArrangement::side_by_side, primary, secondary).border.left, 1.0f);
    EXPECT_FALSE(style_split_pane(PaneArrangement::not_split, primary, primary).border.left.has_value());
}

// The table rows hand their builders a palette only, but style_tab wants the theme too. The
// comparison is by value, so it also works on a copy of the palette; anything that differs from
// dark counts as light.
Theme theme_of(const UiPalette& palette) { return palette == dark ? Theme::dark : Theme::light; }

// The main window's own looks and those of the tab bar, its tabs and the split panes, row by row
// in both themes (the tab colours' fills are checked with the fragments). The recovery bar is one
// row from the start, as the bar's own layout asks.
TEST(ViewStyleTables, MainWindowTabBarAndPanes) {
    // The look of the buttons nested inside the panel body. State looks follow the semicolons, and
    // "focus: hover:" is a hover look inside the focus look, so a focused button still reacts to
    // the pointer.
    constexpr std::string_view interactive =
        "background surface, text colour text, border colour text at 24 %; hover: background accent at 34 %; "
        "active: background accent at 68 %, text colour on_accent; focus: hover: background accent at 34 %";
    // Shared by the shown and the hidden rows: hiding may add "display none" at the end and must
    // change nothing else.
    const std::string status_bar =
        "full width, gap 0, items centre, padding x 4, padding y 4, background surface, border top 1, border colour "
        "text at 18 %, font size 11";
    // The {} is filled with 37 or 32 in the rows below. The text is a std::string and not a
    // constant, so it has to go through fmt::runtime; fmt otherwise checks format strings at
    // compile time.
    const std::string tab_bar =
        "height {}, shrink 0, items centre, gap 2, padding x 4, border left 1, border colour text at 16 %, "
        "background sunken";
    // The rows for tabs append to this. In the notation a later entry overrides an earlier one:
    // the active tab adds "border top 2", "border colour accent" and "border bottom 0" after the
    // border of 1 in text at 16 %, and ends up with the later values.
    const std::string tab = "width 150, items centre, full height, radius 3, border 1, border colour text at 16 %, ";
    const std::string close = "width 24, height 23, padding 2, border 0, radius 3, background transparent";
    using enum WindowMode;
    using P = PaneArrangement;
    const SplitPane primary = SplitPane::primary, secondary = SplitPane::secondary;
    // Each row holds a label, a builder that gets the palette, and the expected look in the
    // notation. The notation names slots such as "accent" instead of colours, so one text serves
    // both themes, and a change of palette leaves the rows alone.
    testing::expect_style_rows({
        {"style_themed_window_fill", [](const UiPalette& p) { return style_window_fill(p); },
         "full size, text colour text, background window"},
        {"style_panel_body", [](const UiPalette& p) { return style_panel_body(p); },
         "full size, gap 8, padding 12, background window, text colour text; buttons: {" + std::string(interactive) +
             "}"},
        {"style_themed_full_width_gap_centered_pad_x_4_pad_y_bg",
         [](const UiPalette& p) { return style_status_bar(p, true, normal); }, status_bar},
        {"style_themed_full_width_gap_centered_pad_x_4_pad_y_bg (full screen)",
         [](const UiPalette& p) { return style_status_bar(p, true, full_screen); }, status_bar},
        {"style_themed_full_width_gap_centered_pad_x_4_pad_y_bg (off)",
         [](const UiPalette& p) { return style_status_bar(p, false, normal); }, status_bar + ", display none"},
        {"style_themed_full_width_gap_centered_pad_x_4_pad_y_bg (Post-It)",
         [](const UiPalette& p) { return style_status_bar(p, true, post_it); }, status_bar + ", display none"},
        {"style_display_flex_min_width_90_pad_x_8_ellipsis_themed",
         [](const UiPalette& p) { return style_status_path_cell(p); },
         "display flex, min width 90, padding x 8, ellipsis, text colour text at 78 %"},
        {"style_pad_x_9_themed_border_color", [](const UiPalette& p) { return style_status_cell(p); },
         "padding x 9, border left 1, border colour text at 16 %"},
        {"style_full_width_centered_gap_10_pad_x_12_pad_y_8_themed",
         [](const UiPalette& p) { return style_recovery_bar(p, true); },
         "full width, row, items centre, justify start, gap 10, padding x 12, padding y 8, background highlight, "
         "border bottom 1"},
        {"style_full_width_centered_gap_10_pad_x_12_pad_y_8_themed (none pending)",
         [](const UiPalette& p) { return style_recovery_bar(p, false); },
         "full width, row, items centre, justify start, gap 10, padding x 12, padding y 8, background highlight, "
         "border bottom 1, display none"},
        {"style_document_switcher_card", [](const UiPalette& p) { return style_document_switcher_card(p, 3, true); },
         "absolute, inset left 50 %, inset top 14 %, translate x -240, width 480, height 228, column, gap 5, "
         "padding 12, background surface, border 1, radius 5, shadow blur 14"},
        {"style_document_switcher_card (closed, 20 listed)",
         [](const UiPalette& p) { return style_document_switcher_card(p, 20, false); },
         "absolute, inset left 50 %, inset top 14 %, translate x -240, width 480, height 488, column, gap 5, "
         "padding 12, background surface, border 1, radius 5, shadow blur 14, display none"},
        {"style_switcher_badge", [](const UiPalette& p) { return style_switcher_badge(p); },
         "min width 28, padding x 6, padding y 2, justify centre, font size 10, radius 8, background field, text "
         "colour text at 78 %"},
        {"style_switcher_row", [](const UiPalette& p) { return style_switcher_row(p, false); },
         "full width, justify start, padding x 10, padding y 7, border 0, radius 2; hover: background accent at 34 %"},
        {"style_switcher_row (selected)", [](const UiPalette& p) { return style_switcher_row(p, true); },
         "full width, justify start, padding x 10, padding y 7, border 0, radius 2, background accent, border left 3, "
         "border colour text at 72 %; hover: background accent at 34 %"},
        // Its 218 x 235 box and its place over the window come from tab_peek_position; the box holds
        // the name over the text (column, gap 5).
        {"style_popup_218x235", [](const UiPalette& p) { return style_tab_peek(p); },
         "column, gap 5, padding 3, background field, border 1, shadow blur 10"},
        {"style_full_width_font_11_bold_ellipsis", [](const UiPalette&) { return style_tab_peek_name(); },
         "full width, font size 11, bold, ellipsis"},
        {"style_full_width_font_10_line_height_1p35", [](const UiPalette&) { return style_tab_peek_text(); },
         "full width, font size 10, line height 1.35"},
        {"style_themed_pad_x_8_pad_y_3_font_11_radius_9_bg",
         [](const UiPalette& p) { return style_switcher_counter(p); },
         "padding x 8, padding y 3, font size 11, radius 9, background field"},
        {"style_themed_font_11_text_color", [](const UiPalette& p) { return style_switcher_hint(p); },
         "font size 11, text colour text at 72 %"},
        {"style_font_18_bold", [](const UiPalette&) { return style_switcher_title(); }, "font size 18, bold"},

        {"style_themed_height_37_centered_gap_2_pad_x_4_border_color",
         [](const UiPalette& p) { return style_tab_bar(p, {}, normal, false); },
         fmt::format(fmt::runtime(tab_bar), 37)},
        {"style_themed_height_37_centered_gap_2_pad_x_4_border_color (reduced)",
         [](const UiPalette& p) { return style_tab_bar(p, {.reduced_tab_bar = true}, normal, false); },
         fmt::format(fmt::runtime(tab_bar), 32)},
        {"style_themed_height_37_centered_gap_2_pad_x_4_border_color (distraction-free)",
         [](const UiPalette& p) { return style_tab_bar(p, {}, distraction_free, false); },
         fmt::format(fmt::runtime(tab_bar), 37) + ", display none"},
        {"style_tab_close_button", [](const UiPalette& p) { return style_tab_close_button(p, {}); },
         close + ", text colour text; hover: background #D34343"},
        {"style_tab_close_button (hidden)",
         [](const UiPalette& p) { return style_tab_close_button(p, {.show_tab_close_buttons = false}); },
         close + ", text colour text, display none; hover: background #D34343"},
        {"style_tab (active)",
         [](const UiPalette& p) {
             // The empty braces leave the tab without a colour index, so its fill comes from the
             // palette. The width of 150 has to match the one in the shared text above.
             return style_tab(p, theme_of(p), {150, Active::yes, {}});
         },
         tab + "background window_alt, border top 2, border colour accent, border bottom 0, shrink 0; hover: "
               "background window_alt"},
        {"style_tab",
         [](const UiPalette& p) {
             // Differs from the row before in Active alone, so the accent edge and the steady
             // hover fill belong to the active tab.
             return style_tab(p, theme_of(p), {150, Active::no, {}});
         },
         tab + "background hover, shrink 0; hover: background accent at 28 %"},
        {"style_full_size_centered_justify_center", [](const UiPalette&) { return style_pane_placeholder(); },
         "full size, items centre, justify centre"},
        {"style_themed_full_width_height_32_centered_bg",
         [](const UiPalette& p) { return style_pane_header(p, P::side_by_side); },
         "full width, height 32, items centre, background surface_alt, border bottom 1"},
        {"style_themed_full_width_height_32_centered_bg (not split)",
         [](const UiPalette& p) { return style_pane_header(p, P::not_split); },
         "full width, height 32, items centre, background surface_alt, border bottom 1, display none"},
        {"style_split_pane (active)",
         [=](const UiPalette&) { return style_split_pane(P::stacked, secondary, secondary); },
         "full size, min width 0, min height 0, border 2"},
        {"style_split_pane (other)", [=](const UiPalette&) { return style_split_pane(P::stacked, primary, secondary); },
         "full size, min width 0, min height 0, border 1"},
        {"style_split_pane (not split)",
         [=](const UiPalette&) { return style_split_pane(P::not_split, primary, primary); },
         "full size, min width 0, min height 0"},
    });
}

// The Shortcut Mapper's note boxes: accent while the assignment line reports a conflict, and
// while the mapper has a message; neutral for the other lines, an empty one included.
TEST(ViewStyleTables, ShortcutMapperNoteBoxes) {
    // The {} takes the minimum height, 58 for the assignment box and 44 for the message box. Only
    // this part is formatted; the colours are appended afterwards.
    const std::string common = "full width, min height {}, padding 9, font size 10, border 1, radius 4, ";
    // The look of a box with nothing to report. Both boxes share it, so they may differ in height
    // alone while idle.
    const std::string neutral = "background surface_alt, border colour text at 14 %";
    // The assignment box gets no flag: it judges by the text of its line. The message box is told
    // through its second argument and uses a weaker tint, 20 % accent against 26 %, with a border
    // at 58 % against 78 %.
    testing::expect_style_rows({
        {"assignment box, conflict",
         [](const UiPalette& p) { return style_shortcut_assignment_box(p, "Conflicts with: Save"); },
         fmt::format(fmt::runtime(common), 58) + "background accent at 26 %, border colour accent at 78 %"},
        {"assignment box, no conflict",
         [](const UiPalette& p) {
             // This line contains the word "conflicts" too and must stay neutral, so the style
             // cannot simply search for that word regardless of case. A changed wording of the
             // conflict line has to be matched in the style.
             return style_shortcut_assignment_box(p, "No shortcut conflicts for this item.  Current binding: Ctrl+S");
         },
         fmt::format(fmt::runtime(common), 58) + neutral},
        {"assignment box, unassigned",
         [](const UiPalette& p) { return style_shortcut_assignment_box(p, "This command is currently unassigned."); },
         fmt::format(fmt::runtime(common), 58) + neutral},
        {"assignment box, empty", [](const UiPalette& p) { return style_shortcut_assignment_box(p, ""); },
         fmt::format(fmt::runtime(common), 58) + neutral},
        {"message box, message", [](const UiPalette& p) { return style_shortcut_message_box(p, true); },
         fmt::format(fmt::runtime(common), 44) + "background accent at 20 %, border colour accent at 58 %"},
        {"message box, none", [](const UiPalette& p) { return style_shortcut_message_box(p, false); },
         fmt::format(fmt::runtime(common), 44) + neutral},
    });
}

// A lit toggle has an accent fill at 72 %, and one that is off has none. The disabled look must
// take that fill away again, so that a button that is both on and disabled does not look usable.
TEST(ToolbarStyles, TogglesLightUpButNeverWhileDisabled) {
    const Style lit = style_toolbar_button(light, Active::yes);
    EXPECT_EQ(lit.background, at_percent(light.accent, 72));
    EXPECT_EQ(style_toolbar_button(light, Active::no).background, transparent);
    const Style* disabled = lit.state(StyleState::disabled);
    // Stops the test here if there is no disabled look, since the lines below read through the
    // pointer.
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->opacity, 0.34f);
    EXPECT_EQ(disabled->background, transparent);
    // The disabled look carries its own hover and active looks, both without a fill. They stand
    // against the button's normal ones, such as the pressed fill of 78 % accent checked below.
    EXPECT_EQ(disabled->state(StyleState::hover)->background, transparent);
    EXPECT_EQ(disabled->state(StyleState::active)->background, transparent);
    // Pressing a lit button deepens its fill from 72 % to 78 %, alpha 184 to 199, so the press
    // still shows on a toggle that is already on.
    EXPECT_EQ(lit.state(StyleState::active)->background, at_percent(light.accent, 78));
    EXPECT_TRUE(style_toolbar(light, false).hidden());
    EXPECT_FALSE(style_toolbar(light, true).hidden());

    const Style title = style_menu_title_button(dark);
    // The menus take their fills and divider from derive_translucent_colors, so a new strength
    // there reaches them without a change here. For the light theme the palette tests fix the
    // alphas: 82 for hover, 158 for pressed and 46 for the divider.
    EXPECT_EQ(title.state(StyleState::hover)->background, derive_translucent_colors(dark).hover_fill);
    EXPECT_EQ(title.state(StyleState::active)->background, derive_translucent_colors(dark).pressed_fill);
    EXPECT_EQ(style_menu_bar(dark).border_colour, derive_translucent_colors(dark).divider);
}

TEST(EditorStyles, ThemeIndicatorWrapAndMarkers) {
    EditorLookPreferences prefs;
    prefs.theme = Theme::dark;
    // The indicator is either a frame or a background, never both: with the frame chosen, the
    // line's background and the gutter's must both be unset, not merely transparent.
    prefs.current_line_indicator = CurrentLineIndicator::frame;
    auto style = document_editor_style(prefs, LargeDocument::no, false, EolMarker::crlf);
    EXPECT_EQ(style.background, rgb(0x282C34));
    EXPECT_EQ(style.text, rgb(0xABB2BF));
    EXPECT_EQ(style.current_line_frame, rgb(0x89A6D3));
    EXPECT_FALSE(style.current_line_background.has_value());
    EXPECT_FALSE(style.gutter_current_line_background.has_value());
    EXPECT_EQ(style.eol_marker, EolMarker::crlf);

    // The same preferences go on with the other theme and indicator. Line numbers are switched off
    // while their fixed width is on, to show that the width of 4 columns is worked out
    // independently of whether the numbers are visible.
    prefs.theme = Theme::light;
    prefs.current_line_indicator = CurrentLineIndicator::background;
    prefs.display.word_wrap = true;
    prefs.display.show_whitespace = true;
    prefs.display.show_line_numbers = false;
    prefs.fixed_line_number_width = true;
    // Wrapping is dropped only when the document is large and the third argument is true. The two
    // calls further down turn off one condition each, and wrapping stays on in both.
    style = document_editor_style(prefs, LargeDocument::yes, true, std::nullopt);
    // Only wrapping gives way for a large document; the other switches show as set.
    EditorDisplay shown = prefs.display;
    // The expected display is a copy of the preferences with this one field changed, and the
    // comparison covers the whole struct, so a second switch altered on the way would fail too.
    shown.word_wrap = false;
    EXPECT_EQ(style.display, shown);
    EXPECT_EQ(style.fixed_line_number_columns, 4);
    // No marker was passed, and the style falls back to LF; a marker that is given, like CRLF
    // above, is kept.
    EXPECT_EQ(style.eol_marker, EolMarker::lf);
    EXPECT_EQ(style.current_line_background, rgb(0xE8EFFA));
    EXPECT_EQ(style.gutter_current_line_background, rgb(0xDCE5F2));
    EXPECT_TRUE(document_editor_style(prefs, LargeDocument::no, true, std::nullopt).display.word_wrap);
    EXPECT_TRUE(document_editor_style(prefs, LargeDocument::yes, false, std::nullopt).display.word_wrap);

    // Selected text stays readable (WCAG AA) in both themes and with every line indicator.
    for (const Theme theme : {Theme::light, Theme::dark}) {
        prefs.theme = theme;
        const auto look = document_editor_style(prefs, LargeDocument::no, false, EolMarker::lf);
        // The ratio ignores the order of its two colours. The number in the message is the theme,
        // as the loop would otherwise not show which one failed.
        EXPECT_GE(contrast_ratio(look.selection_text, look.selection), 4.5) << static_cast<int>(theme);
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// The palettes are built inside the loop from the theme, and expected colours are again slots or
// slots at a percentage, so the same checks hold for light and dark.
TEST(WindowsDialogStyles, PanelsButtonCaptionStripAndRowsInBothThemes) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette p = make_ui_palette(theme);
        const Style table = style_windows_table_panel(p);
        EXPECT_EQ(table.width, px(840));
        EXPECT_EQ(table.background, p.window);
        EXPECT_EQ(table.border.left, 1.0f);
        // The lines get fainter from part to part: text at 18 % round the table, 16 % round the
        // button column and 14 % above the selection strip, which are alphas 46, 41 and 36.
        EXPECT_EQ(table.border_colour, at_percent(p.text, 18));
        EXPECT_EQ(table.radius, 4.0f);
        const Style buttons = style_windows_button_column(p);
        EXPECT_EQ(buttons.width, px(144));
        EXPECT_EQ(buttons.gap, 8.0f);
        EXPECT_EQ(buttons.padding.left, 10.0f);
        EXPECT_EQ(buttons.padding.top, 10.0f);
        EXPECT_EQ(buttons.background, p.surface);
        EXPECT_EQ(buttons.border_colour, at_percent(p.text, 16));
        EXPECT_EQ(buttons.radius, 4.0f);
        const Style accent = style_accent_button_full_width(p);
        EXPECT_EQ(accent.background, p.accent);
        EXPECT_EQ(accent.text_colour, p.on_accent);
        // The border repeats the fill, so the button reads as one solid area with no visible edge.
        // Its label uses on_accent, which is white in both themes.
        EXPECT_EQ(accent.border_colour, p.accent);
        const Style caption = style_caption_11_muted(p);
        EXPECT_EQ(caption.font_size, 11.0f);
        // 70 % of 255 is 178.5, a tie that at_percent rounds up to 179.
        EXPECT_EQ(caption.text_colour, at_percent(p.text, 70));
        const Style strip = style_windows_selection_strip(p);
        EXPECT_EQ(strip.gap, 10.0f);
        EXPECT_EQ(strip.padding.left, 10.0f);
        EXPECT_EQ(strip.padding.top, 7.0f);
        EXPECT_EQ(strip.border.top, 1.0f);
        EXPECT_EQ(strip.border_colour, at_percent(p.text, 14));
        // The first flag brings the marker values, true and 3, and a fill of 34 % accent; the
        // second only strengthens the fill. Together they give 48 %, the second alone gives 20 %
        // with no marker, and with neither the look equals a default-built one.
        EXPECT_EQ(windows_dialog_row_look(p, true, false), (WindowsRowLook{at_percent(p.accent, 34), true, 3}));
        EXPECT_EQ(windows_dialog_row_look(p, true, true), (WindowsRowLook{at_percent(p.accent, 48), true, 3}));
        EXPECT_EQ(windows_dialog_row_look(p, false, true), (WindowsRowLook{at_percent(p.accent, 20), false, 0}));
        EXPECT_EQ(windows_dialog_row_look(p, false, false), WindowsRowLook{});
    }
}

}  // namespace
}  // namespace quillmark
