/*
 * Supplies the light and dark colour sets and the colour arithmetic done on them: scaling opacity,
 * flattening one colour onto another and measuring contrast. The functions are pure and share no
 * state. text_on_accent_fill chains them, flattening a fill onto the window colour before it
 * compares contrasts, because the contrast measure ignores alpha.
 */
#include "quillmark/ui/ui_palette.hpp"

#include <algorithm>
#include <cmath>

namespace quillmark {

// Scales the alpha the colour already has instead of replacing it: 18 percent of 255 is 45.9,
// stored as 46, and a second 18 percent gives 8.
Rgba at_percent(Rgba colour, float percent) {
    const float scaled = static_cast<float>(colour.a) * (percent / 100.0f);
    const float rounded = std::round(scaled);  // halves away from zero
    // The clamp has to come before the cast, as converting a float outside the range of uint8_t is
    // undefined.
    colour.a = static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
    return colour;
}

namespace {

// Relative luminance of the sRGB colour.
double luminance(Rgba colour) {
    // Channels become linear light before they are weighted; the weights add up to 1, so white
    // gives 1 and black 0.
    const auto linear = [](std::uint8_t channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.r) + 0.7152 * linear(colour.g) + 0.0722 * linear(colour.b);
}

}  // namespace

// The order of the arguments does not matter. Adding 0.05 keeps the divisor above zero: white
// against black gives 1.05 / 0.05 = 21, and equal colours give 1.
double contrast_ratio(Rgba first, Rgba second) {
    const double a = luminance(first), b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

UiPalette make_ui_palette(Theme theme) {
    if (theme == Theme::dark) {
        return {rgb(0xD1D5DB), rgb(0x282C34), rgb(0x30353F), rgb(0x2C313A), rgb(0x21252B), rgb(0x373D48),
                rgb(0x282C34), rgb(0x20242B), rgb(0x333842), rgb(0x5C4A1B), rgb(0x2F659F), rgb(0xFFFFFF)};
    }
    return {rgb(0x2B2F36), rgb(0xFFFFFF), rgb(0xEBF0F7), rgb(0xF7F9FC), rgb(0xDAE1EB), rgb(0xE1E7F0),
            rgb(0xFFFFFF), rgb(0xFFFFFF), rgb(0xF2F5F9), rgb(0xFFF4C2), rgb(0x0078D7), rgb(0xFFFFFF)};
}

// The result is opaque and the alpha of base is ignored, so base should itself be opaque. White
// with alpha 128 over black gives 128 in each channel.
Rgba composite_over(Rgba top, Rgba base) {
    const auto mix = [&top](std::uint8_t over, std::uint8_t under) {
        return static_cast<std::uint8_t>(std::lround((over * top.a + under * (255 - top.a)) / 255.0));
    };
    return {mix(top.r, base.r), mix(top.g, base.g), mix(top.b, base.b), 255};
}

Rgba text_on_accent_fill(const UiPalette& palette, Rgba fill) {
    const Rgba shown = composite_over(fill, palette.window);
    // A tie goes to on_accent.
    return contrast_ratio(palette.on_accent, shown) >= contrast_ratio(palette.text, shown) ? palette.on_accent
                                                                                           : palette.text;
}

TranslucentColors derive_translucent_colors(const UiPalette& palette) {
    return {palette.text,
            palette.surface,
            at_percent(palette.text, 18),
            at_percent(palette.accent, 32),
            at_percent(palette.accent, 62),
            at_percent(palette.text, 20)};
}

}  // namespace quillmark
