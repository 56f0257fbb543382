/*
 * Checks moving a file without replacing anything, the matching rewrite of the recent and pinned
 * lists, and the rename command that applies both to an open document. The first tests call the
 * move and the list rewrite directly, on scratch folders and plain Settings. The RenameCommand
 * fixture then goes through rename_document, which opens a dialog on the scripted host; the answer
 * leads to the move and, when it succeeds, to updates of the document entry, the settings and the
 * status. Two tests enter at apply_rename_result instead, to make a file appear mid-move or to
 * finish after the document has closed.
 */
#include "quillmark/files/file_rename.hpp"

#include <gtest/gtest.h>

#include "scripted_host.hpp"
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
    // The target is relative, so it resolves beside the link and leads to a real file. The
    // link.txt row still expects source_not_file: the link itself is judged, not what it points
    // to.
    std::filesystem::create_symlink("source.txt", dir / "link.txt");
    // std::filesystem::exists follows links and would call this name free. The dangling.txt row
    // expects destination_exists, so a link without a target still occupies its name.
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
         "could not update the file: No such file or directory (os error 2)"},
    };
    // The rows share one folder, which works because a refusal changes nothing. Both files are
    // read again after each row, so a move that went through fails at its own row and not at a
    // later one.
    for (const auto& c : cases) {
        const auto moved = move_file_without_replacing(dir / c.from, dir / c.to);
        // Stops the test here because error() has meaning only for a refused move.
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
    // The callback runs after the destination was found free and before the move. At the call
    // chosen.txt does not exist, so the refusal has to come from the move step itself; an earlier
    // existence check alone would let the new file be overwritten.
    const auto moved = move_file_without_replacing(from, to, [&] { dir.write("chosen.txt", "arrived meanwhile"); });
    ASSERT_FALSE(moved);
    EXPECT_EQ(file_move_error_text(moved.error()), "a file or folder already exists at the destination");
    EXPECT_EQ(read_file_bytes(to), "arrived meanwhile");
    EXPECT_EQ(read_file_bytes(from), "mine");

    // A source deleted in that window is reported, and nothing appears at the destination.
    const auto gone = move_file_without_replacing(from, dir / "other.txt", [&] { std::filesystem::remove(from); });
    ASSERT_FALSE(gone);
    // The source was still there when it was first checked, so the failure is update_failed from
    // the move and not source_not_file.
    EXPECT_EQ(gone.error().kind, MoveKind::update_failed);
    EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
}

// The braces select the vector's iterator-range constructor, which turns each C string into one
// path.
std::vector<std::filesystem::path> paths(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// Each row gives both lists before and after one rename. In the pinned row /old leaves {/p, /old},
// and as /new is not in the recent list it goes to the front, giving {/new, /a}. In the row on
// case and separators the matching entry is replaced by the new path exactly as passed, and the
// pin spelled NEW.txt counts as the new path and goes.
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
        // Well above the three entries of the longest row, so that trimming plays no part here.
        settings.recent_file_history.max_files = 10;
        settings.recent_files = c.recent;
        settings.pinned_recent_files = c.pinned;
        rename_recent_file(settings, c.old_path, c.new_path);
        EXPECT_EQ(settings.recent_files, c.recent_after) << c.name;
        EXPECT_EQ(settings.pinned_recent_files, c.pinned_after) << c.name;
    }
    // The new path at the front respects the list's size.
    Settings full;
    // Adding /new to two entries makes three; the limit of 2 then drops /b from the end.
    full.recent_file_history.max_files = 2;
    full.recent_files = paths({"/a", "/b"});
    rename_recent_file(full, "/old", "/new");
    EXPECT_EQ(full.recent_files, paths({"/new", "/a"}));
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// The Rename command against a window without a window: the dialog's answers are scripted.
struct RenameCommand : ::testing::Test {
    RenameCommand() {
        // canonical needs an existing file, so the write comes first. The tests compare this path
        // exactly with what the command stores.
        old_path = std::filesystem::canonical(dir.write("notes.txt", "on disk"));
        // The document's text differs from the bytes on disk, so a rename that saved or reloaded
        // the document would show in one of the two.
        id = host.add(old_path, "edited, unsaved", true);
        // The old path is in both lists, so one rename shows the recent entry being replaced in
        // place and the pin being dropped.
        host.settings_record.recent_files = {"/elsewhere/a.txt", old_path};
        host.settings_record.pinned_recent_files = {old_path};
    }
    // Runs the command up to its dialog and then answers it; nullopt stands for a dialog closed
    // without a choice. Exactly one dialog may be open, so repeated calls also check that an
    // answered one has gone. A failed ASSERT leaves this helper but not the calling test.
    void answer(std::optional<std::filesystem::path> chosen) {
        ASSERT_TRUE(rename_document(host, id));
        ASSERT_EQ(host.open_dialogs.size(), 1U);
        host.answer_dialog(std::move(chosen));
    }
    ScratchDir dir;
    testing::ScriptedHost host;
    std::filesystem::path old_path;
    DocumentId id = 0;
};

TEST_F(RenameCommand, TheDocumentFollowsItsFileAndKeepsItsUnsavedText) {
    ASSERT_TRUE(rename_document(host, id));
    // An empty list yields a default request, so the checks below fail instead of reading back()
    // of an empty container. The conditional makes a temporary copy, which the reference keeps
    // alive.
    const SaveDialogRequest& request = host.dialogs.empty() ? SaveDialogRequest{} : host.dialogs.back();
    EXPECT_EQ(request.title, "Rename");
    EXPECT_EQ(request.proposed_name, "notes.txt");
    EXPECT_FALSE(request.text_files_filter);
    EXPECT_EQ(request.start_folder, old_path.parent_path());
    host.answer_dialog(dir / "script.py");

    // canonical throws when the file is missing, so a move that did not happen ends the test here.
    const auto new_path = std::filesystem::canonical(dir / "script.py");
    EXPECT_EQ(read_file_bytes(new_path), "on disk");
    EXPECT_FALSE(std::filesystem::exists(old_path));
    const DocumentEntry& entry = *host.manager.find_document_entry(id);
    EXPECT_EQ(entry.path, new_path);
    EXPECT_EQ(entry.text.to_string(), "edited, unsaved");
    EXPECT_TRUE(entry.dirty);
    // The entry has to carry the stamp of the file at its new path.
    EXPECT_EQ(entry.disk_stamp, read_file_stamp(new_path));
    EXPECT_EQ(host.renamed, std::vector<DocumentId>{id});
    EXPECT_EQ(host.settings_record.recent_files, (std::vector<std::filesystem::path>{"/elsewhere/a.txt", new_path}));
    EXPECT_TRUE(host.settings_record.pinned_recent_files.empty());
    // Both lists changed, yet this counts as one change.
    EXPECT_EQ(host.recent_changes, 1);
    EXPECT_EQ(host.last_status(), "Renamed file to " + display_path(new_path));
}

TEST_F(RenameCommand, RefusalsLeaveFileDocumentAndSettingsAsTheyWere) {
    // This file is open and also exists on disk. Its row expects the message about an open
    // document, so that check has to come before the one for an occupied destination.
    const auto other = dir.write("other.txt", "other");
    (void)host.add(std::filesystem::canonical(other), "other");
    dir.write("taken.txt", "taken");
    struct Case {
        std::optional<std::string> chosen;  // relative to the folder; none closes the dialog
        std::string status;
        std::string box;
    };
    const Case cases[] = {
        {std::nullopt, "", ""},
        {"notes.txt", "Rename cancelled", ""},
        {"other.txt", "", "The destination is already open in Quillmark."},
        {"taken.txt", "Rename failed", "a file or folder already exists at the destination"},
    };
    for (const Case& c : cases) {
        // Without clearing, a row that reports nothing would read the status or box of the row
        // before it.
        host.statuses.clear();
        host.error_boxes.clear();
        answer(c.chosen ? std::optional(dir / *c.chosen) : std::nullopt);
        EXPECT_EQ(host.last_status(), c.status);
        EXPECT_EQ(host.error_boxes.empty() ? "" : host.error_boxes.back().second, c.box);
        if (!c.box.empty()) {
            EXPECT_EQ(host.error_boxes.back().first, "Could not rename file");
        }
        EXPECT_EQ(read_file_bytes(old_path), "on disk");
        EXPECT_EQ(host.manager.find_document_entry(id)->path, old_path);
        // The counter is not reset between rows, so zero means that no row so far has touched the
        // lists.
        EXPECT_EQ(host.recent_changes, 0);
    }
    // A file deleted outside the editor.
    std::filesystem::remove(old_path);
    // The destination is free, so the refusal concerns the source. The last box still holds the
    // different text of the taken.txt row, so a match here needs a new box.
    answer(dir / "new.txt");
    EXPECT_EQ(host.error_boxes.back().second, "the source path does not name a file");
}

TEST_F(RenameCommand, AFileAppearingDuringTheMoveIsKeptAndTheDocumentStays) {
    const auto target = dir / "late.txt";
    // Enters past the dialog because the answer helper has no way to pass the callback that
    // creates the file mid-move.
    apply_rename_result(host, id, old_path, target, [&] { dir.write("late.txt", "arrived"); });
    EXPECT_EQ(read_file_bytes(target), "arrived");
    EXPECT_EQ(host.last_status(), "Rename failed");
    EXPECT_EQ(host.manager.find_document_entry(id)->path, old_path);
}

TEST_F(RenameCommand, AClosedDocumentStillMovesItsFileAndRecentEntry) {
    EXPECT_FALSE(rename_document(host, 999));
    (void)host.manager.remove_document_entry(id);
    // The old path is passed in and not looked up through the document, so the move can finish
    // after the entry is gone.
    apply_rename_result(host, id, old_path, dir / "moved.txt");
    const auto moved = std::filesystem::canonical(dir / "moved.txt");
    EXPECT_EQ(read_file_bytes(moved), "on disk");
    EXPECT_TRUE(host.renamed.empty());
    // The old path stood last in the recent list, and the new one takes that place.
    EXPECT_EQ(host.settings_record.recent_files.back(), moved);
}

}  // namespace
}  // namespace quillmark
