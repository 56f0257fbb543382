/*
 * Switches a profile to a custom root and back, and checks the files each step leaves behind.
 * Going to a custom root writes the settings there, then a fallback copy beside the local
 * settings, and the redirect last; returning compares the local file with the hash kept in the
 * redirect before it writes. Nothing takes effect until a restart, so the tests read the files
 * directly. The same two operations are also run on threads that answer through a channel.
 */
#include "quillmark/settings/profile_switch.hpp"

#include <gtest/gtest.h>

#include "quillmark/settings/profile_redirect.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

// The number 6 marks the settings in use throughout the fixture; other numbers stand for files
// edited by someone else.
Settings marked(std::uint8_t max_files) {
    Settings settings = default_settings();
    settings.recent_file_history.max_files = max_files;
    return settings;
}

std::string document(const Settings& settings) { return settings_to_json(settings).value(); }

class ProfileSwitch : public ::testing::Test {
protected:
    // The local file starts out equal to the settings in use, so the hash recorded by a first
    // redirect is that of document(active).
    ProfileSwitch() {
        std::filesystem::create_directories(local);
        std::filesystem::create_directories(dir / "root");
        root = std::filesystem::canonical(dir / "root");
        dir.write("local/settings.json", document(active));
    }

    // Members are initialised in the order of declaration, and local is built from dir, so dir
    // must stay above it.
    ScratchDir dir;
    std::filesystem::path local = dir / "local";
    std::filesystem::path root;
    Settings active = marked(6);
};

TEST_F(ProfileSwitch, ToAnEmptyFolderAndBack) {
    const auto selected = select_custom_profile(local, root, active);
    ASSERT_TRUE(selected) << profile_error_text(selected.error());
    EXPECT_EQ(*selected, root);
    EXPECT_EQ(read_file_bytes(root / "settings.json"), document(active));
    EXPECT_EQ(read_file_bytes(fallback_settings_path(local)), document(active));
    // There are two layers: the outer one says whether the redirect could be read, the inner one
    // whether redirection is on. Both are needed before the root is used.
    const auto redirect = read_profile_redirect(local);
    ASSERT_TRUE(redirect && *redirect);
    EXPECT_EQ((*redirect)->custom_root, root);
    EXPECT_EQ(profile_switch_status_text(CustomProfileResult{root}),
              "Custom profile selected at " + root.string() + "; restart Quillmark to activate it");

    ASSERT_TRUE(select_local_profile(local, active));
    // The redirect file stays on disk but is marked as disabled, with root and hash set to null.
    // Reading it succeeds and yields no redirect.
    EXPECT_EQ(read_profile_redirect(local).value(), std::nullopt);
    EXPECT_EQ(
        read_file_bytes(redirect_metadata_path(local)),
        "{\n  \"version\": 1,\n  \"enabled\": false,\n  \"custom_root\": null,\n  \"local_settings_sha256\": null\n}");
}

TEST_F(ProfileSwitch, RefusalsWriteNothing) {
    // The local profile folder cannot be its own custom root.
    EXPECT_EQ(select_custom_profile(local, local, active).error().kind, ProfileErrorKind::custom_root_is_local);

    dir.write("root/settings.json", document(marked(2)));
    EXPECT_EQ(profile_error_text(select_custom_profile(local, root, active).error()),
              "the selected profile already contains different settings; no files were overwritten");
    EXPECT_EQ(read_file_bytes(root / "settings.json"), document(marked(2)));
    // The conflict is found before the first write, so neither the fallback copy nor the redirect
    // exists afterwards.
    EXPECT_FALSE(std::filesystem::exists(redirect_metadata_path(local)));
    EXPECT_FALSE(std::filesystem::exists(fallback_settings_path(local)));

    // The same settings in another layout are not different.
    dir.write("root/settings.json", "{\"recent_file_history\": {\"max_files\": 6}}");
    EXPECT_TRUE(select_custom_profile(local, root, active));
}

TEST_F(ProfileSwitch, RedirectIsWrittenLast) {
    // A folder stands where the fallback file should go, which makes that write fail.
    std::filesystem::create_directories(fallback_settings_path(local));  // the fallback copy cannot be written
    const auto failed = select_custom_profile(local, root, active);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ProfileErrorKind::io);
    // The custom settings were written before the failure and remain, but without a redirect the
    // next start still uses the local profile.
    EXPECT_EQ(read_file_bytes(root / "settings.json"), document(active));
    EXPECT_FALSE(std::filesystem::exists(redirect_metadata_path(local)));
}

TEST_F(ProfileSwitch, ReturningAfterTheLocalFileChanged) {
    ASSERT_TRUE(select_custom_profile(local, root, active));
    // The edit gives the local file a hash other than the recorded one, and the content 3 differs
    // from the 6 in use, so returning would lose the edit.
    dir.write("local/settings.json", document(marked(3)));
    EXPECT_EQ(profile_error_text(select_local_profile(local, active).error()),
              "the local settings changed while redirection was active; redirection was kept");
    EXPECT_TRUE(read_profile_redirect(local).value().has_value());

    // Edited, but now equal in content to the settings in use: the return goes on.
    dir.write("local/settings.json", "{\"recent_file_history\": {\"max_files\": 6}}");
    EXPECT_TRUE(select_local_profile(local, active));
    // The return rewrites the local file in the writer's own layout, replacing the short text
    // above.
    EXPECT_EQ(read_file_bytes(local / "settings.json"), document(active));
}

// Moving from one custom root to another keeps the hash of the local file as the first redirect
// recorded it: local edits made meanwhile still stop the return from overwriting them.
TEST_F(ProfileSwitch, SecondCustomRootKeepsTheFirstLocalHash) {
    ASSERT_TRUE(select_custom_profile(local, root, active));
    const auto first = read_profile_redirect(local).value();
    ASSERT_TRUE(first);
    dir.write("local/settings.json", document(marked(3)));
    std::filesystem::create_directories(dir / "second");
    // The folder must exist before it can be made canonical, and the redirect is compared in that
    // form.
    const auto second = std::filesystem::canonical(dir / "second");
    ASSERT_TRUE(select_custom_profile(local, second, active));
    const auto moved = read_profile_redirect(local).value();
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->custom_root, second);
    // Had the second switch hashed the local file again, the edit to 3 would count as the known
    // state and the return would overwrite it.
    EXPECT_EQ(moved->local_settings_sha256, first->local_settings_sha256);
    EXPECT_EQ(select_local_profile(local, active).error().kind, ProfileErrorKind::local_settings_changed);
    EXPECT_EQ(read_file_bytes(local / "settings.json"), document(marked(3)));
}

TEST_F(ProfileSwitch, NoRedirectMeansNothingToWrite) {
    // Returning when no redirect exists succeeds, and does not create a redirect file either.
    EXPECT_TRUE(select_local_profile(local, active));
    EXPECT_FALSE(std::filesystem::exists(redirect_metadata_path(local)));
}

TEST_F(ProfileSwitch, ThreadsAnswerThroughTheChannel) {
    // Both threads are joined before anything is received, so the channel must hold their answers
    // without blocking the senders. Joining the first before starting the second also fixes the
    // order of the answers.
    auto [sender, receiver] = make_channel<ProfileSwitchResult>(unbounded);
    // Passing the local folder as the custom root forces a refusal, which shows that errors travel
    // through the channel as well as successes.
    start_custom_profile_thread(local, local, active, sender).join();
    start_local_profile_thread(local, active, sender).join();
    const auto first = receiver.recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(profile_switch_status_text(*first),
              "Custom profile was not enabled: the custom profile root resolves to the local profile");
    const auto second = receiver.recv();
    ASSERT_TRUE(second);
    EXPECT_EQ(profile_switch_status_text(*second), "Local profile selected; restart Quillmark to activate it");
}

}  // namespace
}  // namespace quillmark
