/*
 * Checks how positions from the command line (line and column, byte offset, or ranges of start and
 * end) become regions of a text. Every table row runs through resolve_launch_regions, and either
 * its regions or its error yields one status text to compare, so accepted and refused positions
 * share a loop. A range wins over an offset, and an offset over line and column.
 */
#include "quillmark/files/launch_positions.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

TEST(LaunchPositions, RegionsAndTheirStatusTexts) {
    const Rope text("ab\ncd\nxyz\n\xC3\xA9t\xC3\xA9");
    const struct {
        const char* name;
        LaunchPositions positions;
        std::string status;
    } cases[] = {
        {"line 3 column 5 stops at the line end", {3, 5, {}, {}}, "Placed caret at byte 9 from the command line"},
        {"column without a line is on line 1", {{}, 2, {}, {}}, "Placed caret at byte 1 from the command line"},
        {"columns count characters", {4, 2, {}, {}}, "Placed caret at byte 12 from the command line"},
        {"line 0", {0, {}, {}, {}}, "Command-line navigation: Line must be between 1 and 4"},
        {"byte position", {1, 1, 4, {}}, "Placed caret at byte 4 from the command line"},
        {"byte inside a character",
         {{}, {}, 11, {}},
         "Command-line navigation: Offset 11 is inside a UTF-8 character; use a character boundary"},
        {"range clamped and moved back", {1, 1, 4, Ranges{{2, 999}}}, "Selected bytes 2–15 from the command line"},
        {"two ranges", {{}, {}, {}, Ranges{{0, 1}, {11, 3}}}, "Placed 2 command-line selections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto regions = resolve_launch_regions(text, c.positions);
        EXPECT_EQ(regions ? launch_regions_status(*regions) : regions.error(), c.status);
    }
    EXPECT_EQ(resolve_launch_regions(text, {{}, {}, {}, Ranges{{0, 1}, {11, 3}}})->at(1),
              (LaunchRegion{10, 3}));  // start inside "é" moves back, start and end are not swapped
    EXPECT_TRUE(resolve_launch_regions(text, {{}, {}, {}, Ranges{}})->empty());
    EXPECT_TRUE(resolve_launch_regions(text, {})->empty());
    EXPECT_EQ(resolve_launch_regions(Rope(""), {{}, {}, 1, {}}).error(),
              "Command-line navigation: Offset must be between 0 and 0");
}

}  // namespace
}  // namespace quillmark
