/*
 * Checks which folders may serve as a custom profile root, and that a validated root is still the
 * same folder when it is checked again later. Validation yields the canonical path together with
 * what the second check needs; its failures are compared by kind, or by text where the user sees
 * it. The file also covers the comparison of optional content hashes.
 */
#include "quillmark/settings/profile_root.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(ValidateCustomProfileRoot, PathRules) {
    struct Case {
        std::string path;
        ProfileErrorKind kind;
    };
    // The first four paths are refused for their form alone. The fourth has 4097 characters, a
    // slash and 4096 letters. The last one is well formed and fails only because nothing exists
    // there.
    const std::vector<Case> cases = {
        {"relative/root", ProfileErrorKind::relative_custom_path},
        {"/a/../b", ProfileErrorKind::dot_components},
        {"/a/./b", ProfileErrorKind::dot_components},
        {"/" + std::string(4096, 'x'), ProfileErrorKind::custom_path_too_long},
        {"/no/such/root/anywhere", ProfileErrorKind::custom_root_unavailable},
    };
    for (const auto& c : cases) {
        const auto result = validate_custom_profile_root(c.path);
        ASSERT_FALSE(result) << c.path;
        EXPECT_EQ(result.error().kind, c.kind) << c.path;
    }
}

TEST(ValidateCustomProfileRoot, DirectoriesLinksAndFiles) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "real" / "root");
    const auto validated = validate_custom_profile_root(dir / "real" / "root");
    ASSERT_TRUE(validated) << profile_error_text(validated.error());
    EXPECT_EQ(validated->canonical, std::filesystem::canonical(dir / "real" / "root"));

    const auto file = dir.write("file", "x");
    EXPECT_EQ(validate_custom_profile_root(file).error().kind, ProfileErrorKind::custom_root_not_directory);

    // The link is refused when it is the root itself, even though it leads to a real folder.
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    EXPECT_EQ(validate_custom_profile_root(dir / "link").error().kind, ProfileErrorKind::custom_root_symlink);
    // Below a link: the canonical form no longer passes through it, so it validates as the real folder.
    const auto below = validate_custom_profile_root(dir / "link" / "root");
    ASSERT_TRUE(below);
    EXPECT_EQ(below->canonical, validated->canonical);
}

TEST(CustomRootUnchanged, NoticesAReplacedDirectory) {
    ScratchDir dir;
    std::filesystem::create_directory(dir / "root");
    const auto validated = validate_custom_profile_root(dir / "root");
    ASSERT_TRUE(validated);
    EXPECT_TRUE(custom_root_unchanged(*validated));

    // The new folder has the same path as the old one, so comparing paths would notice nothing.
    // Renaming the old folder instead of deleting it keeps both alive, so the two cannot share a
    // file system identity.
    std::filesystem::rename(dir / "root", dir / "old");
    std::filesystem::create_directory(dir / "root");
    const auto changed = custom_root_unchanged(*validated);
    ASSERT_FALSE(changed);
    EXPECT_EQ(profile_error_text(changed.error()),
              "the custom profile root changed during validation; no redirect was committed");

    // With nothing at the path the error is a different one: unavailable, not changed.
    std::filesystem::remove(dir / "root");
    EXPECT_EQ(custom_root_unchanged(*validated).error().kind, ProfileErrorKind::custom_root_unavailable);
}

// Two absent hashes count as equal, while an absent and a present one differ, so a file that
// appeared counts as a change.
TEST(HashDiffers, AbsentAndPresent) {
    EXPECT_FALSE(hash_differs(std::nullopt, std::nullopt));
    EXPECT_TRUE(hash_differs(std::nullopt, "a"));
    EXPECT_TRUE(hash_differs("a", "b"));
    EXPECT_FALSE(hash_differs("a", "a"));
}

}  // namespace
}  // namespace quillmark
