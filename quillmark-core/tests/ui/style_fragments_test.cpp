#include "quillmark/ui/style_fragments.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

const UiPalette light = make_ui_palette(Theme::light);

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
}

}  // namespace
}  // namespace quillmark
