/*
 * Pins down the colours that the view styles are built from: the fixed slots of both themes, the
 * contrast measure, the scaling of alpha by a percentage, and the translucent colours derived from
 * the light palette. Each test builds its own palettes or colours, so none shares state with
 * another or depends on the order they run in. Slot colours are written out as hex literals rather
 * than read back from the palette, so a changed slot has to be changed here too.
 */
#include "quillmark/ui/ui_palette.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace quillmark {
namespace {

// The twelve slots in field order, light and dark.
TEST(UiPalette, LightAndDarkSlots) {
    struct Row {
        std::string_view slot;
        Rgba UiPalette::*field;
        std::uint32_t light, dark;
    };
    constexpr Row table[] = {
        {"text", &UiPalette::text, 0x2B2F36, 0xD1D5DB},
        {"window", &UiPalette::window, 0xFFFFFF, 0x282C34},
        {"surface", &UiPalette::surface, 0xEBF0F7, 0x30353F},
        {"surface_alt", &UiPalette::surface_alt, 0xF7F9FC, 0x2C313A},
        {"sunken", &UiPalette::sunken, 0xDAE1EB, 0x21252B},
        {"hover", &UiPalette::hover, 0xE1E7F0, 0x373D48},
        {"window_alt", &UiPalette::window_alt, 0xFFFFFF, 0x282C34},
        {"field", &UiPalette::field, 0xFFFFFF, 0x20242B},
        {"stripe", &UiPalette::stripe, 0xF2F5F9, 0x333842},
        {"highlight", &UiPalette::highlight, 0xFFF4C2, 0x5C4A1B},
        {"accent", &UiPalette::accent, 0x0078D7, 0x2F659F},
        {"on_accent", &UiPalette::on_accent, 0xFFFFFF, 0xFFFFFF},
    };
    // Twelve Rgba fields against twelve rows: adding a field to the palette stops the build until
    // it gets a row here. It compares sizes only, so it cannot tell a row that repeats a field.
    static_assert(sizeof(UiPalette) == std::size(table) * sizeof(Rgba), "every slot has a row");
    const UiPalette light = make_ui_palette(Theme::light);
    const UiPalette dark = make_ui_palette(Theme::dark);
    for (const Row& row : table) {
        EXPECT_EQ(light.*row.field, rgb(row.light)) << row.slot;
        EXPECT_EQ(dark.*row.field, rgb(row.dark)) << row.slot;
    }
    EXPECT_EQ(light.window_alt, light.window);
    EXPECT_EQ(dark.window_alt, dark.window);
}

TEST(UiPalette, ContrastRatioFollowsRelativeLuminance) {
    // (1 + 0.05) / (0 + 0.05) = 21 is the top of the scale; equal colours give its bottom, 1.
    EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0x000000), rgb(0xFFFFFF)), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0x777777), rgb(0x777777)), 1.0);
    // The order of the two colours does not matter; white on the light accent just misses 4.5.
    EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0x0078D7), rgb(0xFFFFFF)), contrast_ratio(rgb(0xFFFFFF), rgb(0x0078D7)));
    EXPECT_NEAR(contrast_ratio(rgb(0xFFFFFF), rgb(0x0078D7)), 4.50, 0.01);
    EXPECT_LT(contrast_ratio(rgb(0xFFFFFF), rgb(0xE5E5E6)), 1.3);
}

TEST(UiPalette, AlphaScalingRoundsHalfAwayFromZero) {
    struct Case {
        float percent;
        int alpha;
    };
    for (const auto& c :
         {Case{14, 36},  Case{15, 38},  Case{16, 41},  Case{18, 46},  Case{20, 51},   Case{22, 56},  Case{24, 61},
          Case{28, 71},  Case{32, 82},  Case{34, 87},  Case{45, 115}, Case{62, 158},  Case{66, 168}, Case{68, 173},
          Case{70, 179}, Case{72, 184}, Case{78, 199}, Case{0, 0},    Case{100, 255}, Case{150, 255}}) {
        // 70 is the one tie: 255 * 0.70 = 178.5 becomes 179, where truncating or rounding to even
        // gives 178. 150 stops at 255.
        const Rgba scaled = at_percent(rgb(0x123456), c.percent);
        EXPECT_EQ(scaled.a, c.alpha) << c.percent;
        EXPECT_EQ(scaled.r, 0x12);
        EXPECT_EQ(scaled.b, 0x56);
    }
    // Scaling an already translucent colour scales its own alpha.
    EXPECT_EQ(at_percent(Rgba{0, 0, 0, 100}, 50).a, 50);
}

TEST(UiPalette, TranslucentColorsOfTheLightTheme) {
    const auto colors = derive_translucent_colors(make_ui_palette(Theme::light));
    EXPECT_EQ(colors.text, rgb(0x2B2F36));
    EXPECT_EQ(colors.surface, rgb(0xEBF0F7));
    // Text at 18 %: 255 * 0.18 = 45.9, so alpha 46.
    EXPECT_EQ(colors.divider, (Rgba{0x2B, 0x2F, 0x36, 46}));
    EXPECT_EQ(colors.hover_fill, (Rgba{0x00, 0x78, 0xD7, 82}));
    EXPECT_EQ(colors.pressed_fill, (Rgba{0x00, 0x78, 0xD7, 158}));
    EXPECT_EQ(colors.hover_border, (Rgba{0x2B, 0x2F, 0x36, 51}));
}

}  // namespace
}  // namespace quillmark
