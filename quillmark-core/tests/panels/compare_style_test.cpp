/*
 * Checks the colours behind compared blocks. Each kind of difference has its own red, green and
 * blue.
 */
#include "quillmark/panels/compare_style.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(CompareStyle, KindColoursWeightedByEmphasis) {
    struct Case {
        DifferenceKind kind;
        CompareBlockColour plain;
        CompareBlockColour emphasised;
    };
    const Case cases[] = {
        {DifferenceKind::Inserted, {45, 156, 86, 33}, {45, 156, 86, 46}},
        {DifferenceKind::Deleted, {205, 74, 69, 33}, {205, 74, 69, 46}},
        {DifferenceKind::Modified, {218, 156, 55, 33}, {218, 156, 55, 46}},
        {DifferenceKind::Moved, {116, 91, 194, 33}, {116, 91, 194, 46}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_block_background(c.kind, CompareEmphasis::plain), c.plain);
        // Emphasis changes only the alpha, from 33 to 46, so a block keeps its hue when it is
        // emphasised.
        EXPECT_EQ(compare_block_background(c.kind, CompareEmphasis::emphasised), c.emphasised);
        // The bare colour of a kind is opaque; only the block background is thinned out.
        EXPECT_EQ(difference_kind_colour(c.kind).alpha, 255);
    }
}

}  // namespace
}  // namespace quillmark
