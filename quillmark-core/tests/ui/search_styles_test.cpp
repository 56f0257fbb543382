// The looks of the Find dialog and the incremental search bar, row by row, in both themes and on
// every page of the dialog.
#include "quillmark/ui/search_styles.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace quillmark {
namespace {

// What one style row sets; an empty field is not set by the row.
struct Look {
    // Optionals keep zero apart from absent: .border = 0 is compared with the style, while a
    // border left out is not compared at all. The same goes for .min_width = 0.
    std::optional<Length> width, height;
    std::optional<float> min_width, min_height, gap, grow;
    // One number stands for several sides: padding_x for left and right, padding_y for top and
    // bottom, and border for left and top.
    std::optional<float> padding_x, padding_y, border, radius, font_size;
    std::optional<Direction> direction;
    std::optional<ItemsAlign> items;
    std::optional<Rgba> background, text, border_colour;
    std::optional<bool> bold, ellipsis;
};

// Compares a style with a look field by field. The where text names the row, page and theme,
// because the same look is checked many times in one test and a bare value would not tell which
// run failed.
void expect_look(const Style& s, const Look& l, const std::string& where) {
    // Generic, since the fields are lengths, numbers, colours, enums and flags; each call passes
    // the style's value and the optional expectation.
    const auto check = [&](const auto& got, const auto& expected, const char* field) {
        if (expected) EXPECT_EQ(got, expected) << where << ' ' << field;
    };
    check(s.width, l.width, "width");
    check(s.height, l.height, "height");
    check(s.min_width, l.min_width, "min width");
    check(s.min_height, l.min_height, "min height");
    check(s.gap, l.gap, "gap");
    check(s.grow, l.grow, "grow");
    check(s.padding.left, l.padding_x, "padding left");
    check(s.padding.right, l.padding_x, "padding right");
    check(s.padding.top, l.padding_y, "padding top");
    check(s.padding.bottom, l.padding_y, "padding bottom");
    // Right and bottom are left out on purpose of the shared number: some styles give those sides
    // another width, such as the current tab's bottom border of 2 or the open right side of the
    // 332 wide field. Those are checked one by one after the rows.
    check(s.border.left, l.border, "border");
    check(s.border.top, l.border, "border");
    check(s.radius, l.radius, "radius");
    check(s.font_size, l.font_size, "font size");
    check(s.direction, l.direction, "direction");
    check(s.items, l.items, "items");
    check(s.background, l.background, "background");
    check(s.text_colour, l.text, "text");
    check(s.border_colour, l.border_colour, "border colour");
    check(s.bold, l.bold, "bold");
    check(s.ellipsis, l.ellipsis, "ellipsis");
}

// Index is the dialog page, 0 to 4, and true means the style is visible there.
constexpr std::array<bool, 5> every_page{true, true, true, true, true};
// Visibility on a single page: only(2) gives false, false, true, false, false. The page indexes
// the array directly, so it must lie between 0 and 4.
constexpr std::array<bool, 5> only(int page) {
    // The empty braces set all five entries to false before one is switched on.
    std::array<bool, 5> shown{};
    shown[static_cast<std::size_t>(page)] = true;
    return shown;
}

// Runs a table of rows for each theme, calling a row's maker once per page and checking both look
// and visibility. Rules that a row can't express, such as hover states, single borders and the
// popup's limits, follow as separate checks inside the same theme loop.
TEST(SearchStyles, EveryFindDialogAndSearchBarStyleInBothThemesOnEveryPage) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        // The expected colours come from this palette, so the whole table has to be rebuilt for
        // each theme.
        const UiPalette p = make_ui_palette(theme);
        const Length full = percent(100);
        struct Row {
            const char* name;
            // Styles that depend on the page are given here as plain functions; the others go
            // through fixed, so the loop below can call both kinds alike.
            std::function<Style(std::uint8_t page)> make;
            Look look;
            // A row that names no pages is expected to be visible on all five.
            std::array<bool, 5> shown = every_page;
        };
        // Wraps a finished style as a maker that ignores its page. The style is captured by value,
        // so the maker owns its copy after the temporary it was built from is gone.
        const auto fixed = [](Style style) { return [style](std::uint8_t) { return style; }; };
        const Look field_360{
            .width = px(360), .padding_x = 8, .padding_y = 5, .border = 1, .radius = 4, .background = p.field};
        // Copied from the 360 look so that the two fields can differ in width alone.
        Look field_520 = field_360;
        field_520.width = px(520);
        // Shared by the five column styles that each appear on one page. Their suffixes don't
        // follow the page numbers: the unnumbered one belongs to page 3, v2 to page 4, v3 to page
        // 0, v4 to page 1 and v5 to page 2.
        const Look gap_7{.width = full, .gap = 7, .direction = Direction::column};
        // Used by two rows with different pages: the first is visible on page 2 alone, its v2 on
        // pages 2 and 3.
        const Look centred_8{.width = full, .gap = 8, .items = ItemsAlign::centre};
        const Look centred_6{.width = full, .gap = 6, .items = ItemsAlign::centre};
        // Where one function has two faces, such as current and other or match and no match, each
        // has a row of its own. The popup row has three entries, hence its height of 3 * 27 + 2 =
        // 83. Rows with an empty look, such as style_shown_on_mark, test visibility alone.
        const Row rows[] = {
            {"style_accent_bar_32 primary",
             fixed(style_accent_bar_32(p, true)),
             {.width = full,
              .min_height = 32,
              .padding_x = 9,
              .background = p.accent,
              .text = p.on_accent,
              .border_colour = p.accent}},
            {"style_field_360", fixed(style_field_360(p)), field_360},
            {"style_field_520", fixed(style_field_520(p)), field_520},
            {"style_width_332_height_64_border_radius_4_border_right",
             fixed(style_width_332_height_64_border_radius_4_border_right(p)),
             {.width = px(332), .height = px(64), .border = 1, .radius = 4, .background = p.field}},
            {"style_grow_min_height_8", fixed(style_grow_min_height_8()), {.min_height = 8, .grow = 1}},
            {"style_width_82", fixed(style_width_82()), {.width = px(82)}},
            {"style_full_width_min_height_30_font_10_pad_x_2",
             fixed(style_full_width_min_height_30_font_10_pad_x_2()),
             {.width = full, .min_height = 30, .padding_x = 2, .font_size = 10}},
            {"style_min_width_72_hidden",
             style_min_width_72_hidden,
             {.min_width = 72},
             {true, true, false, false, true}},
            {"style_full_width_font_10", fixed(style_full_width_font_10()), {.width = full, .font_size = 10}},
            {"style_full_width_font_9p5_ellipsis",
             fixed(style_full_width_font_9p5_ellipsis()),
             {.width = full, .font_size = 9.5f, .ellipsis = true}},
            {"style_full_width_centered_gap_4",
             fixed(style_full_width_centered_gap_4()),
             {.width = full, .gap = 4, .items = ItemsAlign::centre}},
            {"style_full_width_gap_7_hidden", style_full_width_gap_7_hidden, gap_7, only(3)},
            {"style_full_width_gap_7_hidden_v2", style_full_width_gap_7_hidden_v2, gap_7, only(4)},
            {"style_full_width_gap_7_hidden_v3", style_full_width_gap_7_hidden_v3, gap_7, only(0)},
            {"style_full_width_gap_7_hidden_v4", style_full_width_gap_7_hidden_v4, gap_7, only(1)},
            {"style_full_width_gap_7_hidden_v5", style_full_width_gap_7_hidden_v5, gap_7, only(2)},
            {"style_themed_width_214_height_gap_9_pad_10_bg_border",
             fixed(style_themed_width_214_height_gap_9_pad_10_bg_border(p)),
             {.width = px(214),
              .height = full,
              .gap = 9,
              .padding_x = 10,
              .padding_y = 10,
              .border = 1,
              .radius = 5,
              .background = p.surface,
              .border_colour = at_percent(p.text, 16)}},
            {"style_grow_min_width_0_height_gap_9",
             fixed(style_grow_min_width_0_height_gap_9()),
             {.height = full, .min_width = 0, .gap = 9, .grow = 1}},
            {"style_full_width_grow_min_height_0_gap_9",
             fixed(style_full_width_grow_min_height_0_gap_9()),
             {.width = full, .min_height = 0, .gap = 9, .grow = 1}},
            {"style_themed_full_size_gap_9_pad_12_bg_text_color_border",
             fixed(style_themed_full_size_gap_9_pad_12_bg_text_color_border(p)),
             {.width = full,
              .height = full,
              .gap = 9,
              .padding_x = 12,
              .padding_y = 12,
              .border = 1,
              .radius = 2,
              .background = p.window,
              .text = p.text,
              .border_colour = at_percent(p.text, 18)}},
            {"style_themed_bg_border_color",
             fixed(style_themed_bg_border_color(p)),
             {.width = full,
              .gap = 8,
              .padding_x = 10,
              .padding_y = 10,
              .border = 1,
              .radius = 5,
              .background = p.surface,
              .border_colour = at_percent(p.text, 16)}},
            {"style_full_width_items_start_gap_8",
             fixed(style_full_width_items_start_gap_8()),
             {.width = full, .gap = 8, .items = ItemsAlign::start}},
            {"style_full_width_items_start_gap_8_hidden",
             style_full_width_items_start_gap_8_hidden,
             {.width = full, .gap = 8, .items = ItemsAlign::start},
             {false, true, true, true, false}},
            {"style_full_width_gap_3", fixed(style_full_width_gap_3()), {.width = full, .gap = 3}},
            {"style_full_width_centered_gap_8_hidden", style_full_width_centered_gap_8_hidden, centred_8, only(2)},
            {"style_full_width_centered_gap_8_hidden_v2",
             style_full_width_centered_gap_8_hidden_v2,
             centred_8,
             {false, false, true, true, false}},
            {"style_full_width_centered_gap_6_hidden", style_full_width_centered_gap_6_hidden, centred_6, only(2)},
            {"style_full_width_centered_gap_6_hidden_v2", style_full_width_centered_gap_6_hidden_v2, centred_6,
             only(3)},
            {"style_width_360_height_86", fixed(style_width_360_height_86()), {.width = px(360), .height = px(86)}},
            {"style_history_entry_27 current",
             fixed(style_history_entry_27(p, true)),
             {.width = full,
              .height = px(27),
              .padding_x = 8,
              .border = 0,
              .radius = 0,
              .background = p.accent,
              .text = p.on_accent}},
            {"style_history_entry_27 other",
             fixed(style_history_entry_27(p, false)),
             {.width = full,
              .height = px(27),
              .padding_x = 8,
              .border = 0,
              .radius = 0,
              .background = p.field,
              .text = p.text}},
            {"style_page_tab_32 current",
             fixed(style_page_tab_32(p, true)),
             {.height = px(32),
              .padding_x = 13,
              .padding_y = 5,
              .radius = 3,
              .background = at_percent(p.accent, 28),
              .border_colour = p.accent,
              .bold = true}},
            {"style_page_tab_32 other",
             fixed(style_page_tab_32(p, false)),
             {.height = px(32),
              .padding_x = 13,
              .padding_y = 5,
              .border = 0,
              .radius = 3,
              .background = transparent,
              .border_colour = transparent}},
            {"style_hidden_in_file_pages", style_hidden_in_file_pages, {}, {true, true, false, false, true}},
            {"style_shown_on_find_replace", style_shown_on_find_replace, {}, {true, true, false, false, false}},
            {"style_shown_on_mark", style_shown_on_mark, {}, only(4)},
            {"style_shown_on_find_in_files", style_shown_on_find_in_files, {}, only(2)},
            {"style_dropdown_button_28x64",
             fixed(style_dropdown_button_28x64(p)),
             {.width = px(28),
              .height = px(64),
              .padding_x = 0,
              .padding_y = 0,
              .border = 1,
              .radius = 4,
              .background = p.field}},
            {"style_button_outline_9",
             fixed(style_button_outline_9()),
             {.padding_x = 9, .padding_y = 6, .border = 1, .radius = 4}},
            {"style_history_popup_360",
             fixed(style_history_popup_360(p, 3, true)),
             {.width = px(360), .height = px(83), .border = 1, .background = p.field}},
            {"style_width_145_height_22", fixed(style_width_145_height_22()), {.width = px(145), .height = px(22)}},
            {"style_themed_width_320_height_28_pad_x_8_border_radius_4",
             fixed(style_themed_width_320_height_28_pad_x_8_border_radius_4(p, false)),
             {.width = px(320),
              .height = px(28),
              .padding_x = 8,
              .border = 1,
              .radius = 4,
              .background = p.field,
              .border_colour = at_percent(p.text, 28)}},
            {"style_themed_width_320_height_28_pad_x_8_border_radius_4 no match",
             fixed(style_themed_width_320_height_28_pad_x_8_border_radius_4(p, true)),
             {.background = p.highlight}},
            {"style_width_72", fixed(style_width_72()), {.width = px(72)}},
            {"style_min_width_110_grow_ellipsis",
             fixed(style_min_width_110_grow_ellipsis()),
             {.min_width = 110, .grow = 1, .ellipsis = true}},
            {"style_search_bar_strip_38",
             fixed(style_search_bar_strip_38(p, true)),
             {.width = full,
              .height = px(38),
              .gap = 8,
              .padding_x = 8,
              .items = ItemsAlign::centre,
              .background = p.surface,
              .border_colour = at_percent(p.text, 18)}},
            {"style_width_30_height_28",
             fixed(style_width_30_height_28()),
             {.width = px(30), .height = px(28), .padding_x = 0, .padding_y = 0}},
        };
        for (const Row& row : rows) {
            // Fixed styles go through the five pages too, which confirms that they are visible on
            // each.
            for (std::uint8_t page = 0; page < 5; ++page) {
                // std::to_string turns the page into digits; streaming a std::uint8_t directly
                // would print it as a character.
                const std::string where = std::string(row.name) + " page " + std::to_string(page) + " theme " +
                                          std::to_string(static_cast<int>(theme));
                const Style style = row.make(page);
                // The look is checked on hidden pages as well, so hiding a style must not change
                // its sizes or colours.
                expect_look(style, row.look, where);
                // With only(3), for example, the style must be hidden on pages 0, 1, 2 and 4 and
                // visible on page 3.
                EXPECT_EQ(style.hidden(), !row.shown[page]) << where;
            }
        }

        // States and the rules the rows above cannot show.
        EXPECT_EQ(style_accent_bar_32(p, false).background, std::nullopt);
        const Style tab = style_page_tab_32(p, true);
        // The current tab is underlined by a bottom border of 2, wider than a row's single border
        // number could tell, so its row leaves the border out.
        EXPECT_EQ(tab.border.bottom, 2.0f);
        // Hover deepens the current tab's tint from 28 % to 42 %.
        EXPECT_EQ(tab.state(StyleState::hover)->background, at_percent(p.accent, 42));
        // A zero outline means that keyboard focus draws no ring around the tab.
        EXPECT_EQ(tab.state(StyleState::focus_visible)->outline, 0.0f);
        // A tab that isn't current is transparent at rest, and its hover tint of 22 % stays weaker
        // than the 28 % of the current tab at rest.
        EXPECT_EQ(style_page_tab_32(p, false).state(StyleState::hover)->background, at_percent(p.accent, 22));
        const Style entry = style_history_entry_27(p, false);
        // Under the pointer an ordinary entry takes the same accent and on_accent pair that the
        // current entry has at rest. Both must change together, or the text would keep the colour
        // meant for the plain field background.
        EXPECT_EQ(entry.state(StyleState::hover)->background, p.accent);
        EXPECT_EQ(entry.state(StyleState::hover)->text_colour, p.on_accent);
        // The field has no right border. Its width of 332 and the 28 of
        // style_dropdown_button_28x64 add up to 360, the width of the history popup, and both are
        // 64 high.
        EXPECT_EQ(style_width_332_height_64_border_radius_4_border_right(p).border.right, 0.0f);
        // The history list: 27 per entry, at most eight, plus 2; hidden while closed or empty.
        EXPECT_EQ(style_history_popup_360(p, 12, true).height, px(8 * 27 + 2));
        // The top inset is a fixed 86, checked here with a list long enough to reach the height
        // limit of 8 * 27 + 2 = 218.
        EXPECT_EQ(style_history_popup_360(p, 12, true).inset.top, px(86));
        // The popup needs a stacking order above its neighbours because it is placed by an inset
        // and can overlap them.
        EXPECT_EQ(style_history_popup_360(p, 12, true).z_index, 100);
        // The count is tested apart from the open flag: with no entries the popup stays hidden
        // even when it is open.
        EXPECT_TRUE(style_history_popup_360(p, 0, true).hidden());
        // Entries alone don't show it either; the open flag must be set.
        EXPECT_TRUE(style_history_popup_360(p, 3, false).hidden());
        // One entry is the smallest count that shows an open popup.
        EXPECT_FALSE(style_history_popup_360(p, 1, true).hidden());
        // The flag decides whether the strip is shown; the row above passes true, so the hidden
        // case is checked here.
        EXPECT_TRUE(style_search_bar_strip_38(p, false).hidden());
        // The strip's line is its top border, checked alone because a border in the row would
        // demand the same width on the left.
        EXPECT_EQ(style_search_bar_strip_38(p, true).border.top, 1.0f);
        // The dialog's buttons: surface with a border in text at 24 %, accent tints on hover and press.
        const Style root = style_themed_full_size_gap_9_pad_12_bg_text_color_border(p);
        // The dialog's root style carries a nested style for the buttons class, so the button look
        // is read from the root and not from a button's own style.
        const Style* buttons = root.class_style(StyleClass::buttons);
        // Stops the test here if the nested style is absent, since the checks below dereference
        // the pointer.
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->background, p.surface);
        EXPECT_EQ(buttons->border_colour, at_percent(p.text, 24));
        EXPECT_EQ(buttons->state(StyleState::hover)->background, at_percent(p.accent, 34));
        // Pressing doubles the hover tint, 34 % to 68 %, and the text changes to on_accent along
        // with it.
        EXPECT_EQ(buttons->state(StyleState::active)->background, at_percent(p.accent, 68));
        EXPECT_EQ(buttons->state(StyleState::active)->text_colour, p.on_accent);
    }
}

}  // namespace
}  // namespace quillmark
