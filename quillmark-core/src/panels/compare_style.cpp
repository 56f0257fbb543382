/*
 * Gives each kind of difference an opaque base colour and derives the faint block background from
 * it, changing the alpha only.
 */
#include "quillmark/panels/compare_style.hpp"

#include <algorithm>
#include <cmath>

namespace quillmark {

CompareBlockColour difference_kind_colour(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::Inserted:
            return {45, 156, 86, 255};
        case DifferenceKind::Deleted:
            return {205, 74, 69, 255};
        case DifferenceKind::Modified:
            return {218, 156, 55, 255};
        case DifferenceKind::Moved:
            return {116, 91, 194, 255};
    }
    // Reached only when the value matches no enumerator; it gets the Modified colour.
    return {218, 156, 55, 255};
}

CompareBlockColour compare_block_background(DifferenceKind kind, CompareEmphasis emphasis) {
    CompareBlockColour colour = difference_kind_colour(kind);
    const double weight = emphasis == CompareEmphasis::emphasised ? 0.18 : 0.13;
    // From alpha 255, the emphasised weight gives 45.9, rounded to 46, and the other gives 33.15,
    // rounded to 33.
    colour.alpha = static_cast<std::uint8_t>(std::clamp(std::lround(colour.alpha * weight), 0L, 255L));
    return colour;
}

}  // namespace quillmark
