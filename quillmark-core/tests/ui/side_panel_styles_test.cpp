#include "quillmark/ui/side_panel_styles.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(SidePanelStyles, MapAndRowColoursInBothThemes) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette palette = make_ui_palette(theme);
        const DocumentMapColours map = document_map_colours(palette);
        EXPECT_EQ(map.background, palette.field);
        EXPECT_EQ(map.bar.a, at_percent(palette.text, 46).a);
        EXPECT_EQ(map.frame_fill, (Rgba{65, 132, 224, 46}));
        EXPECT_EQ(map.frame_stroke, (Rgba{56, 112, 190, 217}));
        // A highlighted row stays readable on its fill.
        const FunctionListRowColours lit = function_list_row_colours(palette, Active::yes);
        EXPECT_GE(contrast_ratio(lit.text, lit.background), 4.5);
        EXPECT_NE(lit.background, function_list_row_colours(palette, Active::no).background);
        // The tab-button look: filled only while active, lit on hover either way.
        const Style active = style_panel_tab_button(palette, Active::yes);
        const Style idle = style_panel_tab_button(palette, Active::no);
        EXPECT_EQ(active.background, at_percent(palette.accent, 54));
        EXPECT_EQ(idle.background, transparent);
        ASSERT_NE(idle.state(StyleState::hover), nullptr);
        EXPECT_EQ(idle.state(StyleState::hover)->background, at_percent(palette.accent, 34));
        // A Clipboard History row: selected 30 %, hovered 24 %, the selection winning.
        EXPECT_EQ(clipboard_history_row_background(palette, true, false), at_percent(palette.accent, 30));
        EXPECT_EQ(clipboard_history_row_background(palette, true, true), at_percent(palette.accent, 30));
        EXPECT_EQ(clipboard_history_row_background(palette, false, true), at_percent(palette.accent, 24));
        EXPECT_EQ(clipboard_history_row_background(palette, false, false), transparent);
    }
}

}  // namespace
}  // namespace quillmark
