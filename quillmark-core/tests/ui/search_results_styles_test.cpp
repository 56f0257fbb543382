/*
 * Checks the colours of the search results list and the palette arithmetic behind them. Match rows
 * get a background and a text colour from four flags, and file rows from two, in the light and the
 * dark theme. Separate checks cover blending a tint over a backdrop and choosing the text colour
 * that goes on an accent fill.
 */
#include "quillmark/ui/search_results_styles.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(SearchResultsStyles, MatchRowColoursFollowSelectionStripeHoverAndFocus) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette p = make_ui_palette(theme);
        // White reads on the dark theme's accent tints; on the light theme's pale tints the text
        // colour does (white on the accent at 42 % over white is 1.8:1).
        const Rgba on_tint = theme == Theme::dark ? p.on_accent : p.text;
        // Flags left out of a look stay at their defaults.
        struct Case {
            SearchResultRowLook look;
            SearchResultRowColours expected;
        };
        // Hover beats selection for the tint (26 instead of 42), but selection still decides the
        // text. Focus strengthens only tinted rows, 42 to 55 and 26 to 32.
        const Case cases[] = {
            {{}, {p.surface_alt, p.text}},
            {{.stripe = true}, {p.stripe, p.text}},
            {{.selected = true}, {at_percent(p.accent, 42), on_tint}},
            {{.selected = true, .stripe = true}, {at_percent(p.accent, 42), on_tint}},
            {{.hovered = true}, {at_percent(p.accent, 26), p.text}},
            {{.selected = true, .hovered = true}, {at_percent(p.accent, 26), on_tint}},
            {{.focused = true}, {p.surface_alt, p.text}},
            {{.stripe = true, .focused = true}, {p.stripe, p.text}},
            {{.selected = true, .focused = true}, {at_percent(p.accent, 55), on_tint}},
            {{.hovered = true, .focused = true}, {at_percent(p.accent, 32), p.text}},
            {{.selected = true, .hovered = true, .focused = true}, {at_percent(p.accent, 32), on_tint}},
        };
        // A failure prints the theme, then selected, stripe, hovered and focused.
        for (const Case& c : cases) {
            EXPECT_EQ(search_result_row_colours(p, c.look), c.expected)
                << static_cast<int>(theme) << c.look.selected << c.look.stripe << c.look.hovered << c.look.focused;
        }
        EXPECT_EQ(search_result_file_row_colours(p, false, false), (SearchResultRowColours{p.surface, p.text}));
        // Solid accent takes on_accent in both themes; the 24 % tint needs on_tint.
        EXPECT_EQ(search_result_file_row_colours(p, true, false), (SearchResultRowColours{p.accent, p.on_accent}));
        EXPECT_EQ(search_result_file_row_colours(p, true, true),
                  (SearchResultRowColours{at_percent(p.accent, 24), on_tint}));
        EXPECT_EQ(search_result_file_row_border(p), at_percent(p.text, 13));
    }
}

TEST(UiPalette, TextOnAnAccentFillIsTheMoreReadableOfOnAccentAndText) {
    // 42 % is alpha 107 of 255, so red becomes 255 * 148 / 255 = 148, which is 0x94.
    EXPECT_EQ(composite_over(at_percent(rgb(0x0078D7), 42), rgb(0xFFFFFF)), rgb(0x94C6EE));
    EXPECT_EQ(composite_over(rgb(0x123456), rgb(0xFFFFFF)), rgb(0x123456));
    EXPECT_EQ(composite_over(transparent, rgb(0x282C34)), rgb(0x282C34));
    const UiPalette light = make_ui_palette(Theme::light);
    const UiPalette dark = make_ui_palette(Theme::dark);
    EXPECT_EQ(text_on_accent_fill(light, light.accent), light.on_accent);
    // The pale blend over white favours the dark text colour.
    EXPECT_EQ(text_on_accent_fill(light, at_percent(light.accent, 42)), light.text);
    EXPECT_EQ(text_on_accent_fill(dark, at_percent(dark.accent, 42)), dark.on_accent);
    EXPECT_EQ(text_on_accent_fill(dark, dark.accent), dark.on_accent);
}

}  // namespace
}  // namespace quillmark
