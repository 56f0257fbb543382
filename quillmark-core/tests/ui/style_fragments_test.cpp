#include "quillmark/ui/style_fragments.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

const UiPalette light = make_ui_palette(Theme::light);
const UiPalette dark = make_ui_palette(Theme::dark);

TEST(Style, LaterSettingsAndStateEntriesLayerInOrder) {
    Style style;
    style.set_padding(4).set_padding_x(8).set_background(light.surface).set_background(light.window);
    EXPECT_EQ(style.padding.left, 8.0f);
    EXPECT_EQ(style.padding.top, 4.0f);
    EXPECT_EQ(style.background, light.window);

    // A fragment leaves what it does not name as the caller set it.
    Style caller;
    caller.set_font_size(13).set_border(2);
    const Style field = style_text_field(caller, light, 420);
    EXPECT_EQ(field.font_size, 13.0f);
    EXPECT_EQ(field.border.left, 1.0f);
    EXPECT_EQ(field.width, px(420));
    EXPECT_EQ(field.background, light.field);

    // Entries of the same state add up instead of repeating the state.
    Style states;
    states.on(StyleState::hover, Style{}.set_bold()).on(StyleState::hover, Style{}.set_font_size(9));
    ASSERT_EQ(states.states.size(), 1u);
    EXPECT_EQ(states.state(StyleState::hover)->bold, true);
    EXPECT_EQ(states.state(StyleState::hover)->font_size, 9.0f);
}

TEST(StyleFragments, CardAndAccentBorder) {
    const Style card_light = style_card(Style{}, light);
    EXPECT_EQ(card_light.background, rgb(0xF7F9FC));
    EXPECT_EQ(card_light.border_colour, (Rgba{0x2B, 0x2F, 0x36, 41}));
    const Style card_dark = style_card(Style{}, dark);
    EXPECT_EQ(card_dark.background, rgb(0x2C313A));
    EXPECT_EQ(card_dark.border_colour, (Rgba{0xD1, 0xD5, 0xDB, 41}));

    EXPECT_EQ(accent_border_style(Style{}, light, Selected::yes).border_colour, (Rgba{0x00, 0x78, 0xD7, 179}));
    EXPECT_EQ(accent_border_style(Style{}, light, Selected::no).border_colour, (Rgba{0x2B, 0x2F, 0x36, 38}));
    for (Selected s : {Selected::yes, Selected::no})
        EXPECT_EQ(accent_border_style(Style{}, dark, s).background, dark.surface);

    EXPECT_EQ(raised_fill_style(Style{}, light, Active::yes).border_colour, at_percent(light.accent, 66));
    EXPECT_EQ(raised_fill_style(Style{}, light, Active::no).background, light.surface_alt);
}

TEST(StyleFragments, ButtonsInsideDialogBodyFollowHoverPressAndFocus) {
    const Style body = style_dialog_body(Style{}, light);
    const Style* buttons = body.class_style(StyleClass::buttons);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->background, light.surface);
    EXPECT_EQ(buttons->border_colour, at_percent(light.text, 24));
    ASSERT_NE(buttons->state(StyleState::hover), nullptr);
    EXPECT_EQ(buttons->state(StyleState::hover)->background, (Rgba{0x00, 0x78, 0xD7, 87}));
    const Style* pressed = buttons->state(StyleState::active);
    ASSERT_NE(pressed, nullptr);
    EXPECT_EQ(pressed->background, (Rgba{0x00, 0x78, 0xD7, 173}));
    EXPECT_EQ(pressed->text_colour, rgb(0xFFFFFF));
    const Style* focus = buttons->state(StyleState::focus);
    ASSERT_NE(focus, nullptr);
    ASSERT_NE(focus->state(StyleState::hover), nullptr);
    EXPECT_EQ(focus->state(StyleState::hover)->background, (Rgba{0x00, 0x78, 0xD7, 87}));
}

TEST(StyleFragments, ToggleButtonShowsOneChosenOfAPair) {
    for (bool choice : {false, true}) {
        const Style first = toggle_button_style(Style{}, light, false, choice);
        const Style second = toggle_button_style(Style{}, light, true, choice);
        const Style& chosen = choice ? second : first;
        const Style& other = choice ? first : second;
        EXPECT_EQ(chosen.bold, true);
        EXPECT_EQ(chosen.border_colour, light.accent);
        EXPECT_EQ(chosen.background, at_percent(light.accent, 34));
        EXPECT_FALSE(other.bold.has_value());
        EXPECT_EQ(other.background, light.surface);
        EXPECT_EQ(other.width, px(122));
    }
}

TEST(StyleFragments, TabColourFills) {
    EXPECT_EQ(tab_colour_fill(2, Active::yes, Theme::dark), rgb(0x2A537E));
    EXPECT_EQ(tab_colour_fill(2, Active::no, Theme::light), rgb(0x6FAAE7));
    EXPECT_EQ(tab_colour_fill(0, Active::yes, Theme::light), rgb(0xFFF280));
    EXPECT_EQ(tab_colour_fill(4, Active::no, Theme::dark), rgb(0x52234C));
    for (std::uint8_t i = 0; i < tab_colour_count; ++i) {
        for (Theme t : {Theme::light, Theme::dark}) {
            EXPECT_EQ(tab_colour_fill(i, Active::no, t).a, 255);
            EXPECT_NE(tab_colour_fill(i, Active::no, t), tab_colour_fill(i, Active::yes, t));
        }
    }
}

TEST(StyleFragments, SettingsGroupIsTheSameInBothThemes) {
    const Style group = style_settings_group();
    EXPECT_EQ(group.border_colour, (Rgba{0x80, 0x8A, 0x98, 58}));
    EXPECT_EQ(group.radius, 5.0f);
    EXPECT_EQ(group.padding.left, 12.0f);
    EXPECT_EQ(style_list_header(Style{}, dark).border_colour, at_percent(dark.text, 22));
    EXPECT_TRUE(style_list_header(Style{}, dark).border == Sides<float>{});
}

}  // namespace
}  // namespace quillmark
