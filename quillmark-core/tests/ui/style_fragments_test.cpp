/*
 * Checks how styles are built up from reusable fragments. A fragment takes the caller's style,
 * sets its own fields and returns the result, so fields it doesn't name pass through and those it
 * does name are replaced. The tests cover this layering first, then the look of each fragment in
 * words, and finally the fixed table of tab colours. Colours come from a palette, apart from the
 * settings group's frame and the tab fills, which are fixed numbers.
 */
#include "quillmark/ui/style_fragments.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "style_notation.hpp"

namespace quillmark {
namespace {

// For the tests where one palette is enough; comparisons across themes make their own.
const UiPalette light = make_ui_palette(Theme::light);

TEST(Style, LaterSettingsAndStateEntriesLayerInOrder) {
    Style style;
    // Order matters: padding 4 sets four sides and padding x 8 then replaces left and right. The
    // other way round, all sides would end at 4. The second background likewise replaces the
    // first.
    style.set_padding(4).set_padding_x(8).set_background(light.surface).set_background(light.window);
    EXPECT_EQ(style.padding.left, 8.0f);
    EXPECT_EQ(style.padding.top, 4.0f);
    EXPECT_EQ(style.background, light.window);

    // A fragment leaves what it does not name as the caller set it.
    Style caller;
    // The font size is a field that style_text_field leaves alone, and the border is one it sets,
    // so the pair shows both outcomes: 13 survives while 2 becomes 1.
    caller.set_font_size(13).set_border(2);
    const Style field = style_text_field(caller, light, 420);
    EXPECT_EQ(field.font_size, 13.0f);
    EXPECT_EQ(field.border.left, 1.0f);
    EXPECT_EQ(field.width, px(420));
    EXPECT_EQ(field.background, light.field);

    // Entries of the same state add up instead of repeating the state.
    Style states;
    // The second hover entry must merge into the first. If it replaced it, bold would be lost.
    states.on(StyleState::hover, Style{}.set_bold()).on(StyleState::hover, Style{}.set_font_size(9));
    // An assertion, because the lines below dereference the hover entry.
    ASSERT_EQ(states.states.size(), 1u);
    EXPECT_EQ(states.state(StyleState::hover)->bold, true);
    EXPECT_EQ(states.state(StyleState::hover)->font_size, 9.0f);
}

// Every fragment, in each of its variants, against its look in words, in both themes.
TEST(StyleFragments, EveryFragmentInBothThemes) {
    // The placeholder is the border's percentage, the one part that varies between callers. The
    // focus state holds a hover entry of its own, which is why two state names follow each other
    // at the end.
    constexpr std::string_view interactive =
        "background surface, text colour text, border colour text at {}; hover: background accent at 34 %; "
        "active: background accent at 68 %, text colour on_accent; focus: hover: background accent at 34 %";
    // At 24 % this is the whole look of style_hover_tint and also the nested button look of
    // style_dialog_body.
    const std::string tint = fmt::format(fmt::runtime(interactive), "24 %");
    // The braces around the dialog's button look are joined on after formatting, so fmt doesn't
    // read them as placeholders.
    testing::expect_style_rows({
        {"style_text_field", [](const UiPalette& p) { return style_text_field(Style{}, p, 300); },
         "width 300, padding x 8, padding y 5, border 1, radius 4, background field"},
        {"style_card", [](const UiPalette& p) { return style_card(Style{}, p); },
         "full width, padding 14, gap 7, background surface_alt, border 1, border colour text at 16 %, radius 6"},
        {"accent_border_style selected", [](const UiPalette& p) { return accent_border_style(Style{}, p, true); },
         "full width, gap 7, padding 10, background surface, border 1, border colour accent at 70 %, radius 4"},
        {"accent_border_style", [](const UiPalette& p) { return accent_border_style(Style{}, p, false); },
         "full width, gap 7, padding 10, background surface, border 1, border colour text at 15 %, radius 4"},
        {"raised_fill_style active", [](const UiPalette& p) { return raised_fill_style(Style{}, p, Active::yes); },
         "full width, gap 7, padding 11, background surface, border 1, border colour accent at 66 %, radius 4"},
        {"raised_fill_style", [](const UiPalette& p) { return raised_fill_style(Style{}, p, Active::no); },
         "full width, gap 7, padding 11, background surface_alt, border 1, border colour text at 14 %, radius 4"},
        {"style_interactive_states 22", [](const UiPalette& p) { return style_interactive_states(Style{}, p, 22); },
         fmt::format(fmt::runtime(interactive), "22 %")},
        {"style_hover_tint", [](const UiPalette& p) { return style_hover_tint(Style{}, p); }, tint},
        {"toggle_button_style chosen", [](const UiPalette& p) { return toggle_button_style(Style{}, p, true, true); },
         "width 122, height 30, justify start, padding x 9, background accent at 34 %, border colour accent, bold"},
        {"toggle_button_style other", [](const UiPalette& p) { return toggle_button_style(Style{}, p, false, true); },
         "width 122, height 30, justify start, padding x 9, background surface, border colour text at 24 %"},
        {"style_dialog_body", [](const UiPalette& p) { return style_dialog_body(Style{}, p); },
         "full size, padding 16, gap 12, background window, text colour text; buttons: {" + tint + "}"},
        {"style_list_header", [](const UiPalette& p) { return style_list_header(Style{}, p); },
         "height 29, padding x 8, justify start, background surface, border colour text at 22 %"},
        {"style_button_outline_13", [](const UiPalette&) { return style_button(); },
         "padding x 13, padding y 6, border 1, radius 4"},
        {"style_button_outline_10", [](const UiPalette&) { return style_text_button(); },
         "padding x 10, padding y 6, border 1, radius 3"},
        {"style_group_box_bordered", [](const UiPalette&) { return style_settings_group(); },
         "full width, gap 9, padding 12, border 1, border colour #808A98 at 22.7 %, radius 5"},
        {"style_group_title_12_bold", [](const UiPalette&) { return style_settings_group_title(); },
         "font size 12, bold"},
    });
    // The fixed group frame: #808A98 at alpha 58 whatever the theme.
    EXPECT_EQ(style_settings_group().border_colour, (Rgba{0x80, 0x8A, 0x98, 58}));
}

// Checks a card built on a caller's style: the font size and minimum height stay, and the card
// adds its own colours.
TEST(StyleFragments, FragmentsExtendTheCallersStyle) {
    Style caller;
    caller.set_font_size(13).set_min_height(40);
    const Style card = style_card(caller, light);
    EXPECT_EQ(card.font_size, 13.0f);
    EXPECT_EQ(card.min_height, 40.0f);
    EXPECT_EQ(card.background, light.surface_alt);
    // The border is the text colour at 16 %: 255 * 0.16 = 40.8, rounded to alpha 41. The dark
    // theme keeps that alpha and changes the base colour.
    EXPECT_EQ(card.border_colour, (Rgba{0x2B, 0x2F, 0x36, 41}));
    EXPECT_EQ(style_card(Style{}, make_ui_palette(Theme::dark)).border_colour, (Rgba{0xD1, 0xD5, 0xDB, 41}));
}

// The fixed table of tab colours: five colours, light and dark, inactive and active.
TEST(StyleFragments, TabColourFills) {
    // One row per tab colour, idle before active and light before dark.
    struct Row {
        std::uint32_t light_idle, light_active, dark_idle, dark_active;
    };
    // Sized by tab_colour_count, so a surplus row doesn't compile, while a missing one would be
    // filled with zeros and expect rgb(0).
    constexpr Row table[tab_colour_count] = {
        {0xF2E265, 0xFFF280, 0x52481C, 0x70611C}, {0x87DA5C, 0xA9EF78, 0x244E2A, 0x2D6832},
        {0x6FAAE7, 0x96C8FA, 0x214164, 0x2A537E}, {0xEE9056, 0xFCB478, 0x5E351E, 0x7C4523},
        {0xDB58BE, 0xF285DC, 0x52234C, 0x6F2A64},
    };
    for (std::uint8_t i = 0; i < tab_colour_count; ++i) {
        // Index 0, for example, must give 0xF2E265 for an idle tab in the light theme. The index
        // is cast to int for the message, as a std::uint8_t would print as a character.
        EXPECT_EQ(tab_colour_fill(i, Active::no, Theme::light), rgb(table[i].light_idle)) << int(i);
        EXPECT_EQ(tab_colour_fill(i, Active::yes, Theme::light), rgb(table[i].light_active)) << int(i);
        EXPECT_EQ(tab_colour_fill(i, Active::no, Theme::dark), rgb(table[i].dark_idle)) << int(i);
        EXPECT_EQ(tab_colour_fill(i, Active::yes, Theme::dark), rgb(table[i].dark_active)) << int(i);
    }
}

}  // namespace
}  // namespace quillmark
