/*
 * Checks the looks of the side panels: the document map, clipboard history rows, panel tabs, the
 * Function List and the Character Panel. The map and the clipboard rows are compared as colour
 * values in both themes. The rest go to expect_style_rows as a name, a function from palette to
 * style, and the expected look in words. Those words name palette roles such as accent or stripe,
 * so one text can describe a style under different palettes.
 */
#include "quillmark/ui/side_panel_styles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "style_notation.hpp"

namespace quillmark {
namespace {

using testing::expect_style_rows;

// Covers colours that are returned as plain values and so need no description in words.
TEST(SidePanelStyles, MapColoursInBothThemes) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette palette = make_ui_palette(theme);
        const DocumentMapColours map = document_map_colours(palette);
        EXPECT_EQ(map.background, palette.field);
        // The 46 here is a percentage, about alpha 117 of 255, unlike the 46 in the frame fill
        // below, which is the alpha itself.
        EXPECT_EQ(map.bar, at_percent(palette.text, 46));
        // The frame colours are fixed numbers and don't follow the theme. The fourth number is
        // alpha out of 255: 46 is about 18 % for the fill and 217 about 85 % for the stroke.
        EXPECT_EQ(map.frame_fill, (Rgba{65, 132, 224, 46}));
        EXPECT_EQ(map.frame_stroke, (Rgba{56, 112, 190, 217}));
        // A Clipboard History row: selected 30 %, hovered 24 %, the selection winning.
        EXPECT_EQ(clipboard_history_row_background(palette, true, false), at_percent(palette.accent, 30));
        // With both flags set the tint stays at 30 %, so moving the pointer over the selected row
        // doesn't change it.
        EXPECT_EQ(clipboard_history_row_background(palette, true, true), at_percent(palette.accent, 30));
        EXPECT_EQ(clipboard_history_row_background(palette, false, true), at_percent(palette.accent, 24));
        // A row with neither flag is transparent and lets the panel's own background show through.
        EXPECT_EQ(clipboard_history_row_background(palette, false, false), transparent);
    }
}

// The active and the idle tab share their size, padding, border width and font, so switching tabs
// moves nothing; only the resting colours differ.
TEST(SidePanelStyles, TabButtonLook) {
    // The shared start of both descriptions. It is turned into a std::string before more text is
    // added, because the literals can't be appended to a std::string_view.
    constexpr std::string_view common = "height 24, min width 24, padding x 7, padding y 2, border 1";
    // Hover is the same for both tabs, so an active tab gets lighter under the pointer: its
    // background goes from 54 % to 34 % and its border from 72 % to 50 %.
    const std::string active = std::string(common) +
                               ", border colour accent at 72 %, radius 3, background accent at 54 %, text colour text, "
                               "font size 11; hover: background accent at 34 %, border colour accent at 50 %; "
                               "no focus ring";
    // The idle border is transparent but still 1 wide, which keeps its place for the coloured
    // border of the active state.
    const std::string idle = std::string(common) +
                             ", border colour transparent, radius 3, background transparent, text colour text, font "
                             "size 11; hover: background accent at 34 %, border colour accent at 50 %; no focus ring";
    expect_style_rows({
        {"tab button active", [](const UiPalette& p) { return style_panel_tab_button(p, Active::yes); }, active},
        {"tab button", [](const UiPalette& p) { return style_panel_tab_button(p, Active::no); }, idle},
    });
}

// The rows of the Function List: the symbol at the caret in the accent with on_accent text, every
// other row on surface_alt; the kind badge 20 × 20 at radius 3 in the accent at 22 %.
TEST(SidePanelStyles, FunctionListRows) {
    // Both row variants have the same height and padding, so the list doesn't shift as the caret
    // moves between symbols. The badge, the row parts, the name and the line number are styled
    // apart from the row, and of these only the badge takes its colour from the palette.
    expect_style_rows({
        {"style_function_list_row at caret", [](const UiPalette& p) { return style_function_list_row(p, Active::yes); },
         "full width, height 30, justify start, padding x 9, padding y 4, border 0, radius 0, text colour on_accent, "
         "background accent"},
        {"style_function_list_row", [](const UiPalette& p) { return style_function_list_row(p, Active::no); },
         "full width, height 30, justify start, padding x 9, padding y 4, border 0, radius 0, text colour text, "
         "background surface_alt"},
        {"style_themed_centered_justify_center_font_10_bold_bg",
         [](const UiPalette& p) { return style_function_list_badge(p); },
         "size 20 x 20, items centre, justify centre, font size 10, bold, background accent at 22 %, radius 3"},
        {"style_full_width_centered_gap_7", [](const UiPalette&) { return style_function_list_row_parts(); },
         "full width, items centre, gap 7"},
        {"style_display_flex_font_11_ellipsis", [](const UiPalette&) { return style_function_list_name(); },
         "display flex, font size 11, ellipsis"},
        {"style_width_43_font_10", [](const UiPalette&) { return style_function_list_line(); },
         "width 43, font size 10"},
    });
}

// The Character Panel: rows alternate by their index (odd rows on stripe), whatever characters
// they show.
TEST(SidePanelStyles, CharacterPanel) {
    // Header and table rows are both 602 wide, and both kinds of cell take their width from the
    // caller and have a right border of 1, so columns line up when given equal widths. Row 4 is
    // tested beside 0 and 1 to show that the stripe follows odd and even, not just the first two
    // rows. A selected cell goes from 38 % to 24 % under the pointer, like an unselected one,
    // because the hover entry is the same.
    expect_style_rows({
        {"style_full_size_min_height_0_themed_bg_hidden",
         [](const UiPalette& p) { return style_character_panel_page(p); },
         "full size, min height 0, background surface_alt"},
        {"style_themed_full_width_height_44_centered_pad_x_7_bg",
         [](const UiPalette& p) { return style_character_title_bar(p); },
         "full width, height 44, items centre, padding x 7, background surface, border bottom 1, border colour text "
         "at 14 %"},
        {"style_themed_full_width_height_34_centered_gap_4_pad_x_6",
         [](const UiPalette& p) { return style_character_search_row(p); },
         "full width, height 34, items centre, gap 4, padding x 6, background surface_alt"},
        {"style_themed_width_602_height_26_centered_bg_border_bottom",
         [](const UiPalette& p) { return style_character_header_row(p); },
         "width 602, height 26, items centre, background sunken, border bottom 1, border colour text at 16 %"},
        {"style_themed_width_height_centered_pad_x_4_font_10_bold",
         [](const UiPalette& p) { return style_character_header_cell(p, 70); },
         "width 70, full height, items centre, padding x 4, font size 10, bold, text colour text at 82 %, border "
         "right 1, border colour text at 12 %"},
        {"table row 0", [](const UiPalette& p) { return style_character_table_row(p, 0); },
         "width 602, height 25, items centre, background surface_alt, border bottom 1, border colour text at 7 %"},
        {"table row 1", [](const UiPalette& p) { return style_character_table_row(p, 1); },
         "width 602, height 25, items centre, background stripe, border bottom 1, border colour text at 7 %"},
        {"table row 4", [](const UiPalette& p) { return style_character_table_row(p, 4); },
         "width 602, height 25, items centre, background surface_alt, border bottom 1, border colour text at 7 %"},
        {"cell", [](const UiPalette& p) { return style_character_cell(p, 42, false); },
         "width 42, full height, items centre, padding x 4, font size 10.5, text colour text, border right 1, border "
         "colour text at 10 %, cursor pointer; hover: background accent at 24 %"},
        {"selected cell", [](const UiPalette& p) { return style_character_cell(p, 42, true); },
         "width 42, full height, items centre, padding x 4, font size 10.5, text colour text, border right 1, border "
         "colour text at 10 %, cursor pointer, background accent at 38 %; hover: background accent at 24 %"},
        {"style_footer_hint", [](const UiPalette& p) { return style_footer_hint(p); },
         "full width, padding x 7, padding y 5, font size 10, text colour text at 72 %, background surface, border "
         "top 1, border colour text at 12 %"},
    });
}

}  // namespace
}  // namespace quillmark
