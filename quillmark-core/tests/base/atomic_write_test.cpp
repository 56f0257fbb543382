#include "quillmark/base/atomic_write.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <expected>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "file_faults.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using testing::read_file_bytes;
using testing::ScratchDir;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(AtomicWrite, CreatesANewFileFromChunksWithTheUsualMode) {
    ScratchDir dir;
    const std::string big(200 * 1024, 'x');  // larger than the writer's buffer
    const std::vector<std::string_view> chunks{"head ", "", big, " tail"};
    const auto target = dir / "new.txt";
    ASSERT_TRUE(write_file_atomically(target, chunks, SymlinkPolicy::refuse));
    EXPECT_EQ(read_file_bytes(target), "head " + big + " tail");
    EXPECT_EQ(mode_of(target), 0666 & ~current_umask());
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"new.txt"});
}

TEST(AtomicWrite, ReplacesAnExistingFileKeepingItsModeBits) {
    for (mode_t mode : {0600, 0640, 0751, 0444}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        const auto target = dir.write("doc.txt", "old contents that are longer");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(write_file_atomically(target, "new", SymlinkPolicy::refuse));
        EXPECT_EQ(read_file_bytes(target), "new");
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
    }
}

TEST(AtomicWrite, KeepsTheOwnerOfTheReplacedFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
    ScratchDir dir;
    const auto target = dir.write("owned.txt", "old");
    ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
    ASSERT_TRUE(write_file_atomically(target, "new", SymlinkPolicy::refuse));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
}

TEST(AtomicWrite, TemporaryFileSitsBesideTheTargetUnderAHiddenRandomName) {
    ScratchDir dir;
    const auto target = dir.write("notes.md", "old");
    auto writer = AtomicFileWriter::create(target, SymlinkPolicy::refuse);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("partial"));
    const auto names = entries(dir.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\.notes\.md\.[A-Za-z0-9]{6})"))) << names[0];
    EXPECT_EQ(writer->temporary_path(), dir / names[0]);
    EXPECT_EQ(read_file_bytes(target), "old") << "the target is untouched until commit";
    ASSERT_TRUE(writer->commit());
    EXPECT_EQ(read_file_bytes(target), "partial");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"notes.md"});
}

TEST(AtomicWrite, NamesOfTemporaryFilesDifferAndFitTheNameLimit) {
    EXPECT_NE(temporary_file_name("a.txt"), temporary_file_name("a.txt"));
    const std::string longest(NAME_MAX, 'n');
    EXPECT_EQ(temporary_file_name(longest).size(), std::size_t{NAME_MAX});

    ScratchDir dir;
    const auto target = dir / longest;
    ASSERT_TRUE(write_file_atomically(target, "fits", SymlinkPolicy::refuse));
    EXPECT_EQ(read_file_bytes(target), "fits");
}

TEST(AtomicWrite, SymbolicLinkIsRefusedOrFollowedByPolicy) {
    ScratchDir dir;
    const auto real = dir.write("real/file.txt", "old");
    fs::create_directory_symlink("real", dir / "alias-dir");
    fs::create_directory(dir / "links");
    fs::create_symlink("../real/file.txt", dir / "links/first");  // relative, across folders
    fs::create_symlink(dir / "links/first", dir / "second");      // a chain of two links

    auto refused = write_file_atomically(dir / "second", "new", SymlinkPolicy::refuse);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AtomicWriteError::Kind::symlink);
    EXPECT_EQ(refused.error().message, "path is a symbolic link");
    EXPECT_EQ(read_file_bytes(real), "old");

    ASSERT_TRUE(write_file_atomically(dir / "second", "new", SymlinkPolicy::follow));
    EXPECT_EQ(read_file_bytes(real), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "links/first"));
    EXPECT_EQ(entries(dir / "real"), std::vector<std::string>{"file.txt"});
    EXPECT_EQ(entries(dir / "links"), std::vector<std::string>{"first"});

    // A link among the folders is not the target itself: both policies write through it.
    ASSERT_TRUE(write_file_atomically(dir / "alias-dir/file.txt", "via folder", SymlinkPolicy::refuse));
    EXPECT_EQ(read_file_bytes(real), "via folder");
}

TEST(AtomicWrite, FollowedDanglingLinkCreatesItsTarget) {
    ScratchDir dir;
    fs::create_symlink("later.txt", dir / "link");
    ASSERT_TRUE(write_file_atomically(dir / "link", "made", SymlinkPolicy::follow));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_file_bytes(dir / "later.txt"), "made");
}

TEST(AtomicWrite, LinkLoopFailsWithoutWriting) {
    ScratchDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    auto result = write_file_atomically(dir / "a", "x", SymlinkPolicy::follow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(AtomicWrite, PathsThatNameNoFileAreRefused) {
    ScratchDir dir;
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
        EXPECT_EQ(result.error().message, std::make_error_code(c.code).message());
    }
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
    std::expected<void, AtomicWriteError> result;
    {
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
    dir.write("doc.txt/inside", "kept");
    auto result = writer->commit();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, std::errc::is_a_directory);
    EXPECT_EQ(read_file_bytes(dir / "doc.txt/inside"), "kept");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.txt"});
}

}  // namespace
}  // namespace quillmark
