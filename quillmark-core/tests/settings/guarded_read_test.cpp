#include "quillmark/settings/guarded_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "quillmark/base/hash.hpp"
#include "quillmark/settings/profile_error.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

TEST(ReadSettingsText, MissingFileOrFolderIsAbsent) {
    ScratchDir dir;
    EXPECT_EQ(read_settings_text(dir / "settings.json").value(), std::nullopt);
    EXPECT_EQ(read_settings_text(dir / "no" / "settings.json").value(), std::nullopt);
    EXPECT_EQ(read_settings_hashed(dir / "settings.json").value(), std::nullopt);
}

TEST(ReadSettingsText, ReadsBytesAndHashesThem) {
    ScratchDir dir;
    const std::string bytes = "\xEF\xBB\xBF{\"version\": 66}";
    const auto path = dir.write("settings.json", bytes);
    EXPECT_EQ(read_settings_text(path).value(), bytes);
    EXPECT_EQ(read_settings_hashed(path).value(), sha256_hex(bytes));
    // A hard link is an ordinary file.
    std::filesystem::create_hard_link(path, dir / "hard.json");
    EXPECT_EQ(read_settings_text(dir / "hard.json").value(), bytes);
}

TEST(ReadSettingsText, SizeLimitIsExact) {
    ScratchDir dir;
    const auto at_limit = dir.write("a.json", std::string(profile_settings_limit, ' '));
    EXPECT_EQ(read_settings_text(at_limit).value()->size(), profile_settings_limit);
    const auto over = dir.write("b.json", std::string(profile_settings_limit + 1, ' '));
    ASSERT_FALSE(read_settings_text(over));
    EXPECT_EQ(profile_error_text(read_settings_text(over).error()), "profile settings exceed the 8388608-byte limit");
}

TEST(ReadSettingsText, RefusesLinksAndNonRegularFiles) {
    ScratchDir dir;
    const auto target = dir.write("real.json", "{}");
    std::filesystem::create_symlink(target, dir / "settings.json");
    const auto linked = read_settings_text(dir / "settings.json");
    ASSERT_FALSE(linked);
    EXPECT_EQ(profile_error_text(linked.error()),
              "profile settings must not be read or written through a symbolic link");

    std::filesystem::create_directory(dir / "folder.json");
    EXPECT_EQ(read_settings_text(dir / "folder.json").error().kind, ProfileErrorKind::io);

    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(read_settings_text(dir / "fifo.json").error().kind, ProfileErrorKind::io);
}

TEST(ProfileErrorText, AllKindsInOrder) {
    struct Case {
        ProfileError error;
        std::string text;
    };
    const std::vector<Case> cases = {
        {profile_error(ProfileErrorKind::io, "disk full"),
         "profile redirect metadata could not be read or written: disk full"},
        {profile_error(ProfileErrorKind::settings_file,
                       "settings version 67 is newer than this Quillmark build supports"),
         "profile settings could not be read or written: settings version 67 is newer than this Quillmark build "
         "supports"},
        {profile_error(ProfileErrorKind::redirect_too_large), "profile redirect metadata exceeds the 16384-byte limit"},
        {ProfileError{ProfileErrorKind::unsupported_redirect_version, {}, 2, std::nullopt},
         "profile redirect metadata version 2 is not supported"},
        {profile_error(ProfileErrorKind::custom_path_too_long), "the custom profile path exceeds the 4096-byte limit"},
        {profile_error(ProfileErrorKind::dot_components),
         "the custom profile path must not contain '.' or '..' components"},
        {profile_error(ProfileErrorKind::custom_and_fallback_unavailable, "x"),
         "the custom profile and local fallback are unavailable: x"},
    };
    for (const auto& c : cases) EXPECT_EQ(profile_error_text(c.error), c.text);
    EXPECT_EQ(static_cast<int>(ProfileErrorKind::custom_and_fallback_unavailable), 22);
}

}  // namespace
}  // namespace quillmark
