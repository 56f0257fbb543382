/*
 * Exercises the atomic file writer, its private-file and folder helpers and its rescue copies
 * against real files in scratch folders. Besides results and bytes, many tests compare the whole
 * folder listing, which is how a stray temporary shows up. Ordinary files are replaced by rename,
 * while hard-linked files and ones whose owner cannot be kept are written in place; inode and link
 * count tell the two apart. Cases with another owner need root. The kill tests exist only with
 * QUILLMARK_TEST_HOOKS: a forked child pauses at a named step of a save and is killed there.
 */
#include "quillmark/base/atomic_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "file_faults.hpp"
#include "folder_wait.hpp"
#include "outside_changes.hpp"
#include "quillmark/base/file_stamp.hpp"
#include "quillmark/base/io_error.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::hand_over_to_unprivileged;
using testing::read_file_bytes;
using testing::running_as_root;
using testing::ScratchDir;
using testing::UnprivilegedScope;

// Sorted because directory_iterator gives no fixed order. Hidden names are included, so a
// temporary left behind makes a comparison with the expected list fail.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicWrite, CreatesANewFileFromChunksWithTheUsualMode) {
    ScratchDir dir;
    const std::string big(200 * 1024, 'x');  // larger than the writer's buffer
    // The empty chunk in the middle must neither end the write nor disturb its neighbours.
    const std::vector<std::string_view> chunks{"head ", "", big, " tail"};
    const auto target = dir / "new.txt";
    ASSERT_TRUE(write_file_atomically(target, chunks, SymlinkPolicy::refuse));
    EXPECT_EQ(read_file_bytes(target), "head " + big + " tail");
    // A new file gets what open with 0666 would give: with a umask of 022 that is 0644.
    EXPECT_EQ(testing::mode_of(target), 0666 & ~testing::current_umask());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST(AtomicWrite, ReplacesAnExistingFileKeepingItsModeBits) {
    for (mode_t mode : {0600, 0640, 0751, 0444}) {
        SCOPED_TRACE(mode);
        // Only root may write a file of mode 0444; anyone else is refused (see below).
        if (mode == 0444 && !running_as_root()) continue;
        ScratchDir dir;
        // The old text is longer than the new, so a file overwritten without being cut would show
        // its tail.
        const auto target = dir.write("doc.txt", "old contents that are longer");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(target, "new", SymlinkPolicy::refuse));
        EXPECT_EQ(read_file_bytes(target), "new");
        // The umask plays no part for an existing file: 0640 has to come back as 0640 whatever the
        // umask is.
        EXPECT_EQ(testing::mode_of(target), mode);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
    }
}

// The program's own files of the user's text or history: 0600 when new, an existing one narrowed
// to that (a narrower one keeps its mode), written in place or by rename alike.
TEST(AtomicWrite, PrivateFilesAreNoMoreThanTheUsersOwn) {
    // The hard-linked row takes the path that writes in place, the others the rename. The 0400 row
    // shows that the mode is narrowed and not simply set, since setting 0600 would widen it.
    const struct {
        std::optional<mode_t> before;  // none: a new file
        bool hard_linked;
        mode_t after;
    } cases[] = {
        {std::nullopt, false, 0600}, {0644, false, 0600}, {0666, true, 0600},
        {0640, false, 0600},         {0600, false, 0600}, {0400, false, 0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.value_or(0));
        if (c.before == 0400 && !running_as_root()) continue;  // only root may write it
        ScratchDir dir;
        const auto target = dir / "settings.json";
        if (c.before) {
            dir.write("settings.json", "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.before), 0);
            if (c.hard_linked) fs::create_hard_link(target, dir / "other-name.json");
        }
        ASSERT_TRUE(write_file_atomically(target, "new", private_file_write(SymlinkPolicy::refuse)));
        EXPECT_EQ(read_file_bytes(target), "new");
        EXPECT_EQ(testing::mode_of(target), c.after & ~testing::current_umask());
        // Two links remaining means the file was written in place; a rename would have given this
        // name a new inode with a count of 1.
        if (c.hard_linked) EXPECT_EQ(fs::hard_link_count(target), 2U);
    }
}

TEST(PrivateFiles, FoldersAreMade0700AndExistingOnesKeepTheirMode) {
    ScratchDir dir;
    const auto existing = dir / "existing";
    fs::create_directory(existing);
    ASSERT_EQ(::chmod(existing.c_str(), 0755), 0);
    // The trailing empty component gives the path a final separator, which must not count as one
    // more folder to make.
    ASSERT_TRUE(create_private_folders(existing / "a" / "b" / ""));
    EXPECT_EQ(testing::mode_of(existing), 0755U);
    // The umask applies to new folders as well, so a umask of 022 leaves 0700 unchanged while 0277
    // would take bits from it.
    EXPECT_EQ(testing::mode_of(existing / "a"), 0700U & ~testing::current_umask());
    EXPECT_EQ(testing::mode_of(existing / "a" / "b"), 0700U & ~testing::current_umask());
    ASSERT_TRUE(create_private_folders(existing / "a" / "b"));  // all there: nothing to do

    dir.write("file", "x");
    // A regular file in the middle of the path is an error, and it must not be taken for a folder
    // that is already there.
    const auto blocked = create_private_folders(dir / "file" / "sub");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), std::errc::not_a_directory);
}

TEST(AtomicWrite, KeepsTheOwnerOfTheReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    ScratchDir dir;
    const auto target = dir.write("owned.txt", "old");
    // The numbers need no accounts behind them, since chown takes any id. A rename puts a new
    // inode at the path, owned by the writing process, so the writer has to hand the ownership
    // over itself.
    ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    ASSERT_TRUE(write_file_atomically(target, "new", SymlinkPolicy::refuse));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

// Uses the writer step by step, so that the folder can be looked at between write and commit.
TEST(AtomicWrite, TemporaryFileSitsBesideTheTargetUnderAHiddenRandomName) {
    ScratchDir dir;
    const auto target = dir.write("notes.md", "old");
    auto writer = AtomicFileWriter::create(target, SymlinkPolicy::refuse);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("partial"));
    const auto names = entries(dir.path());
    // Asserted before names[0] is used. The temporary is the first name because a dot sorts before
    // the n of notes.md.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\.notes\.md\.[A-Za-z0-9]{6})"))) << names[0];
    EXPECT_EQ(writer->temporary_path(), dir / names[0]);
    EXPECT_EQ(read_file_bytes(target), "old") << "the target is untouched until commit";
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(read_file_bytes(target), "partial");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"notes.md"});
}

TEST(AtomicWrite, NamesOfTemporaryFilesDifferAndFitTheNameLimit) {
    // Two calls for the same target must give different names, or two saves at once could collide
    // on one temporary.
    EXPECT_NE(temporary_file_name("a.txt"), temporary_file_name("a.txt"));
    const std::string longest(NAME_MAX, 'n');
    // On Linux NAME_MAX is 255. The leading dot and the seven characters of the suffix would make
    // 263, so 8 characters of the original name have to go.
    EXPECT_EQ(temporary_file_name(longest).size(), std::size_t{NAME_MAX});

    ScratchDir dir;
    const auto target = dir / longest;
    ASSERT_TRUE(write_file_atomically(target, "fits", SymlinkPolicy::refuse));
    // Goes through the file system as well, since the kernel refuses a name that is even one byte
    // too long.
    EXPECT_EQ(read_file_bytes(target), "fits");
}

TEST(AtomicWrite, SymbolicLinkIsRefusedOrFollowedByPolicy) {
    ScratchDir dir;
    const auto real = dir.write("real/file.txt", "old");
    // A relative link target is resolved from the folder holding the link, so "real" means the
    // folder beside alias-dir.
    fs::create_directory_symlink("real", dir / "alias-dir");
    fs::create_directory(dir / "links");
    fs::create_symlink("../real/file.txt", dir / "links/first");  // relative, across folders
    fs::create_symlink(dir / "links/first", dir / "second");      // a chain of two links

    // The policy is applied to the last component of the path, and a refusal must come before the
    // file at the end of the chain is touched.
    auto refused = write_file_atomically(dir / "second", "new", SymlinkPolicy::refuse);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AtomicWriteError::Kind::symlink);
    EXPECT_EQ(refused.error().message, "path is a symbolic link");
    EXPECT_EQ(read_file_bytes(real), "old");

    ASSERT_TRUE(write_file_atomically(dir / "second", "new", SymlinkPolicy::follow));
    EXPECT_EQ(read_file_bytes(real), "new");
    // Both links have to survive. A rename onto the path as given would put a regular file where
    // the link was and leave the real file with its old text.
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "links/first"));
    // The listings of both folders show that no temporary stayed beside the real file or beside a
    // link of the chain.
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(entries(dir / "links"), std::vector<std::string>{"first"});

    // A link among the folders is not the target itself: both policies write through it.
    ASSERT_TRUE(write_file_atomically(dir / "alias-dir/file.txt", "via folder", SymlinkPolicy::refuse));
    EXPECT_EQ(read_file_bytes(real), "via folder");
}

TEST(AtomicWrite, FollowedDanglingLinkCreatesItsTarget) {
    ScratchDir dir;
    // The link points at a name that does not exist yet. It is resolved from the link's folder, so
    // the new file appears there and not in the working directory.
    fs::create_symlink("later.txt", dir / "link");
    ASSERT_TRUE(write_file_atomically(dir / "link", "made", SymlinkPolicy::follow));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file_bytes(dir / "later.txt"), "made");
}

TEST(AtomicWrite, LinkLoopFailsWithoutWriting) {
    ScratchDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    // Here a leads to b and b back to a, so following them has to end with an error instead of
    // going round without end.
    auto result = write_file_atomically(dir / "a", "x", SymlinkPolicy::follow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(AtomicWrite, PathsThatNameNoFileAreRefused) {
    ScratchDir dir;
    // These paths end in a separator, a dot or two dots, or are the root, so they have no file
    // name to write to. They give kind not_a_file, while a folder reached by its ordinary name
    // gives an io error in the next test.
    for (const fs::path& path : {fs::path("/"), dir.path() / "", dir.path() / ".", dir.path() / ".."}) {
        SCOPED_TRACE(path.string());
        auto result = write_file_atomically(path, "x", SymlinkPolicy::follow);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::not_a_file);
        EXPECT_EQ(result.error().message, "path is a directory");
    }
    EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(AtomicWrite, FailuresBeforeAnyByteIsWrittenLeaveNothingBehind) {
    ScratchDir dir;
    dir.write("in-the-way/keep.txt", "kept");
    dir.write("plain-file", "not a folder");
    struct Case {
        const char* name;
        fs::path target;
        std::errc code;
    };
    // Each target fails for a different reason, and the exact code matters because the message is
    // derived from it.
    const Case cases[] = {
        {"directory at the target", dir / "in-the-way", std::errc::is_a_directory},
        {"missing folder", dir / "missing/file.txt", std::errc::no_such_file_or_directory},
        {"file used as a folder", dir / "plain-file/file.txt", std::errc::not_a_directory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = write_file_atomically(c.target, "x", SymlinkPolicy::follow);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::io);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(result.error().message, io_error_text(std::make_error_code(c.code)));
    }
    // The unchanged listing also shows that the missing folder was not created on the way.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"in-the-way", "plain-file"}));
    EXPECT_EQ(entries(dir / "in-the-way"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(read_file_bytes(dir / "plain-file"), "not a folder");
}

TEST(AtomicWrite, AbandonedWriteKeepsTheOldFileAndRemovesTheTemporaryFile) {
    ScratchDir dir;
    const auto target = dir.write("doc.txt", "old");
    {
        // A chunk source that fails half-way (an unencodable character, say) drops the writer.
        auto writer = AtomicFileWriter::create(target, SymlinkPolicy::follow);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write(std::string(100 * 1024, 'y')));
    }
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});

    auto writer = AtomicFileWriter::create(target, SymlinkPolicy::follow);
    ASSERT_TRUE(writer);
    // An abandoned writer must refuse later calls with an error of its own, so that a caller which
    // goes on by mistake is not told that its text was saved.
    writer->abandon();
    EXPECT_EQ(writer->write("late").error().kind, AtomicWriteError::Kind::abandoned);
    EXPECT_EQ(writer->commit().error().kind, AtomicWriteError::Kind::abandoned);
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
}

using testing::FileSizeLimit;

TEST(AtomicWrite, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryFile) {
    ScratchDir dir;
    const auto target = dir.write("doc.txt", "old");
    const std::string big(300 * 1024, 'z');
    // Declared outside the block so that the result outlives the size limit, which has to be gone
    // before the checks run.
    std::expected<void, AtomicWriteError> result;
    {
        // The 300 KiB text passes the limit of 4096 bytes part way, which makes the write fail
        // with file_too_large after a temporary already exists.
        FileSizeLimit limit(4096);
        result = write_file_atomically(target, big, SymlinkPolicy::refuse);
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::io);
    EXPECT_EQ(result.error().code, std::errc::file_too_large);
    EXPECT_EQ(read_file_bytes(target), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
}

TEST(AtomicWrite, FailedCommitKeepsWhatIsAtTheTargetAndRemovesTheTemporaryFile) {
    ScratchDir dir;
    const auto target = dir.write("doc.txt", "old");
    auto writer = AtomicFileWriter::create(target, SymlinkPolicy::refuse);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new"));
    // Something else puts a folder where the file was while the write is in progress.
    fs::remove(target);
    // Creates doc.txt again as a folder with a file in it. Renaming a regular file over a folder
    // fails, so the error appears only at commit, when the new text is already complete.
    dir.write("doc.txt/inside", "kept");
    auto result = writer->commit();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::is_a_directory);
    EXPECT_EQ(read_file_bytes(dir / "doc.txt/inside"), "kept");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
}

// Uses lstat, so a link would be described itself and not its target. The check is an EXPECT
// because gtest's ASSERT macros return nothing and cannot be used in a function with a result.
struct stat status_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Serves as the modification time of files meant to come from an earlier run, because files
// written since this process started are treated as possibly in use.
timespec an_hour_ago() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    now.tv_sec -= 3600;
    return now;
}

TEST(AtomicWrite, FileChangedSinceItsStampIsNotReplaced) {
    for (const auto& c : testing::outside_changes()) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto target = dir.write("doc.txt", "original");
        // Taken before the outside change, this is the state that commit compares the file with.
        const auto stamp = read_file_stamp(target);
        ASSERT_TRUE(stamp);
        auto writer = AtomicFileWriter::create(target, AtomicWriteOptions{SymlinkPolicy::follow, stamp, {}});
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write("mine"));
        // The change falls between the last write and the commit, so a check made only when the
        // writer was created would miss it.
        c.apply(target);
        auto result = writer->commit();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::changed);
        EXPECT_EQ(result.error().message, "the file changed on disk");
        // Some changes remove the file. Then left is empty, and the refused save must not bring
        // the file back, so the folder has to be bare.
        if (c.left) {
            EXPECT_EQ(read_file_bytes(target), *c.left);
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
        } else {
            EXPECT_TRUE(entries(dir.path()).empty());
        }
    }
}

TEST(AtomicWrite, UnchangedFileIsReplacedAndTheStampOfTheNewFileReturned) {
    ScratchDir dir;
    const auto target = dir.write("doc.txt", "original");
    auto writer =
        AtomicFileWriter::create(target, AtomicWriteOptions{SymlinkPolicy::follow, read_file_stamp(target), {}});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("mine"));
    const auto written = writer->commit();
    ASSERT_TRUE(written);
    EXPECT_EQ(read_file_bytes(target), "mine");
    // The returned stamp has to equal a fresh reading, so that the caller can pass it to its next
    // save without being told that its own write was an outside change.
    EXPECT_EQ(*written, read_file_stamp(target));
}

TEST(AtomicWrite, FileTheUserMayNotWriteIsRefusedAtCreateAndAtCommit) {
    ScratchDir dir;
    const auto locked = dir.write("locked.txt", "kept");
    const auto later = dir.write("later.txt", "kept too");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The files are handed over and the privileges dropped only after the set-up. Root is not held
    // back by mode bits, so under root the refusals below would not happen.
    hand_over_to_unprivileged(dir.path());
    UnprivilegedScope user;

    auto refused = write_file_atomically(locked, "new", SymlinkPolicy::follow);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AtomicWriteError::Kind::read_only);
    EXPECT_EQ(refused.error().message, "the file is read-only");

    auto writer = AtomicFileWriter::create(later, SymlinkPolicy::follow);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new"));
    // The file could be written when the writer was created, so this change tests that the
    // permission is looked at again at commit.
    ASSERT_EQ(::chmod(later.c_str(), 0444), 0);
    auto late = writer->commit();
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, AtomicWriteError::Kind::read_only);

    EXPECT_EQ(read_file_bytes(locked), "kept");
    EXPECT_EQ(read_file_bytes(later), "kept too");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"later.txt", "locked.txt"}));
}

TEST(AtomicWrite, ForeignFilesAreRefusedOrWrittenInPlaceKeepingTheirOwner) {
    if (!running_as_root()) GTEST_SKIP() << "files of another owner need root to set up";
    constexpr gid_t team = 4242;
    ScratchDir dir;
    // The folder is handed over before the files are written, so the files made below stay root's.
    hand_over_to_unprivileged(dir.path());
    // Root's own file in the user's folder: the folder would allow the rename, the file does not.
    const auto roots = dir.write("roots.txt", "root's text");
    ASSERT_EQ(::chmod(roots.c_str(), 0644), 0);
    // A file the user may write through its group but cannot give back to its owner.
    const auto shared = dir.write("shared.txt", "team text that is longer than the new one");
    ASSERT_EQ(::chown(shared.c_str(), 0, team), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);
    // The inode number is what later shows that the shared file was written in place.
    const ino_t inode = status_of(shared).st_ino;
    {
        // Membership of the group is what allows writing shared.txt; roots.txt gives its group
        // read access only.
        UnprivilegedScope user({team});
        auto refused = write_file_atomically(roots, "mine", SymlinkPolicy::follow);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, AtomicWriteError::Kind::read_only);
        EXPECT_TRUE(write_file_atomically(shared, "mine", SymlinkPolicy::follow));
    }
    EXPECT_EQ(read_file_bytes(roots), "root's text");
    EXPECT_EQ(status_of(roots).st_uid, 0u);
    // The old text was longer, so equal bytes also mean that the file was cut to its new length.
    EXPECT_EQ(read_file_bytes(shared), "mine");
    const struct stat after = status_of(shared);
    // A rename would have given a new inode owned by the user, who cannot give a file to root.
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_uid, 0u);
    EXPECT_EQ(after.st_gid, team);
    // The mask removes the file type bits, so that only the permission bits are compared.
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"roots.txt", "shared.txt"}));
}

TEST(AtomicWrite, HardLinkedFileIsWrittenInPlaceSoEveryNameShowsTheNewText) {
    ScratchDir dir;
    const auto first = dir.write("a.txt", "old text");
    fs::create_hard_link(first, dir / "b.txt");
    const ino_t inode = status_of(first).st_ino;
    ASSERT_TRUE(write_file_atomically(first, "new text, longer than before", SymlinkPolicy::follow));
    EXPECT_EQ(read_file_bytes(first), "new text, longer than before");
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "new text, longer than before");
    // The same inode with both links shows that the names still share one file.
    EXPECT_EQ(status_of(first).st_ino, inode);
    EXPECT_EQ(status_of(first).st_nlink, 2u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));

    // The caller's complete backup serves as the copy and is left to the caller.
    const auto backup = dir.write("a.txt.bak", "new text, longer than before");
    // The backup holds the same bytes as the file at this moment, which is what lets it stand in
    // for the copy made before writing in place.
    auto writer =
        AtomicFileWriter::create(first, AtomicWriteOptions{SymlinkPolicy::follow, read_file_stamp(first), backup});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("short"));
    ASSERT_TRUE(writer->commit());
    // Five characters replace a longer text, so this also shows that writing in place cuts the
    // file.
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "short");
    EXPECT_EQ(read_file_bytes(backup), "new text, longer than before");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.bak", "b.txt"}));
}

TEST(AtomicWrite, FailedWriteInPlacePutsTheOldBytesBack) {
    ScratchDir dir;
    const auto first = dir.write("a.txt", "old bytes");
    fs::create_hard_link(first, dir / "b.txt");
    auto writer = AtomicFileWriter::create(first, SymlinkPolicy::follow);
    ASSERT_TRUE(writer);
    // Written before the limit is set, so the new text is complete in the temporary and the
    // failure happens while commit copies it into the file.
    ASSERT_TRUE(writer->write(std::string(300 * 1024, 'n')));
    std::expected<FileStamp, AtomicWriteError> result;
    {
        // The copy of 300 KiB stops at 4096 bytes with the original already damaged. Putting back
        // the 9 old bytes takes place under the same limit and fits within it.
        FileSizeLimit limit(4096);
        result = writer->commit();
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::file_too_large);
    EXPECT_EQ(read_file_bytes(first), "old bytes");
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "old bytes");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST(AtomicWrite, LeftoverTemporariesOfTheTargetAreRemovedAndNothingElse) {
    ScratchDir dir;
    const auto target = dir.write("doc.txt", "old");
    // Makes a file of the given name and mode, and sets it back an hour when old is true. Without
    // that it looks like the work of a running process.
    const auto leftover = [&](const char* name, mode_t mode, bool old) {
        const auto path = dir.write(name, "half a save");
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        if (old) testing::set_modified_time(path, an_hour_ago());
    };
    leftover(".doc.txt.Ab3dE9", 0600, true);  // removed: the only one of the exact form
    leftover(".doc.txt.Cd5fG7", 0600, true);  // removed as well
    // Removed too: a run killed after giving its temporary the file's mode left this one.
    leftover(".doc.txt.Zz9Zz9", 0644, true);
    // The next four names each miss the exact form: a seventh character, a character that is no
    // letter or digit, a suffix too short, and another file's name.
    leftover(".doc.txt.Ab3dE9x", 0600, true);
    leftover(".doc.txt.Ab3d-9", 0600, true);
    leftover(".doc.txt.bak", 0600, true);
    leftover(".other.txt.Ab3dE9", 0600, true);
    leftover(".doc.txt.rescue-Rr2Rr2", 0600, true);  // a rescue copy is never a leftover
    leftover(".doc.txt.Qq1Qq1", 0600, false);        // written after this process started: maybe in use
    leftover(".doc.txt.Hh8Hh8", 0644, true);         // held by a save of another run that still writes it
    const int held = ::open((dir / ".doc.txt.Hh8Hh8").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock belongs to this open file, so the attempt of the save to lock the same path through
    // another open conflicts with it, even within one process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The folder and the link have names of the right form, but only regular files may be removed.
    fs::create_directory(dir / ".doc.txt.Dd4Dd4");
    fs::create_symlink("doc.txt", dir / ".doc.txt.Ll5Ll5");
    std::vector<std::string> kept{".doc.txt.Ab3d-9",   ".doc.txt.Ab3dE9x", ".doc.txt.Dd4Dd4", ".doc.txt.Hh8Hh8",
                                  ".doc.txt.Ll5Ll5",   ".doc.txt.Qq1Qq1",  ".doc.txt.bak",    ".doc.txt.rescue-Rr2Rr2",
                                  ".other.txt.Ab3dE9", "doc.txt"};
    // Giving a file to another user needs root, so this entry is expected only then.
    if (running_as_root()) {
        leftover(".doc.txt.Oo7Oo7", 0600, true);  // another user's
        ASSERT_EQ(::chown((dir / ".doc.txt.Oo7Oo7").c_str(), testing::unprivileged_uid(), 0), 0);
        testing::set_modified_time(dir / ".doc.txt.Oo7Oo7", an_hour_ago());
        kept.push_back(".doc.txt.Oo7Oo7");
    }
    // entries() returns sorted names, and the one added last is out of order.
    std::sort(kept.begin(), kept.end());
    // The save itself does the clean-up, so an ordinary write of doc.txt is all it takes.
    ASSERT_TRUE(write_file_atomically(target, "new", SymlinkPolicy::follow));
    ::close(held);
    EXPECT_EQ(read_file_bytes(target), "new");
    EXPECT_EQ(entries(dir.path()), kept);
}

TEST(AtomicWrite, RescueCopyNamesAreTheirOwnFormAndFitTheNameLimit) {
    const std::regex form(R"(\.doc\.txt\.rescue-[A-Za-z0-9]{6})");
    const std::string name = rescue_copy_file_name("doc.txt");
    EXPECT_TRUE(std::regex_match(name, form)) << name;
    EXPECT_TRUE(is_rescue_copy_name(name, "doc.txt"));
    // The name has to belong to the exact target: a copy for doc.txt must not be offered for a
    // file called doc.
    EXPECT_FALSE(is_rescue_copy_name(name, "doc"));
    EXPECT_FALSE(is_rescue_copy_name(temporary_file_name("doc.txt"), "doc.txt"));
    // Nor is a rescue copy the temporary of a file whose name ends in ".rescue".
    EXPECT_FALSE(is_rescue_copy_name(temporary_file_name("doc.txt.rescue"), "doc.txt"));
    const std::string long_name(NAME_MAX, 'n');
    // With the dot, ".rescue-" and six random characters, 255 becomes 270, so 15 characters are
    // cut. The shortened name must still be recognised for the full one.
    const std::string shortened = rescue_copy_file_name(long_name);
    EXPECT_EQ(shortened.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_TRUE(is_rescue_copy_name(shortened, long_name));
}

#ifdef QUILLMARK_TEST_HOOKS
// Runs the save in a child process that stops at the named step; answers the child once it
// stands there (none when it ended without reaching it).
std::optional<pid_t> save_stopped_at(const std::string& step, const fs::path& marker,
                                     const std::function<void()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QUILLMARK_TEST_PAUSE_SAVE_AT", (step + ":" + marker.string()).c_str(), 1);
        // A save that reaches the step stays in this call until the parent kills the child. If it
        // returns instead, _exit ends the child without running the destructors and exit handlers
        // that belong to the parent.
        save();
        ::_exit(0);
    }
    // Waits for the marker that the paused save creates, for 30 seconds at most. When it does not
    // come, the child is killed and reaped below so that no process outlives the test.
    if (testing::wait_for_folder(
            marker.parent_path(), [&] { return fs::exists(marker); }, std::chrono::seconds(30), child))
        return child;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

// SIGKILL cannot be caught, so no clean-up code runs in the child, much as in a crash. Waiting for
// it makes sure that its files and locks are closed before the test looks at them.
void kill_child(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// A save in place killed at each of its steps leaves the whole old file or its rescue copy, and
// the copy is offered only when the file no longer holds those bytes.
TEST(AtomicWrite, SaveInPlaceKilledAtEachStepLeavesTheOldBytesOrTheirRescueCopy) {
    const std::string old_bytes(200 * 1024, 'o');  // several blocks: a torn file shows it
    const std::string new_bytes(150 * 1024, 'n');
    struct Case {
        const char* step;
        std::string left;  // what the file holds after the kill
        bool offered;      // whether a rescue copy is offered afterwards
    };
    // At the second step the first 64 KiB are new and the remaining 136 KiB old. At the third the
    // new text is complete, but the copy has not been removed yet, so it is still offered.
    const Case cases[] = {
        {"rescue_copied", old_bytes, false},
        {"original_touched", std::string(64 * 1024, 'n') + old_bytes.substr(64 * 1024), true},
        {"new_bytes_synced", new_bytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ScratchDir dir;
        const auto file = dir.write("data.txt", old_bytes);
        // The second name makes the save write in place, the path that has these steps.
        fs::create_hard_link(file, dir / "other-name.txt");
        const auto child = save_stopped_at(
            c.step, dir / "stopped", [&] { (void)write_file_atomically(file, new_bytes, SymlinkPolicy::follow); });
        ASSERT_TRUE(child.has_value());
        const auto rescue_names = [&] {
            const auto names = entries(dir.path());
            return std::count_if(names.begin(), names.end(),
                                 [](const std::string& name) { return is_rescue_copy_name(name, "data.txt"); });
        };
        // The copy is there from its first step on; while the save runs it is no interrupted save's.
        EXPECT_EQ(rescue_names(), 1);
        // The child is only paused here and still counts as saving, so its copy must not be
        // offered to anyone.
        EXPECT_TRUE(interrupted_save_copies(file, std::nullopt).empty());
        kill_child(*child);
        // As the next run finds them: the killed save's files were written before it started.
        for (const auto& entry : fs::directory_iterator(dir.path())) testing::set_modified_time(entry, an_hour_ago());
        // Compared inside EXPECT_TRUE so that a failure does not print 200 KiB of text.
        EXPECT_TRUE(read_file_bytes(file) == c.left);
        EXPECT_TRUE(read_file_bytes(dir / "other-name.txt") == c.left);

        // Passing the current bytes lets the call tell a copy that equals the file from one
        // holding text the file has lost.
        const auto copies = interrupted_save_copies(file, read_file_bytes(file));
        if (!c.offered) {
            EXPECT_TRUE(copies.empty());
            // The copy that protected nothing is gone with that look.
            EXPECT_EQ(rescue_names(), 0);
            continue;
        }
        // Asserted before copies[0] is read.
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_TRUE(is_rescue_copy_name(copies[0].path.filename().string(), "data.txt"));
        EXPECT_EQ(copies[0].size, old_bytes.size());
        EXPECT_TRUE(read_file_bytes(copies[0].path) == old_bytes);
        // The next save's clean-up leaves it where it is.
        ASSERT_TRUE(write_file_atomically(dir / "data.txt.notes", "x", SymlinkPolicy::follow));
        ASSERT_TRUE(fs::exists(copies[0].path));

        ASSERT_TRUE(restore_rescue_copy(file, copies[0].path));
        EXPECT_TRUE(read_file_bytes(file) == old_bytes);
        EXPECT_TRUE(read_file_bytes(dir / "other-name.txt") == old_bytes);
        // The restore has to write in place too, or the two names would part.
        EXPECT_EQ(fs::hard_link_count(file), 2U);
        // The listing also shows that the rescue copy is gone once its bytes are back in the file;
        // stopped is the marker of the paused child.
        EXPECT_EQ(entries(dir.path()),
                  (std::vector<std::string>{"data.txt", "data.txt.notes", "other-name.txt", "stopped"}));
    }
}

// Putting a rescue copy back, killed at any of its steps, leaves the old bytes in the file or
// their copy as the one the next open offers first, never a copy of the torn file in its place.
TEST(AtomicWrite, RestoreOfARescueCopyKilledAtEachStepLeavesTheOldBytesOffered) {
    const std::string old_bytes(200 * 1024, 'o');
    // Two blocks of the interrupted save's new text over the old: one block put back leaves it torn.
    const std::string torn_bytes = std::string(128 * 1024, 'n') + old_bytes.substr(128 * 1024);
    struct Case {
        const char* step;
        bool hard_linked;  // written in place, else by rename
    };
    // The first two steps belong to writing in place and temporary_ready to the rename, while
    // restore_committed is reached on both paths.
    const Case cases[] = {
        {"original_touched", true}, {"new_bytes_synced", true},   {"restore_committed", true},
        {"temporary_ready", false}, {"restore_committed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.hard_linked ? " in place" : " by rename"));
        ScratchDir dir;
        const auto file = dir.write("data.txt", torn_bytes);
        if (c.hard_linked) fs::create_hard_link(file, dir / "other-name.txt");
        // The copy is made by hand under a proper rescue name, so the test starts from the state
        // that an interrupted save leaves.
        const auto copy = dir.write(rescue_copy_file_name("data.txt"), old_bytes);
        const auto child = save_stopped_at(c.step, dir / "stopped", [&] { (void)restore_rescue_copy(file, copy); });
        ASSERT_TRUE(child.has_value());
        kill_child(*child);

        const std::string left = read_file_bytes(file);
        const auto offered = interrupted_save_copies(file, left);
        // No offer is acceptable only if the file itself holds the old bytes again; otherwise they
        // would be lost to the user.
        if (offered.empty()) {
            EXPECT_TRUE(left == old_bytes);
        } else {
            EXPECT_TRUE(read_file_bytes(offered.front().path) == old_bytes);
            // A second copy would be one of the torn file, which must not compete with the old
            // bytes.
            EXPECT_EQ(offered.size(), 1U);
            // Repeating the interrupted restore has to complete it.
            ASSERT_TRUE(restore_rescue_copy(file, offered.front().path));
            EXPECT_TRUE(read_file_bytes(file) == old_bytes);
        }
        if (c.hard_linked) EXPECT_TRUE(read_file_bytes(dir / "other-name.txt") == old_bytes);
    }
}

// A save by rename killed after its temporary got the file's mode leaves that complete copy; the
// next save of the file removes it.
TEST(AtomicWrite, TemporaryLeftByAKillAfterItGotTheFilesModeIsRemovedByTheNextSave) {
    ScratchDir dir;
    const auto file = dir.write("doc.txt", "old");
    // The mode is set explicitly, so finding 0644 on the leftover below shows that it had already
    // received the file's mode when the child was killed.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const auto child = save_stopped_at("temporary_ready", dir / "stopped", [&] {
        (void)write_file_atomically(file, "complete new text", SymlinkPolicy::follow);
    });
    ASSERT_TRUE(child.has_value());
    kill_child(*child);
    EXPECT_EQ(read_file_bytes(file), "old");
    fs::path leftover;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // The suffix is random, so the file is found by its prefix; the target itself has no
        // leading dot.
        if (entry.path().filename().string().starts_with(".doc.txt.")) leftover = entry.path();
    }
    ASSERT_FALSE(leftover.empty());
    EXPECT_EQ(testing::mode_of(leftover), 0644U);
    EXPECT_EQ(read_file_bytes(leftover), "complete new text");
    // A complete temporary is no rescue copy: the file still has its old text, and nothing is to
    // be offered.
    EXPECT_TRUE(interrupted_save_copies(file, read_file_bytes(file)).empty());
    // As the next run sees it: written before it started.
    testing::set_modified_time(leftover, an_hour_ago());
    ASSERT_TRUE(write_file_atomically(file, "newer", SymlinkPolicy::follow));
    // The leftover is gone and only the marker of the paused child remains beside the file.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"doc.txt", "stopped"}));
}
#endif

// A backup that holds the whole old file serves as the rescue copy under a second name, which goes
// once the save is done; the backup stays.
TEST(AtomicWrite, WholeBackupBecomesTheRescueCopyAndStays) {
    ScratchDir dir;
    const auto file = dir.write("a.txt", "old text");
    fs::create_hard_link(file, dir / "b.txt");
    const auto backup = dir.write("a.txt.bak", "old text");
    const ino_t backup_inode = status_of(backup).st_ino;
    auto writer =
        AtomicFileWriter::create(file, AtomicWriteOptions{SymlinkPolicy::follow, read_file_stamp(file), backup});
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("new text"));
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "new text");
    // The unchanged inode shows that the backup is the same file as before and was not written
    // anew.
    EXPECT_EQ(status_of(backup).st_ino, backup_inode);
    // A count of 1 shows that the second name given to the backup during the save has been
    // removed.
    EXPECT_EQ(status_of(backup).st_nlink, 1U);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.bak", "b.txt"}));
}

TEST(AtomicWrite, WhatIsNotARegularFileIsNeverReplaced) {
    ScratchDir dir;
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a pipe for writing waits until there is a reader, so a writer that opened it before
    // checking its type could hang here instead of failing.
    auto result = write_file_atomically(fifo, "x", SymlinkPolicy::follow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::not_a_file);
    EXPECT_EQ(result.error().message, "not a regular file");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pipe"});
}

TEST(AtomicWrite, FolderThatBecameReadOnlyIsReported) {
    ScratchDir dir;
    const auto target = dir.write("locked/doc.txt", "kept");
    hand_over_to_unprivileged(dir.path());
    // The mode is taken away after the hand-over and before the privileges are dropped, since root
    // could still create files in a folder of mode 0555.
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0555), 0);
    UnprivilegedScope user;
    auto result = write_file_atomically(target, "new", SymlinkPolicy::follow);
    ASSERT_FALSE(result);
    // The file itself could be written, but no temporary can be made beside it, so this has a kind
    // of its own, apart from read_only.
    EXPECT_EQ(result.error().kind, AtomicWriteError::Kind::folder_read_only);
    EXPECT_EQ(result.error().message, "the folder is read-only");
    EXPECT_EQ(read_file_bytes(target), "kept");
    EXPECT_EQ(entries(dir / "locked"), std::vector<std::string>{"doc.txt"});
}

}  // namespace
}  // namespace quillmark
