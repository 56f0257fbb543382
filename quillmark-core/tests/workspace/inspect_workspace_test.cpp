// qm-inspect workspace index and rows print compact JSON lines in fixed key order, as a reviewer
// reads them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs the program named by QM_INSPECT_BINARY on a small scratch tree and compares its output byte
// for byte for a full index, an expanded tree, a filtered list and a root that does not exist.
TEST(InspectWorkspace, IndexAndRowsPrintTheirLines) {
    ScratchDir dir;
    dir.write("root/src/main.c", "");
    dir.write("root/domain.c", "");
    dir.write("root/.git/HEAD", "");
    // The expected lines embed this path, so it is resolved first; a scratch folder reached
    // through a link could otherwise be spelled differently in the output.
    const fs::path root = fs::canonical(dir / "root");
    const auto index = testing::run_inspect(QM_INSPECT_BINARY, dir, {"workspace", "index", root.string()});
    EXPECT_EQ(index.status, 0);
    // The three items are src, domain.c and src/main.c; .git adds neither an item nor a skip.
    // Doubled braces are how fmt writes a single one.
    EXPECT_EQ(index.out,
              fmt::format("{{\"root\":\"{}\",\"items\":3,\"skipped\":0,\"limit_reached\":false,\"errors\":0}}\n"
                          "{{\"path\":\"src\",\"kind\":\"folder\"}}\n"
                          "{{\"path\":\"domain.c\",\"kind\":\"file\"}}\n"
                          "{{\"path\":\"src/main.c\",\"kind\":\"file\"}}\n"
                          "{{\"report\":\"Workspace ready: 1 roots, 3 items\"}}\n",
                          root.string()));
    const auto rows =
        testing::run_inspect(QM_INSPECT_BINARY, dir, {"workspace", "rows", "--expand", "src", root.string()});
    EXPECT_EQ(rows.out, fmt::format("{{\"row\":\"root\",\"root\":\"{}\"}}\n"
                                    "{{\"row\":\"entry\",\"path\":\"src\",\"kind\":\"folder\"}}\n"
                                    "{{\"row\":\"entry\",\"path\":\"src/main.c\",\"kind\":\"file\"}}\n"
                                    "{{\"row\":\"entry\",\"path\":\"domain.c\",\"kind\":\"file\"}}\n",
                                    root.string()));
    const auto filtered = testing::run_inspect(
        QM_INSPECT_BINARY, dir, {"workspace", "rows", "--filter", "MAIN", "--limit", "1", root.string()});
    // Both main.c and domain.c contain the filter, but a name that starts with it ranks higher, so
    // the limit of 1 leaves src/main.c.
    EXPECT_EQ(filtered.out, "{\"row\":\"entry\",\"path\":\"src/main.c\",\"kind\":\"file\"}\n");
    const auto failed = testing::run_inspect(QM_INSPECT_BINARY, dir, {"workspace", "index", (dir / "none").string()});
    EXPECT_EQ(failed.status, 1);
    // The path stands twice, as the prefix of the error and inside its message.
    EXPECT_EQ(failed.out,
              fmt::format("{{\"error\":\"{0}: workspace root is not a directory: {0}\"}}\n", (dir / "none").string()));
}

}  // namespace
}  // namespace quillmark
