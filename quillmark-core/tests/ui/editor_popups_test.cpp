/*
 * Checks the layout arithmetic of the completion list and the parameter tip: box sizes, the range
 * of rows shown, and the tip's counter.
 */
#include "quillmark/ui/editor_popups.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

TEST(EditorPopups, BoxSizesFollowRowAndLineCounts) {
    // Each row adds 23, counted from 1 to 8 rows: 3 items give 69, and 20 stop at 184.
    const struct {
        std::size_t items;
        int height;
    } lists[] = {{0, 23}, {1, 23}, {3, 69}, {8, 184}, {20, 184}};
    for (const auto& list : lists) {
        EXPECT_EQ(completion_box_size(list.items), (EditorBoxSize{360, list.height})) << list.items;
    }
    // One line takes 56 and each further line adds 18, up to three lines.
    const struct {
        std::string signature;
        int height;
    } tips[] = {{"", 56}, {"f(a, b)", 56}, {"f(a,\n b)", 74}, {"1\n2\n3", 92}, {"1\n2\n3\n4\n5", 92}};
    for (const auto& tip : tips) {
        EXPECT_EQ(parameter_tip_size(tip.signature), (EditorBoxSize{520, tip.height})) << tip.signature;
    }
}

// The end of a range is exclusive: selecting row 8 of 20 moves the window to rows 1 through 8.
TEST(EditorPopups, TheRowWindowKeepsTheSelectionVisibleAndTheCounterIsOneBased) {
    EXPECT_EQ(completion_popup_rows(3, 0), (CompletionRows{0, 3}));
    EXPECT_EQ(completion_popup_rows(20, 0), (CompletionRows{0, 8}));
    EXPECT_EQ(completion_popup_rows(20, 7), (CompletionRows{0, 8}));
    EXPECT_EQ(completion_popup_rows(20, 8), (CompletionRows{1, 9}));
    EXPECT_EQ(completion_popup_rows(20, 19), (CompletionRows{12, 20}));
    EXPECT_EQ(completion_popup_rows(0, 0), (CompletionRows{0, 0}));
    EXPECT_EQ(parameter_tip_counter(0, 0), "0 / 0");
    EXPECT_EQ(parameter_tip_counter(1, 3), "2 / 3");
}

}  // namespace
}  // namespace quillmark
