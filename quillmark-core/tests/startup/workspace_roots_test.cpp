/*
 * Checks how workspace folders become a list of distinct canonical roots, and the message that
 * names the roots added.
 */
#include "quillmark/startup/workspace_roots.hpp"

#include <gtest/gtest.h>

#include "quillmark/base/paths.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(WorkspaceRootList, FoldersBecomeCanonicalOnceEachInTheirOrder) {
    const ScratchDir dir;
    std::filesystem::create_directories(dir / "b");
    std::filesystem::create_directories(dir / "a");
    const auto a = std::filesystem::canonical(dir / "a");
    const auto b = std::filesystem::canonical(dir / "b");
    // "gone" does not exist, so this cannot be made canonical. Expecting it back with its ".."
    // intact also shows that it is not tidied as text.
    const std::filesystem::path missing = dir / "gone" / ".." / "gone";
    const std::vector<std::filesystem::path> folders = {dir / "b", dir / "a" / ".", dir / "b" / ".." / "b", missing};
    // A folder that cannot be made canonical is kept as given.
    EXPECT_EQ(workspace_root_list(folders), (std::vector<std::filesystem::path>{b, a, missing}));
    EXPECT_TRUE(workspace_root_list({}).empty());
}

TEST(AddedWorkspaceRootsText, NamesEveryRoot) {
    const std::vector<std::filesystem::path> one = {"/data/notes"};
    EXPECT_EQ(added_workspace_roots_text(one), "Added workspace root: " + display_path("/data/notes"));
    const std::vector<std::filesystem::path> two = {"/data/notes", "/srv/site"};
    // The prefix appears once, with "; " between roots. display_path builds the expected text too,
    // so the test does not depend on how it writes a path.
    EXPECT_EQ(added_workspace_roots_text(two),
              "Added workspace root: " + display_path("/data/notes") + "; " + display_path("/srv/site"));
}

}  // namespace
}  // namespace quillmark
