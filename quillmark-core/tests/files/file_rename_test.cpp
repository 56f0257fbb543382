#include "quillmark/files/file_rename.hpp"

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;
using MoveKind = FileMoveError::Kind;

TEST(FileRename, TheFileMovesWithItsBytes) {
    ScratchDir dir;
    const auto from = dir.write("old.txt", "contents");
    ASSERT_TRUE(move_file_without_replacing(from, dir / "new.py"));
    EXPECT_FALSE(std::filesystem::exists(from));
    EXPECT_EQ(read_file_bytes(dir / "new.py"), "contents");
    // Letter case alone makes another name on this file system.
    ASSERT_TRUE(move_file_without_replacing(dir / "new.py", dir / "NEW.py"));
    EXPECT_EQ(read_file_bytes(dir / "NEW.py"), "contents");
}

TEST(FileRename, RefusalsLeaveBothPathsAsTheyWere) {
    ScratchDir dir;
    dir.write("source.txt", "mine");
    dir.write("taken.txt", "theirs");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("source.txt", dir / "link.txt");
    std::filesystem::create_symlink("nowhere.txt", dir / "dangling.txt");
    const struct {
        const char* from;
        const char* to;
        MoveKind kind;
        const char* text;
    } cases[] = {
        {"missing.txt", "x.txt", MoveKind::source_not_file, "the source path does not name a file"},
        {"folder", "x.txt", MoveKind::source_not_file, "the source path does not name a file"},
        {"link.txt", "x.txt", MoveKind::source_not_file, "the source path does not name a file"},
        {"source.txt", "taken.txt", MoveKind::destination_exists, "a file or folder already exists at the destination"},
        {"source.txt", "folder", MoveKind::destination_exists, "a file or folder already exists at the destination"},
        {"source.txt", "dangling.txt", MoveKind::destination_exists,
         "a file or folder already exists at the destination"},
        {"source.txt", "no/such/folder.txt", MoveKind::update_failed,
         "could not update the file: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto moved = move_file_without_replacing(dir / c.from, dir / c.to);
        ASSERT_FALSE(moved) << c.from << " → " << c.to;
        EXPECT_EQ(moved.error().kind, c.kind) << c.from << " → " << c.to;
        EXPECT_EQ(file_move_error_text(moved.error()), c.text);
        EXPECT_EQ(read_file_bytes(dir / "source.txt"), "mine");
        EXPECT_EQ(read_file_bytes(dir / "taken.txt"), "theirs");
    }
}

TEST(FileRename, AFileCreatedBetweenCheckAndMoveIsNeverOverwritten) {
    ScratchDir dir;
    const auto from = dir.write("source.txt", "mine");
    const auto to = dir / "chosen.txt";
    const auto moved = move_file_without_replacing(from, to, [&] { dir.write("chosen.txt", "arrived meanwhile"); });
    ASSERT_FALSE(moved);
    EXPECT_EQ(file_move_error_text(moved.error()), "a file or folder already exists at the destination");
    EXPECT_EQ(read_file_bytes(to), "arrived meanwhile");
    EXPECT_EQ(read_file_bytes(from), "mine");

    // A source deleted in that window is reported, and nothing appears at the destination.
    const auto gone = move_file_without_replacing(from, dir / "other.txt", [&] { std::filesystem::remove(from); });
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, MoveKind::update_failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
}

std::vector<std::filesystem::path> paths(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

TEST(FileRename, RecentAndPinnedEntriesFollowTheFile) {
    const struct {
        const char* name;
        std::vector<std::filesystem::path> recent, pinned;
        const char* old_path;
        const char* new_path;
        std::vector<std::filesystem::path> recent_after, pinned_after;
    } cases[] = {
        {"the old entry takes the new path in place",
         paths({"/a", "/old", "/b"}),
         {},
         "/old",
         "/new",
         paths({"/a", "/new", "/b"}),
         {}},
        {"the old entry goes when the new path is listed",
         paths({"/a", "/old", "/new"}),
         {},
         "/old",
         "/new",
         paths({"/a", "/new"}),
         {}},
        {"an unlisted old path puts the new one first",
         paths({"/a", "/b"}),
         {},
         "/old",
         "/new",
         paths({"/new", "/a", "/b"}),
         {}},
        {"a pinned old path loses its pin and the new one leads", paths({"/a"}), paths({"/p", "/old"}), "/old", "/new",
         paths({"/new", "/a"}), paths({"/p"})},
        {"comparison ignores case and separators",
         paths({"C:/Docs/Old.txt"}),
         paths({"c:\\docs\\NEW.txt"}),
         "c:\\docs\\old.txt",
         "C:\\Docs\\New.txt",
         paths({"C:\\Docs\\New.txt"}),
         {}},
        {"a pin of the new path is dropped and the new path still listed",
         paths({"/a"}),
         paths({"/new"}),
         "/old",
         "/new",
         paths({"/new", "/a"}),
         {}},
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.recent_file_history.max_files = 10;
        settings.recent_files = c.recent;
        settings.pinned_recent_files = c.pinned;
        rename_recent_file(settings, c.old_path, c.new_path);
        EXPECT_EQ(settings.recent_files, c.recent_after) << c.name;
        EXPECT_EQ(settings.pinned_recent_files, c.pinned_after) << c.name;
    }
    // The new path at the front respects the list's size.
    Settings full;
    full.recent_file_history.max_files = 2;
    full.recent_files = paths({"/a", "/b"});
    rename_recent_file(full, "/old", "/new");
    EXPECT_EQ(full.recent_files, paths({"/new", "/a"}));
}

}  // namespace
}  // namespace quillmark
