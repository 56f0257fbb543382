/*
 * Pins down how a settings file is read before it is parsed, and the wording of the profile
 * errors. A read has three outcomes: the bytes, an empty optional when there is no file, or an
 * error when something is there that cannot or must not be read. The hashing variant gives the
 * SHA-256 digest in place of the bytes. The read tests each work in their own scratch folder,
 * while the error table at the end needs no files.
 */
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
    // The parent folder is missing as well, and that too counts as absent, not as an io error.
    EXPECT_EQ(read_settings_text(dir / "no" / "settings.json").value(), std::nullopt);
    EXPECT_EQ(read_settings_hashed(dir / "settings.json").value(), std::nullopt);
}

TEST(ReadSettingsText, ReadsBytesAndHashesThem) {
    ScratchDir dir;
    // The text opens with a UTF-8 byte order mark. It must come back with the rest, since the read
    // hands over the raw bytes.
    const std::string bytes = "\xEF\xBB\xBF{\"version\": 66}";
    const auto path = dir.write("settings.json", bytes);
    EXPECT_EQ(read_settings_text(path).value(), bytes);
    // The digest covers the same raw bytes, mark included, so it can be compared with a hash of
    // the file itself.
    EXPECT_EQ(read_settings_hashed(path).value(), sha256_hex(bytes));
    // A hard link is an ordinary file.
    std::filesystem::create_hard_link(path, dir / "hard.json");
    EXPECT_EQ(read_settings_text(dir / "hard.json").value(), bytes);
}

TEST(ReadSettingsText, SizeLimitIsExact) {
    ScratchDir dir;
    // Spaces alone are not a valid JSON document, but the read does not parse them. Exactly
    // 8388608 bytes pass and 8388609 fail.
    const auto at_limit = dir.write("a.json", std::string(profile_settings_limit, ' '));
    EXPECT_EQ(read_settings_text(at_limit).value()->size(), profile_settings_limit);
    const auto over = dir.write("b.json", std::string(profile_settings_limit + 1, ' '));
    ASSERT_FALSE(read_settings_text(over));
    EXPECT_EQ(profile_error_text(read_settings_text(over).error()), "profile settings exceed the 8388608-byte limit");
}

TEST(ReadSettingsText, RefusesLinksAndNonRegularFiles) {
    ScratchDir dir;
    const auto target = dir.write("real.json", "{}");
    // The target is a small regular file, so the link alone causes the refusal, and it has an
    // error text of its own.
    std::filesystem::create_symlink(target, dir / "settings.json");
    const auto linked = read_settings_text(dir / "settings.json");
    ASSERT_FALSE(linked);
    EXPECT_EQ(profile_error_text(linked.error()),
              "profile settings must not be read or written through a symbolic link");

    std::filesystem::create_directory(dir / "folder.json");
    // A folder does exist under this name, so it must not be reported as absent.
    EXPECT_EQ(read_settings_text(dir / "folder.json").error().kind, ProfileErrorKind::io);

    // Opening a FIFO for reading normally waits for a writer, and none comes here, so the test
    // would hang if the read opened it in the usual blocking way.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    EXPECT_EQ(read_settings_text(dir / "fifo.json").error().kind, ProfileErrorKind::io);
}

// The whole table of profile errors, value by value, with their payloads in the text.
TEST(ProfileErrorText, AllKindsInOrder) {
    using K = ProfileErrorKind;
    struct Case {
        ProfileError error;
        std::string text;
    };
    // A row's position is the value of its kind: unsupported_redirect_version stands at index 8
    // and must have the value 8. A new kind needs its row at the matching place. The row at index
    // 8 is built without the helper because its payload is the number 2, not a text.
    const std::vector<Case> cases = {
        {profile_error(K::io, "disk full"), "profile redirect metadata could not be read or written: disk full"},
        {profile_error(K::json, "trailing characters"),
         "profile redirect metadata contains invalid JSON: trailing characters"},
        {profile_error(K::settings_file, "settings version 67 is newer than this Quillmark build supports"),
         "profile settings could not be read or written: settings version 67 is newer than this Quillmark build "
         "supports"},
        {profile_error(K::redirect_too_large), "profile redirect metadata exceeds the 16384-byte limit"},
        {profile_error(K::redirect_symlink),
         "profile redirect metadata must not be read or written through a symbolic link"},
        {profile_error(K::settings_too_large), "profile settings exceed the 8388608-byte limit"},
        {profile_error(K::settings_symlink), "profile settings must not be read or written through a symbolic link"},
        {profile_error(K::settings_changed_while_reading), "profile settings changed while they were being read"},
        {ProfileError{K::unsupported_redirect_version, {}, 2, std::nullopt},
         "profile redirect metadata version 2 is not supported"},
        {profile_error(K::missing_custom_root), "enabled profile redirect metadata does not contain a custom root"},
        {profile_error(K::relative_custom_path), "the custom profile path must be absolute"},
        {profile_error(K::custom_path_too_long), "the custom profile path exceeds the 4096-byte limit"},
        {profile_error(K::dot_components), "the custom profile path must not contain '.' or '..' components"},
        {profile_error(K::custom_root_unavailable, "No such file or directory"),
         "the custom profile root is unavailable: No such file or directory"},
        {profile_error(K::custom_root_not_directory), "the custom profile root must be an existing directory"},
        {profile_error(K::custom_root_symlink), "the custom profile root must not traverse symbolic links"},
        {profile_error(K::custom_root_is_local), "the custom profile root resolves to the local profile"},
        {profile_error(K::selected_profile_differs),
         "the selected profile already contains different settings; no files were overwritten"},
        {profile_error(K::custom_settings_changed),
         "custom settings changed after they were loaded; no files were overwritten"},
        {profile_error(K::active_settings_changed),
         "the active profile settings changed while the new profile was being selected"},
        {profile_error(K::local_settings_changed),
         "the local settings changed while redirection was active; redirection was kept"},
        {profile_error(K::custom_root_changed),
         "the custom profile root changed during validation; no redirect was committed"},
        {profile_error(K::custom_and_fallback_unavailable, "x"),
         "the custom profile and local fallback are unavailable: x"},
    };
    // Checked before the loop, so that a dropped or added row is reported as such and not as a run
    // of shifted values.
    ASSERT_EQ(cases.size(), 23u);
    for (std::size_t value = 0; value < cases.size(); ++value) {
        EXPECT_EQ(static_cast<std::size_t>(cases[value].error.kind), value);
        EXPECT_EQ(profile_error_text(cases[value].error), cases[value].text);
    }
}

}  // namespace
}  // namespace quillmark
