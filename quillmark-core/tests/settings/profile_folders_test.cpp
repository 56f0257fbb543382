/*
 * Derives the per-user profile folders from environment variables and checks them. An absolute XDG
 * home is used as it is, otherwise the usual folder under HOME takes its place, and the product
 * path and a last config or data folder are appended.
 */
#include "quillmark/settings/profile_folders.hpp"

#include <gtest/gtest.h>

#include "environment_override.hpp"

namespace quillmark {
namespace {

using testing::EnvironmentOverride;

TEST(ProfileFolders, FromXdgHomesOrTheHomeFolder) {
    {
        EnvironmentOverride env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}});
        const auto folders = profile_folders();
        ASSERT_TRUE(folders);
        EXPECT_EQ(folders->product_path, std::filesystem::path("Quillmark/Quillmark"));
        EXPECT_EQ(folders->config, std::filesystem::path("/cfg/Quillmark/Quillmark/config"));
        EXPECT_EQ(folders->local_data, std::filesystem::path("/data/Quillmark/Quillmark/data"));
    }
    {
        // Relative and empty XDG values are ignored.
        EnvironmentOverride env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}});
        // Neither XDG value is usable here, so both folders come from HOME: /home/u gives
        // /home/u/.config for config and /home/u/.local/share for data.
        const auto folders = profile_folders();
        ASSERT_TRUE(folders);
        EXPECT_EQ(folders->config, std::filesystem::path("/home/u/.config/Quillmark/Quillmark/config"));
        EXPECT_EQ(folders->local_data, std::filesystem::path("/home/u/.local/share/Quillmark/Quillmark/data"));
    }
}

// Without HOME the data folder has no source, so the result is empty although the config folder is
// known.
TEST(ProfileFolders, NoHalfSet) {
    EnvironmentOverride env({{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", std::nullopt}});
    EXPECT_EQ(known_folder_path(KnownFolder::roaming_app_data), std::filesystem::path("/cfg"));
    EXPECT_EQ(known_folder_path(KnownFolder::local_app_data), std::nullopt);
    EXPECT_FALSE(profile_folders().has_value());
}

}  // namespace
}  // namespace quillmark
