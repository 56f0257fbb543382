#include "quillmark/preference_pages/preference_styles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "style_notation.hpp"

namespace quillmark {
namespace {

// The Preferences window's looks in both themes: the page containers (only the selected page is
// displayed), the page list entries with their fixed accent colours, the side panel, the rule
// over the second group, the footer and the window's fill.
TEST(PreferenceStyles, TheWholeTable) {
    constexpr std::string_view page = "full width, column, gap 12, padding 16";
    testing::expect_style_rows({
        {"style_preferences_page_general (shown)", [](const UiPalette&) { return style_preferences_page(0, 0); },
         std::string(page)},
        {"style_preferences_page_misc (shown)", [](const UiPalette&) { return style_preferences_page(23, 23); },
         std::string(page)},
        {"style_preferences_page_toolbar (another page shown)",
         [](const UiPalette&) { return style_preferences_page(1, 0); }, std::string(page) + ", display none"},
        {"style_preferences_page_item (selected)", [](const UiPalette&) { return style_preferences_page_item(true); },
         "full width, height 29, justify start, padding x 10, padding y 3, border 0, border left 3, border colour "
         "#58A7FF, radius 3, background #2F69AA at 82 %, text colour #FFFFFF, bold; hover: background #2F69AA; no "
         "focus ring"},
        {"style_preferences_page_item", [](const UiPalette&) { return style_preferences_page_item(false); },
         "full width, height 29, justify start, padding x 10, padding y 3, border 0, border left 0, border colour "
         "transparent, radius 3, background transparent; hover: background #2F69AA at 27.8 %; no focus ring"},
        {"style_width_208_height_gap_7_pad_9_themed_bg_border_right",
         [](const UiPalette& p) { return style_preferences_side_panel(p); },
         "width 208, full height, column, gap 7, padding 9, background surface, border right 1, border colour text "
         "at 14 %"},
        {"style_full_width_gap_2_pad_top_7_border_top_border_color",
         [](const UiPalette&) { return style_preferences_second_group(); },
         "full width, column, gap 2, padding top 7, margin top 4, border top 1, border colour #808A98 at 18.8 %"},
        // The toolkit's default border colour of the footer's rule is the palette's text at 14 %.
        {"style_full_width_centered_gap_8_pad_x_12_pad_y_7",
         [](const UiPalette& p) { return style_preferences_footer(p); },
         "full width, row, items centre, gap 8, padding x 12, padding y 7, border top 1, border colour text at 14 %"},
        {"style_preferences_root", [](const UiPalette& p) { return style_preferences_root(p); },
         "full size, column, background window, text colour text"},
    });
}

}  // namespace
}  // namespace quillmark
