/*
 * Runs the choice of profile at program start against real folders on disk: a launch folder, the
 * per-user profile, or a custom root reached through a redirect file. The fixture names the
 * per-user folders under a scratch folder, the tests put settings, redirect and fallback files
 * there, and start() makes one selection with a fixed clock. Outcomes are told apart by a marked
 * number in the settings, the reported source and the status text. The last test also passes the
 * selection on to a save, because what was found at start decides how the file may be written.
 */
#include "quillmark/settings/profile_resolution.hpp"

#include <gtest/gtest.h>

#include "quillmark/base/hash.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/profile_redirect.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Differs from the defaults in one number only, so a test can tell which file was loaded. Pass a
// value other than 10, the default, or a loaded file looks the same as the defaults.
Settings marked(std::uint8_t max_files) {
    Settings settings = default_settings();
    settings.recent_file_history.max_files = max_files;
    return settings;
}

// Gives the exact bytes the settings writer produces, so the result serves both as file content
// and as the expected value in byte and hash comparisons.
std::string document(const Settings& settings) { return settings_to_json(settings).value(); }

// A profile tree on disk: the per-user folders under one scratch folder and a custom root.
class ProfileStart : public ::testing::Test {
protected:
    // The config folder is only named, not created, so a test begins as on a machine without a
    // profile. The custom root must exist before canonical() is called, and is kept in canonical
    // form because the selection reports it that way.
    ProfileStart() {
        folders.product_path = "Quillmark/Quillmark";
        folders.config = dir / "config";
        folders.local_data = dir / "data";
        std::filesystem::create_directories(dir / "custom");
        custom_root = std::filesystem::canonical(dir / "custom");
    }

    // Either argument left out stands for a flag or variable that was not given. The clock is
    // fixed at 19:00 on 16 December 2026, which is where the suffix 20261216T190000Z in the
    // expected backup names comes from.
    ProfileSelection start(std::optional<std::string> settings_dir = std::nullopt,
                           std::optional<std::string> env = std::nullopt) {
        ProfileStartInputs inputs;
        inputs.settings_dir = std::move(settings_dir);
        inputs.profile_dir_env = std::move(env);
        inputs.folders = folders;
        inputs.now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + std::chrono::hours{19};
        return select_profile_at_start(inputs);
    }

    // Writes an enabled redirect without checking that the root exists, so tests can point it at a
    // folder that is not there. A failed ASSERT here leaves only this helper; the calling test
    // goes on.
    void redirect_to(const std::filesystem::path& root) {
        ProfileRedirect redirect;
        redirect.enabled = true;
        redirect.custom_root = root;
        ASSERT_TRUE(write_profile_redirect(folders.config, redirect));
    }

    ScratchDir dir;
    ProfileFolders folders;
    std::filesystem::path custom_root;
};

TEST_F(ProfileStart, FreshMachine) {
    const auto selection = start();
    EXPECT_EQ(selection.profile.source, SettingsSource::local_profile);
    EXPECT_EQ(selection.profile.settings, default_settings());
    // The path is set although no such file exists yet: it is where a later save goes, and an
    // absent file is no reason for a status text.
    EXPECT_EQ(selection.profile.settings_path, folders.config / "settings.json");
    EXPECT_EQ(selection.profile.status_text, std::nullopt);
    EXPECT_EQ(selection.local_profile_folder, folders.config);
}

// Redirects to folders that do not exist lie both in the launch folder and in the per-user folder.
// Following either one would lose the launch settings, so the marked 7 shows that neither was
// used.
TEST_F(ProfileStart, ExplicitFolderWinsAndNeverReadsARedirect) {
    dir.write("launch/settings.json", document(marked(7)));
    dir.write("launch/profile-redirect.json", R"({"version":1,"enabled":true,"custom_root":"/nowhere"})");
    redirect_to("/also/nowhere");
    const auto launch = std::filesystem::canonical(dir / "launch");
    // The first round gives the flag together with a competing variable, and the flag wins; the
    // second gives the variable alone. Both must end in the same selection.
    for (const auto& [flag, env] :
         {std::pair<std::optional<std::string>, std::optional<std::string>>{launch.string(), std::string("/ignored")},
          {std::nullopt, launch.string()}}) {
        const auto selection = start(flag, env);
        EXPECT_EQ(selection.profile.source, SettingsSource::launch_override);
        EXPECT_EQ(selection.profile.settings.recent_file_history.max_files, 7);
        EXPECT_EQ(selection.profile.settings_path, launch / "settings.json");
        EXPECT_EQ(selection.profile.status_text, std::nullopt);
        EXPECT_EQ(selection.local_profile_folder, std::nullopt);
    }
    // An empty environment value counts as unset.
    EXPECT_NE(start(std::nullopt, std::string()).profile.source, SettingsSource::launch_override);
}

TEST_F(ProfileStart, CustomProfileLoadsAndRefreshesTheFallback) {
    dir.write("custom/settings.json", document(marked(3)));
    redirect_to(custom_root);
    const auto selection = start();
    EXPECT_EQ(selection.profile.source, SettingsSource::custom_profile);
    EXPECT_EQ(selection.profile.root, custom_root);
    EXPECT_EQ(selection.profile.settings.recent_file_history.max_files, 3);
    // The digest covers the bytes of the file as stored, not the parsed record, so it can be
    // compared with a hash of the same text.
    EXPECT_EQ(selection.profile.digest, sha256_hex(document(marked(3))));
    // Start copies the custom settings into the local fallback file, so a later start without the
    // custom root still has the values last seen.
    EXPECT_EQ(load_settings(fallback_settings_path(folders.config))->recent_file_history.max_files, 3);
}

// Only the two ends of the status text are compared, since the words between them may come from
// the operating system and differ between machines.
struct UnavailableCase {
    std::string name;
    bool remove_root;
    bool with_fallback;
    std::string status_start;
    std::string status_end;
};

TEST_F(ProfileStart, CustomProfileUnavailable) {
    // The rows differ in what is lost. With a fallback copy its settings are used; without one the
    // local settings are used, still read-only, and the text names the absent cache twice, once as
    // the cause and once as the result.
    const std::vector<UnavailableCase> cases = {
        {"missing root, fallback present", true, true,
         "Custom profile root is unavailable: the custom profile root is unavailable: ",
         "; using the last known settings read-only until the profile returns"},
        {"missing settings.json, fallback present", false, true,
         "Custom profile settings are unavailable: settings.json is missing",
         "; using the last known settings read-only until the profile returns"},
        {"missing root, no fallback", true, false,
         "Profile redirect metadata could not be trusted: the custom profile and local fallback are unavailable: "
         "no last-known-good settings cache exists",
         "; last-known-good settings are unavailable (no last-known-good settings cache exists), so local settings "
         "are active read-only"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so a fallback file or redirect left by one row cannot
        // change the outcome of the next. Changing folders.config makes both redirect_to() and
        // start() use it.
        ScratchDir case_dir;
        folders.config = case_dir / "config";
        std::filesystem::create_directories(case_dir / "root");
        const auto root = std::filesystem::canonical(case_dir / "root");
        redirect_to(root);
        if (c.with_fallback) case_dir.write("config/profile-fallback-settings.json", document(marked(4)));
        // The root is removed only now because canonical() above needs an existing folder.
        if (c.remove_root) std::filesystem::remove_all(root);
        const auto profile = start().profile;
        EXPECT_EQ(profile.source, SettingsSource::read_only_fallback) << c.name;
        // Without a settings path there is no file a save could go to, which is what makes the
        // fallback read-only.
        EXPECT_EQ(profile.settings_path, std::nullopt) << c.name;
        ASSERT_TRUE(profile.status_text) << c.name;
        EXPECT_TRUE(profile.status_text->starts_with(c.status_start)) << *profile.status_text;
        EXPECT_TRUE(profile.status_text->ends_with(c.status_end)) << *profile.status_text;
        // 4 is the number in the fallback copy; 10 is the default, seen when neither a copy nor a
        // local file exists.
        EXPECT_EQ(profile.settings.recent_file_history.max_files, c.with_fallback ? 4 : 10) << c.name;
    }
}

TEST_F(ProfileStart, CorruptRedirectUsesTheCopyReadOnly) {
    // The key appears twice with opposite values. Taking either one would be a guess about whether
    // redirection is on, so the whole redirect is refused.
    dir.write("config/profile-redirect.json", "{\"version\": 1, \"enabled\": true, \"enabled\": false}");
    dir.write("config/profile-fallback-settings.json", document(marked(5)));
    const auto profile = start().profile;
    EXPECT_EQ(profile.source, SettingsSource::read_only_fallback);
    EXPECT_EQ(profile.root, folders.config);
    ASSERT_TRUE(profile.status_text);
    EXPECT_TRUE(profile.status_text->starts_with(
        "Profile redirect metadata could not be trusted: profile redirect metadata contains invalid JSON: "));
    EXPECT_TRUE(
        profile.status_text->ends_with("; using the last known settings read-only until the profile is repaired"));

    // Well-formed JSON with an unknown version is refused too, and here the text names the
    // version.
    dir.write("config/profile-redirect.json", R"({"version": 2, "enabled": true})");
    EXPECT_TRUE(start().profile.status_text->starts_with(
        "Profile redirect metadata could not be trusted: profile redirect metadata version 2 is not supported"));
}

TEST_F(ProfileStart, UnreadableLocalSettingsAreKeptNotOverwritten) {
    dir.write("config/settings.json", "{ not json");
    auto profile = start().profile;
    EXPECT_EQ(profile.source, SettingsSource::local_profile);
    EXPECT_EQ(profile.settings, default_settings());
    EXPECT_EQ(profile.settings_path, folders.config / "settings.json");
    // The guard travels with the selection: the broken file stays in place at start and is moved
    // to the backup name only when settings are next saved.
    EXPECT_EQ(profile.guard, SettingsFileGuard::move_aside);
    EXPECT_EQ(profile.unreadable_backup, folders.config / "settings.json.unreadable-20261216T190000Z");
    ASSERT_TRUE(profile.status_text);
    // The status text is built from the first failure, the local failure and the fate of the file;
    // the parser's own detail between them is left unchecked.
    EXPECT_TRUE(profile.status_text->starts_with(
        "Profile redirect metadata could not be trusted: profile settings could not be read or written: settings "
        "contain invalid JSON: "));
    EXPECT_NE(profile.status_text->find("; local settings could not be loaded and defaults are active: "),
              std::string::npos);
    EXPECT_TRUE(profile.status_text->ends_with(
        "; the unreadable file will be kept as settings.json.unreadable-20261216T190000Z when settings are next "
        "saved"));

    // 67 is one above the version 66 that the writer puts out, so the file counts as coming from a
    // newer program and is kept from being overwritten instead of being moved aside.
    dir.write("config/settings.json", R"({"version": 67})");
    profile = start().profile;
    EXPECT_EQ(profile.guard, SettingsFileGuard::newer_version);
    EXPECT_TRUE(profile.status_text->ends_with("; settings.json will not be overwritten by this older version"));
}

// No settings file is read or written through a symbolic link, in any profile: a linked
// settings.json is unreadable at start, the link is put aside at the first save (its target never
// touched) and a plain file takes its place; a custom profile falls back to its last known copy.
TEST_F(ProfileStart, SymbolicLinkSettingsFileIsNeverReadOrWrittenThrough) {
    const std::string link_refusal = "profile settings must not be read or written through a symbolic link";
    const std::string kept =
        "; the unreadable file will be kept as settings.json.unreadable-20261216T190000Z when "
        "settings are next saved";
    // The link target holds valid settings with the mark 9, so defaults in the result prove that
    // the link was not followed.
    const auto real = dir.write("dotfiles/settings.json", document(marked(9)));
    std::filesystem::create_directories(folders.config);
    std::filesystem::create_symlink(real, folders.config / "settings.json");
    auto selection = start();
    EXPECT_EQ(selection.profile.source, SettingsSource::local_profile);
    EXPECT_EQ(selection.profile.settings, default_settings());
    EXPECT_EQ(selection.profile.settings_path, folders.config / "settings.json");
    EXPECT_EQ(selection.profile.status_text,
              "Profile redirect metadata could not be trusted: " + link_refusal +
                  "; local settings could not be loaded and defaults are active: " + link_refusal + kept);
    ProfileState state = profile_state_from(selection);
    // An empty result means the save succeeded. It renames the link itself, not its target, and
    // then writes a plain file under the old name.
    EXPECT_EQ(persist_settings_record(state, marked(5), selection.profile.settings_path), std::nullopt);
    EXPECT_FALSE(std::filesystem::is_symlink(folders.config / "settings.json"));
    EXPECT_EQ(testing::read_file_bytes(folders.config / "settings.json"), document(marked(5)));
    EXPECT_TRUE(std::filesystem::is_symlink(folders.config / "settings.json.unreadable-20261216T190000Z"));
    EXPECT_EQ(testing::read_file_bytes(real), document(marked(9)));

    // A link that appears while the program runs is refused, and its target keeps its bytes.
    std::filesystem::remove(folders.config / "settings.json");
    std::filesystem::create_symlink(real, folders.config / "settings.json");
    // The state has already put one file aside, so this second link is refused with an error text
    // instead of being moved.
    EXPECT_EQ(persist_settings_record(state, marked(6), selection.profile.settings_path),
              "Settings could not be saved: could not read or write settings: path is a symbolic link");
    EXPECT_EQ(testing::read_file_bytes(real), document(marked(9)));

    std::filesystem::create_directories(dir / "launch");
    std::filesystem::create_symlink(real, dir / "launch" / "settings.json");
    selection = start(std::filesystem::canonical(dir / "launch").string());
    EXPECT_EQ(selection.profile.source, SettingsSource::launch_override);
    EXPECT_EQ(selection.profile.settings, default_settings());
    // A launch folder involves no redirect, so its text lacks the redirect message, but the link
    // is refused and kept for the first save in the same way.
    EXPECT_EQ(selection.profile.status_text,
              "Settings could not be loaded and defaults are active: could not read or write settings: " +
                  link_refusal + kept);
    state = profile_state_from(selection);
    EXPECT_EQ(persist_settings_record(state, marked(2), selection.profile.settings_path), std::nullopt);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "launch" / "settings.json"));
    EXPECT_EQ(testing::read_file_bytes(dir / "launch" / "settings.json"), document(marked(2)));
    EXPECT_EQ(testing::read_file_bytes(real), document(marked(9)));

    // The three candidates carry different marks: 4 in the fallback copy, 3 behind the custom link
    // and 9 behind the earlier local link. Reading 4 shows that the copy was used.
    dir.write("config/profile-fallback-settings.json", document(marked(4)));
    std::filesystem::remove(folders.config / "settings.json");
    std::filesystem::create_symlink(dir.write("elsewhere.json", document(marked(3))), custom_root / "settings.json");
    redirect_to(custom_root);
    const auto custom = start().profile;
    EXPECT_EQ(custom.source, SettingsSource::read_only_fallback);
    EXPECT_EQ(custom.settings.recent_file_history.max_files, 4);
    EXPECT_EQ(custom.status_text, "Custom profile settings are unavailable: " + link_refusal +
                                      "; using the last known settings read-only until the profile returns");
}

}  // namespace
}  // namespace quillmark
