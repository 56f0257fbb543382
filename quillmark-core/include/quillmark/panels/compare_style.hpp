// The colours of the Compare and Diff window's text blocks, as data: each difference kind's
// colour, its opacity weighted down for the plain (left) block and less so for the emphasised
// (right) one. The window turns these into its style; the text colour is the palette's.
#pragma once

#include <cstdint>

#include "quillmark/panels/compare.hpp"

namespace quillmark {

struct CompareBlockColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const CompareBlockColour&, const CompareBlockColour&) = default;
};

enum class CompareEmphasis : std::uint8_t { plain, emphasised };

// The kind's opaque colour.
[[nodiscard]] CompareBlockColour difference_kind_colour(DifferenceKind kind);
// The block background: the kind's colour with its opacity times 0.18 emphasised, 0.13 plain.
[[nodiscard]] CompareBlockColour compare_block_background(DifferenceKind kind, CompareEmphasis emphasis);

}  // namespace quillmark
