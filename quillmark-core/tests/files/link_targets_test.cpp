// Where a followed link goes: web addresses at once, file: URLs of this machine to a decoded local
// path, file: URLs of other hosts or with broken paths nowhere, other schemes after a question.
#include "quillmark/files/link_targets.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(LinkTargetsTest, EachLinkTakesItsRoad) {
    struct Case {
        const char* link;
        LinkRoad road;
        const char* path;
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", LinkRoad::web, ""},
        {"HTTP://example.org", LinkRoad::web, ""},
        {"git://example.org/repo.git", LinkRoad::after_question, ""},
        {"mailto:someone@example.org", LinkRoad::after_question, ""},
        {"file:///tmp/run%20me.sh", LinkRoad::local_file, "/tmp/run me.sh"},
        {"FILE://LocalHost/tmp/a.txt#top", LinkRoad::local_file, "/tmp/a.txt"},
        {"file:/tmp/a.txt?x=1", LinkRoad::local_file, "/tmp/a.txt"},
        {"file://server/share/a.txt", LinkRoad::refused, ""},
        {"file://", LinkRoad::refused, ""},
        {"file:relative/a.txt", LinkRoad::refused, ""},
        {"file:///tmp/broken%2", LinkRoad::refused, ""},
        {"file:///tmp/nul%00byte", LinkRoad::refused, ""},
        {"file:///tmp/%ff", LinkRoad::refused, ""},
        {"no scheme", LinkRoad::refused, ""},
    };
    for (const Case& c : cases) {
        const LinkTarget target = link_target(c.link);
        EXPECT_EQ(target.road, c.road) << c.link;
        EXPECT_EQ(target.path, std::filesystem::path(c.path)) << c.link;
    }
    EXPECT_EQ(open_link_question("git://h/r"), "Open git://h/r with its default handler?");
    EXPECT_EQ(link_not_a_regular_file_text("file:///dev/null"), "Could not open file:///dev/null: not a regular file");
}

}  // namespace
}  // namespace quillmark
