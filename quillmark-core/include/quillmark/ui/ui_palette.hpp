// The interface palette: twelve opaque colours in a light and a dark variant, picked by the
// editor theme, and the translucent colours derived from it. Pure values, recomputed by every
// themed style; nothing keeps a palette between runs.
#pragma once

#include <cstdint>

#include "quillmark/base/theme.hpp"

namespace quillmark {

// An 8-bit RGBA colour.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// An opaque colour from 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

// The colour at N %: alpha multiplied by N/100 in single precision, rounded half away from zero,
// clamped to 0..255; red, green and blue unchanged.
[[nodiscard]] Rgba at_percent(Rgba colour, float percent);

// The WCAG contrast ratio of two opaque colours, 1 (equal) to 21 (black on white); readable
// text needs 4.5 against its background. Alpha is not read.
[[nodiscard]] double contrast_ratio(Rgba first, Rgba second);

// A fully transparent colour.
inline constexpr Rgba transparent{0, 0, 0, 0};

struct UiPalette {
    Rgba text;
    Rgba window;
    Rgba surface;
    Rgba surface_alt;
    Rgba sunken;
    Rgba hover;
    Rgba window_alt;
    Rgba field;
    Rgba stripe;
    Rgba highlight;
    Rgba accent;
    Rgba on_accent;

    friend constexpr bool operator==(const UiPalette&, const UiPalette&) = default;
};

[[nodiscard]] UiPalette make_ui_palette(Theme theme);

// `top` drawn over the opaque `base`: the opaque colour a translucent fill shows.
[[nodiscard]] Rgba composite_over(Rgba top, Rgba base);

// The text colour on a fill of the accent drawn over the window: `on_accent`, unless `text` reads
// better on it (a pale accent tint of the light theme washes white text out).
[[nodiscard]] Rgba text_on_accent_fill(const UiPalette& palette, Rgba fill);

// The menu bar's colours.
struct TranslucentColors {
    Rgba text;
    Rgba surface;
    Rgba divider;
    Rgba hover_fill;
    Rgba pressed_fill;
    Rgba hover_border;

    friend constexpr bool operator==(const TranslucentColors&, const TranslucentColors&) = default;
};

[[nodiscard]] TranslucentColors derive_translucent_colors(const UiPalette& palette);

}  // namespace quillmark
