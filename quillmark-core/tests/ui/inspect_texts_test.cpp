// qm-inspect's toolbar tooltip texts: fixed English texts in the toolbar's build order.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

TEST(InspectTexts, ToolbarTooltipsAreTheSixteenFixedTextsInBuildOrder) {
    testing::ScratchDir dir;
    // The texts arrive on the tool's standard output, and its error output is shown if the status
    // isn't 0.
    const auto result = testing::run_inspect(QM_INSPECT_BINARY, dir, {"texts", "toolbar-tooltips"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Newlines end each text, the last one included, so a reordered, missing or added tooltip
    // fails this one comparison.
    EXPECT_EQ(result.out,
              "New (Ctrl+N)\nOpen\u2026 (Ctrl+O)\nSave (Ctrl+S)\nPrint (Ctrl+P)\nUndo (Ctrl+Z)\nRedo (Ctrl+Y)\n"
              "Cut (Ctrl+X)\nCopy (Ctrl+C)\nPaste (Ctrl+V)\nFind (Ctrl+F)\nWord wrap\nRead-only mode\n"
              "Show all characters\nZoom out\nZoom in\nRestore default zoom\n");
    // One surplus argument is refused with status 2.
    EXPECT_EQ(testing::run_inspect(QM_INSPECT_BINARY, dir, {"texts", "toolbar-tooltips", "extra"}).status, 2);
}

}  // namespace
}  // namespace quillmark
