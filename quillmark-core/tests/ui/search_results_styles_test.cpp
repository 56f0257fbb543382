#include "quillmark/ui/search_results_styles.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(SearchResultsStyles, MatchRowColoursFollowSelectionStripeHoverAndFocus) {
    for (const Theme theme : {Theme::light, Theme::dark}) {
        const UiPalette p = make_ui_palette(theme);
        struct Case {
            SearchResultRowLook look;
            SearchResultRowColours expected;
        };
        const Case cases[] = {
            {{}, {p.surface_alt, p.text}},
            {{.stripe = true}, {p.stripe, p.text}},
            {{.selected = true}, {at_percent(p.accent, 42), p.on_accent}},
            {{.selected = true, .stripe = true}, {at_percent(p.accent, 42), p.on_accent}},
            {{.hovered = true}, {at_percent(p.accent, 26), p.text}},
            {{.selected = true, .hovered = true}, {at_percent(p.accent, 26), p.on_accent}},
            {{.focused = true}, {p.surface_alt, p.text}},
            {{.stripe = true, .focused = true}, {p.stripe, p.text}},
            {{.selected = true, .focused = true}, {at_percent(p.accent, 55), p.on_accent}},
            {{.hovered = true, .focused = true}, {at_percent(p.accent, 32), p.text}},
            {{.selected = true, .hovered = true, .focused = true}, {at_percent(p.accent, 32), p.on_accent}},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(search_result_row_colours(p, c.look), c.expected)
                << static_cast<int>(theme) << c.look.selected << c.look.stripe << c.look.hovered << c.look.focused;
        }
        EXPECT_EQ(search_result_file_row_colours(p, false, false), (SearchResultRowColours{p.surface, p.text}));
        EXPECT_EQ(search_result_file_row_colours(p, true, false), (SearchResultRowColours{p.accent, p.on_accent}));
        EXPECT_EQ(search_result_file_row_colours(p, true, true),
                  (SearchResultRowColours{at_percent(p.accent, 24), p.on_accent}));
        EXPECT_EQ(search_result_file_row_border(p), at_percent(p.text, 13));
    }
}

}  // namespace
}  // namespace quillmark
