/*
 * Exercises saving a settings record under different profile states. A save returns no value when
 * it succeeded or had nothing to do, and otherwise the message for the user. The local profile
 * writes the path passed in; a custom profile takes its paths from the ProfileState and writes
 * settings.json in the custom root first, then the local fallback copy. The state is carried from
 * save to save: its custom_digest must match the file on disk or the save is refused, and a
 * successful write moves it on.
 */
#include "quillmark/settings/persist_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "file_faults.hpp"
#include "quillmark/base/hash.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/settings/settings_json.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;

// Records made with different numbers differ in this one field and so in their bytes, while the
// same number gives the same bytes. The tests use the number to tell which save reached the disk.
Settings marked(std::uint8_t max_files) {
    Settings settings = default_settings();
    settings.recent_file_history.max_files = max_files;
    return settings;
}

std::string document(const Settings& settings) { return settings_to_json(settings).value(); }

std::set<std::string> entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(PersistSettings, LocalProfileWritesCreatesAndRefuses) {
    ScratchDir dir;
    ProfileState profile;
    const auto path = dir / "new" / "folder" / "settings.json";
    EXPECT_EQ(persist_settings_record(profile, marked(4), path), std::nullopt);
    EXPECT_EQ(read_file_bytes(path), document(marked(4)));

    struct Refusal {
        SettingsSource source;
        bool change_in_progress;
        SettingsFileGuard guard;
        std::string text;
    };
    const std::vector<Refusal> refusals = {
        {SettingsSource::local_profile, true, SettingsFileGuard::none,
         "A profile change is in progress; this settings change was not saved"},
        {SettingsSource::read_only_fallback, false, SettingsFileGuard::none,
         "Settings are read-only while the custom profile is unavailable; this change was not saved"},
        {SettingsSource::launch_override, false, SettingsFileGuard::newer_version,
         "Settings are read-only because settings.json was written by a newer version of Quillmark; this change "
         "was not saved"},
    };
    for (const auto& refusal : refusals) {
        profile.source = refusal.source;
        profile.change_in_progress = refusal.change_in_progress;
        profile.guard = refusal.guard;
        // Record 9 differs from the stored 4, so a write despite the refusal would show in the
        // bytes.
        EXPECT_EQ(persist_settings_record(profile, marked(9), path), refusal.text);
        EXPECT_EQ(read_file_bytes(path), document(marked(4)));
    }

    ProfileState no_folder;
    // With no path there is nowhere to save, and that gives no message for the user.
    EXPECT_EQ(persist_settings_record(no_folder, marked(9), std::nullopt), std::nullopt);
}

// Recent files, search history, macros and SFTP hosts are the user's alone: settings.json is 0600
// in folders made 0700, and one an earlier run left readable by others is narrowed.
TEST(PersistSettings, SettingsFilesAreTheUsersAlone) {
    // Creating a folder applies the umask to the requested mode, so the expected value does the
    // same: with umask 0022, 0700 stays 0700. The file, by contrast, is expected to be exactly
    // 0600.
    const unsigned folder_mode = 0700 & ~testing::current_umask();
    ScratchDir dir;
    ProfileState profile;
    const auto path = dir / "profile" / "config" / "settings.json";
    ASSERT_EQ(persist_settings_record(profile, marked(4), path), std::nullopt);
    EXPECT_EQ(testing::mode_of(path), 0600U);
    EXPECT_EQ(testing::mode_of(dir / "profile"), folder_mode);
    EXPECT_EQ(testing::mode_of(dir / "profile" / "config"), folder_mode);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(persist_settings_record(profile, marked(5), path), std::nullopt);
    EXPECT_EQ(testing::mode_of(path), 0600U);

    // A custom profile's settings.json and the local fallback copy likewise.
    std::filesystem::create_directories(dir / "root");
    dir.write("root/settings.json", document(marked(5)));
    ASSERT_EQ(::chmod((dir / "root" / "settings.json").c_str(), 0664), 0);
    ProfileState custom;
    custom.source = SettingsSource::custom_profile;
    custom.custom_root = std::filesystem::canonical(dir / "root");
    custom.local_folder = dir / "local" / "config";
    // The digest must match the file just written, or the save would be refused as someone else's
    // change and the modes would stay untested.
    custom.custom_digest = sha256_hex(document(marked(5)));
    ASSERT_EQ(persist_settings_record(custom, marked(6), std::nullopt), std::nullopt);
    EXPECT_EQ(testing::mode_of(dir / "root" / "settings.json"), 0600U);
    EXPECT_EQ(testing::mode_of(dir / "local" / "config" / "profile-fallback-settings.json"), 0600U);
    EXPECT_EQ(testing::mode_of(dir / "local"), folder_mode);
}

TEST(PersistSettings, RecordTheLoaderWouldRefuseIsNotWritten) {
    // The largest macros the limits allow: 128 saved macros of 10000 steps each.
    Settings big = marked(7);
    // 1,280,000 steps leave about 6.5 bytes each under the 8388608-byte limit, and "text:x" alone
    // takes 8 with its quotes. The assertion below confirms that the record is too large, since
    // the rest would prove nothing otherwise.
    const std::vector<MacroStep> steps(max_macro_steps, MacroKeyStep{"text:x"});
    for (std::size_t i = 0; i < max_saved_macros; ++i) big.saved_macros.push_back({"m" + std::to_string(i), "", steps});
    ASSERT_GT(document(big).size(), profile_settings_limit);

    ScratchDir dir;
    const auto path = dir / "settings.json";
    ProfileState profile;
    ASSERT_EQ(persist_settings_record(profile, marked(4), path), std::nullopt);
    // The size is checked before the old file is replaced. Otherwise the larger file would be
    // saved once and then refused by the reader at the next load.
    EXPECT_EQ(persist_settings_record(profile, big, path),
              "Settings could not be saved: profile settings exceed the 8388608-byte limit");
    EXPECT_EQ(read_file_bytes(path), document(marked(4)));
}

TEST(PersistSettings, UnreadableFileIsMovedAsideBeforeTheFirstSave) {
    ScratchDir dir;
    const auto path = dir.write("settings.json", "{ broken");
    ProfileState profile;
    profile.guard = SettingsFileGuard::move_aside;
    profile.unreadable_backup = dir / "settings.json.unreadable-20261216T190000Z";
    EXPECT_EQ(persist_settings_record(profile, marked(2), path), std::nullopt);
    EXPECT_EQ(read_file_bytes(*profile.unreadable_backup), "{ broken");
    EXPECT_EQ(read_file_bytes(path), document(marked(2)));
    // Only once: the next save replaces the new file as usual.
    EXPECT_EQ(persist_settings_record(profile, marked(3), path), std::nullopt);
    // Moving the file aside again would have put record 2 in the backup and lost the broken
    // original.
    EXPECT_EQ(read_file_bytes(*profile.unreadable_backup), "{ broken");
    EXPECT_EQ(entries(dir.path()),
              (std::set<std::string>{"settings.json", "settings.json.unreadable-20261216T190000Z"}));
}

TEST(PersistSettings, FailedLocalWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    ScratchDir dir;
    const auto path = dir.write("settings.json", "old");
    ProfileState profile;
    std::optional<std::string> status;
    {
        // The settings document is longer than 64 bytes, so the write cannot complete. The block
        // ends the limit before the checks run.
        testing::FileSizeLimit limit(64);
        status = persist_settings_record(profile, marked(2), path);
    }
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Settings could not be saved: could not read or write settings: ")) << *status;
    EXPECT_EQ(read_file_bytes(path), "old");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"settings.json"});
}

ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    // ASSERT_EQ needs a void function, so this is EXPECT_EQ. A failed stat is reported and gives
    // 0, since info starts zeroed.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A store that changes nothing leaves the file as it is (the atomic write would give it a new
// inode); a changed record, or a file others may read, is written.
TEST(PersistSettings, AnUnchangedRecordIsNotWrittenAgain) {
    ScratchDir dir;
    ProfileState profile;
    const auto path = dir / "settings.json";
    ASSERT_EQ(persist_settings_record(profile, marked(4), path), std::nullopt);
    // The rows build on each other, starting from record 4 on disk: the same record is skipped,
    // record 5 is written, 5 again under mode 0644 is written to narrow the mode, and 5 under 0600
    // is skipped. Moving a row changes what the next one should expect.
    const struct {
        std::uint8_t record;
        unsigned mode;
        bool written;
    } cases[] = {{4, 0600, false}, {5, 0600, true}, {5, 0644, true}, {5, 0600, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Taken after chmod, which keeps the inode, so a difference below comes from the save.
        const ino_t before = inode_of(path);
        ASSERT_EQ(persist_settings_record(profile, marked(c.record), path), std::nullopt);
        EXPECT_EQ(inode_of(path) != before, c.written) << int(c.record) << " " << c.mode;
        EXPECT_EQ(read_file_bytes(path), document(marked(c.record)));
        EXPECT_EQ(testing::mode_of(path), 0600U);
    }
}

// A custom profile: the root with its settings.json and the local folder with the fallback copy.
class CustomPersist : public ::testing::Test {
protected:
    // Sets up the state as it is after a load: record 5 on disk, its digest remembered, and no
    // fallback copy yet.
    CustomPersist() {
        std::filesystem::create_directories(dir / "local");
        std::filesystem::create_directories(dir / "root");
        // The canonical form has no symbolic links in it; a root reached through one is refused.
        root = std::filesystem::canonical(dir / "root");
        dir.write("root/settings.json", document(marked(5)));
        profile.source = SettingsSource::custom_profile;
        profile.custom_root = root;
        profile.local_folder = dir / "local";
        profile.custom_digest = sha256_hex(document(marked(5)));
    }

    std::filesystem::path custom_file() const { return root / "settings.json"; }
    std::filesystem::path fallback() const { return dir / "local" / "profile-fallback-settings.json"; }

    ScratchDir dir;
    std::filesystem::path root;
    ProfileState profile;
};

TEST_F(CustomPersist, WritesBothFilesIdenticallyAndRemembersTheDigest) {
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt), std::nullopt);
    EXPECT_EQ(read_file_bytes(custom_file()), document(marked(6)));
    EXPECT_EQ(read_file_bytes(fallback()), read_file_bytes(custom_file()));
    EXPECT_EQ(profile.custom_digest, sha256_hex(document(marked(6))));
    // This save passes because the digest now belongs to record 6; with the digest of record 5 it
    // would be refused.
    EXPECT_EQ(persist_settings_record(profile, marked(7), std::nullopt), std::nullopt);
}

TEST_F(CustomPersist, AnUnchangedRecordLeavesBothFilesAlone) {
    ASSERT_EQ(persist_settings_record(profile, marked(6), std::nullopt), std::nullopt);
    const ino_t custom = inode_of(custom_file());
    const ino_t copy = inode_of(fallback());
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt), std::nullopt);
    EXPECT_EQ(inode_of(custom_file()), custom);
    EXPECT_EQ(inode_of(fallback()), copy);
    EXPECT_EQ(profile.custom_digest, sha256_hex(document(marked(6))));
    // Someone else's change is still refused, not passed over.
    dir.write("root/settings.json", document(marked(9)));
    // The digest stands for record 6, so a check against the remembered state alone would skip
    // this save as unchanged. The file on disk has to be looked at first.
    EXPECT_NE(persist_settings_record(profile, marked(6), std::nullopt), std::nullopt);
    EXPECT_EQ(read_file_bytes(custom_file()), document(marked(9)));
}

TEST_F(CustomPersist, RefusesAFileChangedBySomeoneElse) {
    dir.write("root/settings.json", document(marked(8)));
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt),
              "Settings could not be saved: custom settings changed after they were loaded; no files were overwritten");
    EXPECT_EQ(read_file_bytes(custom_file()), document(marked(8)));
    // The custom file is checked before anything is written, so a refusal leaves no fallback copy
    // either.
    EXPECT_FALSE(std::filesystem::exists(fallback()));

    // A file that did not exist at load is created; one that appeared since is not overwritten.
    std::filesystem::remove(custom_file());
    // An empty digest stands for "no settings.json at load".
    profile.custom_digest.reset();
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt), std::nullopt);
    // The save above filled the digest in. Clearing it again makes the existing file look like one
    // that appeared after the load.
    profile.custom_digest.reset();
    EXPECT_NE(persist_settings_record(profile, marked(7), std::nullopt), std::nullopt);
    EXPECT_EQ(read_file_bytes(custom_file()), document(marked(6)));
}

TEST_F(CustomPersist, FailureAfterTheCustomWriteDoesNotBlockLaterSaves) {
    std::filesystem::create_directories(fallback());  // a folder in the way of the fallback copy
    const auto status = persist_settings_record(profile, marked(6), std::nullopt);
    ASSERT_TRUE(status);
    EXPECT_TRUE(
        status->starts_with("Settings could not be saved: profile redirect metadata could not be read or "
                            "written: "))
        << *status;
    EXPECT_EQ(read_file_bytes(custom_file()), document(marked(6)));
    std::filesystem::remove(fallback());
    // Record 6 was already in place when the fallback copy failed, so the digest must have moved
    // on to it. Were it still that of record 5, this save would be refused as a change made by
    // someone else.
    EXPECT_EQ(persist_settings_record(profile, marked(7), std::nullopt), std::nullopt);
    EXPECT_EQ(read_file_bytes(fallback()), document(marked(7)));
}

// The custom settings.json and the local fallback copy are never written through a symbolic
// link: the save refuses with its own text and the link's target keeps its bytes.
TEST_F(CustomPersist, RefusesSettingsFilesThatAreSymbolicLinks) {
    const std::string refusal =
        "Settings could not be saved: profile settings must not be read or written through a symbolic link";
    // Holds the very bytes the digest expects, so a mismatch cannot be the reason for the refusal.
    const auto elsewhere = dir.write("elsewhere.json", document(marked(5)));
    std::filesystem::remove(custom_file());
    std::filesystem::create_symlink(elsewhere, custom_file());
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt), refusal);
    EXPECT_EQ(read_file_bytes(elsewhere), document(marked(5)));
    EXPECT_FALSE(std::filesystem::exists(fallback()));
    EXPECT_EQ(profile.custom_digest, sha256_hex(document(marked(5))));

    // Puts back a regular file with the expected bytes, so this time the fallback copy is the only
    // link in the way.
    std::filesystem::remove(custom_file());
    dir.write("root/settings.json", document(marked(5)));
    const auto copy_elsewhere = dir.write("copy-elsewhere.json", "kept");
    std::filesystem::create_symlink(copy_elsewhere, fallback());
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt), refusal);
    EXPECT_EQ(read_file_bytes(copy_elsewhere), "kept");
    // A rename over the link would have left the target's bytes alone but put a regular file in
    // place of the link, so both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(fallback()));
}

TEST(SettingsFiles, WritersRefuseASymbolicLink) {
    ScratchDir dir;
    const auto target = dir.write("target.json", "kept");
    std::filesystem::create_symlink(target, dir / "settings.json");
    const auto saved = save_settings_file(dir / "settings.json", marked(3));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ProfileErrorKind::settings_symlink);
    // The digest matches the target's bytes, so this writer too has only the link to object to.
    const auto written = write_settings_if_unchanged(dir / "settings.json", marked(3), sha256_hex("kept"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, ProfileErrorKind::settings_symlink);
    EXPECT_EQ(read_file_bytes(target), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "settings.json"));
}

TEST_F(CustomPersist, RootProblems) {
    // A copy, because the cases below need the local folder still set.
    ProfileState no_local = profile;
    no_local.local_folder.reset();
    EXPECT_EQ(persist_settings_record(no_local, marked(6), std::nullopt),
              "Settings could not be saved: profile redirect bootstrap is unavailable");

    std::filesystem::rename(root, dir / "moved");
    const auto status = persist_settings_record(profile, marked(6), std::nullopt);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Settings could not be saved: the custom profile root is unavailable: "));

    // The path leads to the right folder again, with the expected settings.json in it, and is
    // still refused because it goes through a link.
    std::filesystem::create_directory_symlink(dir / "moved", root);
    EXPECT_EQ(persist_settings_record(profile, marked(6), std::nullopt),
              "Settings could not be saved: the custom profile root must not traverse symbolic links");
    EXPECT_EQ(read_file_bytes(dir / "moved" / "settings.json"), document(marked(5)));
}

}  // namespace
}  // namespace quillmark
