// Where a followed link goes: file: URLs of this machine to a decoded local path, every other
// link (other schemes, other hosts, broken paths) to the system's handler as it stands.
#include "quillmark/files/link_targets.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(LinkTargetsTest, OnlyFileUrlsOfThisMachineNameALocalPath) {
    struct Case {
        const char* link;
        const char* path;  // empty: the link goes to the handler
    };
    const Case cases[] = {
        {"https://example.org/a?b=c", ""},
        {"git://example.org/repo.git", ""},
        {"mailto:someone@example.org", ""},
        {"file:///tmp/run%20me.sh", "/tmp/run me.sh"},
        {"FILE://LocalHost/tmp/a.txt#top", "/tmp/a.txt"},
        {"file:/tmp/a.txt?x=1", "/tmp/a.txt"},
        {"file://server/share/a.txt", ""},
        {"file://", ""},
        {"file:relative/a.txt", ""},
        {"file:///tmp/broken%2", ""},
        {"file:///tmp/nul%00byte", ""},
        {"file:///tmp/%ff", ""},
        {"no scheme", ""},
    };
    for (const Case& c : cases) {
        const auto path = file_url_local_path(c.link);
        if (*c.path == '\0') {
            EXPECT_EQ(path, std::nullopt) << c.link;
        } else {
            EXPECT_EQ(path, std::filesystem::path(c.path)) << c.link;
        }
    }
    EXPECT_EQ(link_not_a_regular_file_text("file:///dev/null"), "Could not open file:///dev/null: not a regular file");
}

}  // namespace
}  // namespace quillmark
