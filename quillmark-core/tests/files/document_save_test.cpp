/*
 * Runs saves against real files in a scratch folder and checks the bytes, modes, backups, messages
 * and document state they leave. A case usually opens a file with open_file, edits it with
 * replace_text, sets preferences or answers on a ScriptedHost and calls a save function. The host
 * records the questions, dialogs, error boxes and status lines that the save produces. Answers,
 * policy and preferences must be in place before the save, and outside changes must come after the
 * file is opened. A failed or refused save has to leave the document dirty and the file's old text
 * in place.
 */
#include "quillmark/files/document_save.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "file_faults.hpp"
#include "outside_changes.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "scripted_host.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;
using testing::ScriptedHost;

// Opens the file as the worker reads it, the way an opened document is added.
DocumentId open_file(ScriptedHost& host, const std::filesystem::path& path) {
    FileReadResult loaded = read_and_decode_file(path, detect_encoding_value);
    EXPECT_TRUE(loaded.has_value()) << loaded.error().message();
    DocumentContent content{loaded->rope, loaded->path, loaded->detection_report, loaded->line_ending,
                            loaded->encoding};
    return host.add_document(std::move(content), {}).value();
}

// Without a folder the backup goes beside the document.
BackupPreferences backup(FileBackupMode mode, std::optional<std::filesystem::path> folder) {
    BackupPreferences preferences;
    preferences.file_backup_mode = mode;
    preferences.custom_backup_directory = std::move(folder);
    return preferences;
}

// The edit goes through the document's history, which marks the document dirty as typing would,
// instead of swapping the text in the entry.
void replace_text(ScriptedHost& host, DocumentId id, std::string text) {
    record_document_change(host.manager, id, Rope(text), 0);
}

TEST(DocumentSave, EncodingsRoundTripByteForByteThroughOpenAndSave) {
    // A hex escape takes in every hex digit that follows, so letters such as e and a after one are
    // written as \x65 and \x61, or the literal is split. The UTF-16 text holds zero bytes, so its
    // length of 10 is given: two for the mark and two for each of four characters.
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
    } cases[] = {
        {"cp1252 with e acute", "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise, na\xEFve \xE9t\xE9\r\n",
         TextEncoding::windows1252},
        {"utf-16le with a mark and crlf",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0\xE9\0",
                     10),
         TextEncoding::utf16_le},
        {"utf-8 with crlf", "one\r\ntwo\r\n", TextEncoding::utf8},
        {"utf-8 with a mark and lone cr", "\xEF\xBB\xBFx\ry", TextEncoding::utf8_bom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ScriptedHost host;
        const auto path = dir.write("file.txt", c.bytes);
        const DocumentId id = open_file(host, path);
        // The encoding found on opening is checked too, since the save writes the text back with
        // it.
        EXPECT_EQ(host.manager.find_document_entry(id)->encoding, c.encoding);
        ASSERT_TRUE(save_document_to_path(host, id, path));
        EXPECT_EQ(read_file_bytes(path), c.bytes);
    }
}

TEST(DocumentSave, SuccessCleansTheDocumentAndLeadsTheRecentFiles) {
    ScratchDir dir;
    ScriptedHost host;
    // An entry is already there, so the saved file has to move ahead of it to be first.
    host.settings_record.recent_files = {"older"};
    const DocumentId id = host.add(std::nullopt, "", false);
    replace_text(host, id, "new text\n");
    EXPECT_TRUE(host.manager.find_document_entry(id)->dirty);
    std::filesystem::create_directory(dir / "real");
    // The save goes through the linked folder, but the entry and the recent files end up with the
    // resolved path under "real".
    std::filesystem::create_directory_symlink(dir / "real", dir / "alias");
    ASSERT_TRUE(save_document_to_path(host, id, dir / "alias" / "n.txt"));

    const DocumentEntry& entry = *host.manager.find_document_entry(id);
    EXPECT_FALSE(entry.dirty);
    EXPECT_EQ(entry.path, std::filesystem::canonical(dir / "real" / "n.txt"));
    // The stamp must describe the file as just written, because the next save compares it with the
    // disk to notice outside changes.
    EXPECT_EQ(entry.disk_stamp, read_file_stamp(*entry.path));
    EXPECT_FALSE(entry.history.history_has_unsaved_changes());
    EXPECT_EQ(host.settings_record.recent_files.front(), *entry.path);
    EXPECT_EQ(host.last_status(), "Saved");
    EXPECT_EQ(host.saved_documents, std::vector<DocumentId>{id});
    EXPECT_EQ(read_file_bytes(dir / "real" / "n.txt"), "new text\n");
}

TEST(DocumentSave, KeepsModeBitsAndWritesThroughALink) {
    ScratchDir dir;
    ScriptedHost host;
    const auto target = dir.write("private.txt", "old");
    ::chmod(target.c_str(), 0600);
    std::filesystem::create_symlink(target, dir / "link.txt");
    const DocumentId id = open_file(host, dir / "link.txt");
    replace_text(host, id, "secret");
    ASSERT_TRUE(save_document_to_path(host, id, dir / "link.txt"));
    // The link must still be a link, which means that the save wrote to its target and did not put
    // a new file in the link's place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file_bytes(target), "secret");
    struct stat info {};
    ::stat(target.c_str(), &info);
    // The mask removes the file type bits and leaves the permissions. A document private to its
    // owner must not become readable by others through a save.
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(DocumentSave, RefusedUnderSavingForbiddenWritesNothing) {
    ScratchDir dir;
    ScriptedHost host;
    host.policy = ReadOnlyPolicy::saving_forbidden;
    const auto path = dir.write("a.txt", "old");
    const DocumentId id = open_file(host, path);
    replace_text(host, id, "new");
    // The policy stops the direct save and the blocking one alike, and the file keeps its old
    // text.
    EXPECT_FALSE(save_document_to_path(host, id, path));
    EXPECT_FALSE(save_document_blocking(host, "a.txt", id));
    EXPECT_EQ(host.last_status(),
              "Saving forbidden by -fullReadOnlySavingForbidden; document contents were not written");
    EXPECT_EQ(read_file_bytes(path), "old");
}

TEST(DocumentBackup, NamesOfEachMode) {
    const std::filesystem::path target = "/docs/notes.txt";
    // The name is worked out through a callback that says whether a path is taken, so these cases
    // need no files on disk.
    const auto none_exist = [](const std::filesystem::path&) { return false; };
    const BackupPreferences simple = backup(FileBackupMode::simple, std::nullopt);
    EXPECT_EQ(backup_path_for(target, simple, "x", none_exist).value(), "/docs/notes.txt.bak");

    const BackupPreferences verbose = backup(FileBackupMode::verbose, std::nullopt);
    EXPECT_EQ(backup_path_for(target, verbose, "2025-03-07_141502", none_exist).value(),
              "/docs/notes.txt.2025-03-07_141502.bak");
    // The plain stamped name and the one numbered 2 are taken, so the search goes on to 3.
    std::set<std::filesystem::path> taken = {"/docs/notes.txt.2025-03-07_141502.bak",
                                             "/docs/notes.txt.2025-03-07_141502.2.bak"};
    EXPECT_EQ(
        backup_path_for(target, verbose, "2025-03-07_141502", [&](const auto& p) { return taken.contains(p); }).value(),
        "/docs/notes.txt.2025-03-07_141502.3.bak");
    // Characters that do not suit a file name become underscores, and an empty stamp is replaced
    // by the word "backup".
    EXPECT_EQ(backup_path_for(target, verbose, "a b:c", none_exist).value(), "/docs/notes.txt.a_b_c.bak");
    EXPECT_EQ(backup_path_for(target, verbose, "", none_exist).value(), "/docs/notes.txt.backup.bak");
    // The callback calls every name taken. The search gives up after a bounded number of tries and
    // returns the overflow name.
    EXPECT_EQ(backup_path_for(target, verbose, "s", [](const auto&) { return true; }).value(),
              "/docs/notes.txt.s.overflow.bak");

    const BackupPreferences custom = backup(FileBackupMode::simple, std::filesystem::path("/backups"));
    const auto a = backup_path_for("/a/notes.txt", custom, "x", none_exist).value();
    const auto b = backup_path_for("/b/notes.txt", custom, "x", none_exist).value();
    // Documents with the same name from different folders share one backup folder, so their backup
    // names must differ or one would overwrite the other.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), "/backups");
    // The name gains 64 characters between the file name and the ".bak" ending.
    EXPECT_EQ(a.filename().string().size(), std::string("notes.txt..bak").size() + 64);
    // A path that ends in a slash has an empty file name, so there is nothing to build a backup
    // name from.
    EXPECT_EQ(backup_path_for("/a/", custom, "x", none_exist).error(), "file has no name");
}

TEST(DocumentBackup, SavesMakeTheBackupsTheModeAsksFor) {
    ScratchDir dir;
    ScriptedHost host;
    // The clock is set to a fixed time, so the two verbose saves below get the same stamp and the
    // second must take a numbered name.
    host.clock_.set_wall(WallTime{std::chrono::seconds{1'741'356'902}});
    const auto path = dir.write("notes.txt", "v1");
    const DocumentId id = open_file(host, path);

    host.settings_record.backup = backup(FileBackupMode::simple, std::nullopt);
    replace_text(host, id, "v2");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    replace_text(host, id, "v3");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    // A simple backup is replaced by each save. The first save stored v1 and the second stored v2
    // over it, just before v3 was written.
    EXPECT_EQ(read_file_bytes(dir / "notes.txt.bak"), "v2");

    host.settings_record.backup = backup(FileBackupMode::verbose, std::nullopt);
    const std::string stamp = format_backup_timestamp(host.clock_.wall_now());
    replace_text(host, id, "v4");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    replace_text(host, id, "v5");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    EXPECT_EQ(read_file_bytes(dir / ("notes.txt." + stamp + ".bak")), "v3");
    // The save of v4 stored v3 under the plain stamp, and the save of v5 found that name taken and
    // stored v4 under number 2.
    EXPECT_EQ(read_file_bytes(dir / ("notes.txt." + stamp + ".2.bak")), "v4");
    EXPECT_EQ(stamp.size(), std::string("2025-03-07_141502").size());

    // Neither folder exists yet, so the save has to create both levels before it can store the
    // backup.
    host.settings_record.backup = backup(FileBackupMode::simple, dir / "backups" / "deep");
    replace_text(host, id, "v6");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "backups" / "deep"), {}), 1);

    // No file on disk yet: nothing to back up, the save goes on.
    EXPECT_TRUE(save_document_to_path(host, id, dir / "fresh.txt"));
    EXPECT_EQ(read_file_bytes(dir / "fresh.txt"), "v6");
}

// Whoever may add names where backups go can guess the backup's name: what they put there, a link
// to a file of theirs or of the user's or a name of one of their files, gets neither the text nor
// a write; the backup, a new file of the user's, takes the name or the next free one.
TEST(DocumentBackup, WhatStandsAtTheBackupNameIsNeverWrittenIntoOrThrough) {
    enum class Planted : std::uint8_t { link_to_theirs, link_to_users, name_of_theirs };
    const struct {
        const char* what;
        FileBackupMode mode;
        bool custom_folder;
        Planted planted;
    } cases[] = {
        {"beside, a link to a file of theirs", FileBackupMode::simple, false, Planted::link_to_theirs},
        {"beside, a link to a file of the user's", FileBackupMode::simple, false, Planted::link_to_users},
        {"custom folder, a link to a file of theirs", FileBackupMode::simple, true, Planted::link_to_theirs},
        {"custom folder, another name of a file of theirs", FileBackupMode::simple, true, Planted::name_of_theirs},
        {"verbose, a link to a file of the user's", FileBackupMode::verbose, false, Planted::link_to_users},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ScriptedHost host;
        const auto path = dir.write("notes.txt", "private text");
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        const DocumentId id = open_file(host, path);
        if (c.custom_folder) std::filesystem::create_directory(dir / "backups");
        host.settings_record.backup = backup(c.mode, c.custom_folder ? std::optional(dir / "backups") : std::nullopt);
        // The host's clock gives the stamp that the save will use, so the backup's name can be
        // worked out and occupied in advance.
        const std::string stamp = format_backup_timestamp(host.clock_.wall_now());
        const auto none_taken = [](const std::filesystem::path&) { return false; };
        const auto planted_name = backup_path_for(path, host.settings_record.backup, stamp, none_taken).value();

        const bool theirs = c.planted != Planted::link_to_users;
        const std::string kept = theirs ? "their own bytes" : "the user's diary";
        const auto planted_target = dir.write(theirs ? "theirs.txt" : "diary.txt", kept);
        ASSERT_EQ(::chmod(planted_target.c_str(), 0644), 0);
        // Only root can give a file to another user. In an ordinary run the file stays with the
        // user who runs the test, and the remaining checks still apply.
        if (theirs && testing::running_as_root()) {
            ASSERT_EQ(::chown(planted_target.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
        }
        if (c.planted == Planted::name_of_theirs) {
            // A hard link is a second name for the same file, so writing into the backup name
            // would change the planted file directly.
            std::filesystem::create_hard_link(planted_target, planted_name);
        } else {
            std::filesystem::create_symlink(planted_target, planted_name);
        }

        replace_text(host, id, "new text");
        ASSERT_TRUE(save_document_to_path(host, id, path)) << host.last_status();
        EXPECT_EQ(read_file_bytes(path), "new text");
        EXPECT_EQ(read_file_bytes(planted_target), kept);
        // The planted file's mode is checked as well as its bytes, since a change of mode made
        // through the link would reach it too.
        EXPECT_EQ(testing::mode_of(planted_target), 0644U);

        // A verbose backup takes the next free name; the others replace what stood at theirs.
        const auto backup_name = backup_path_for(path, host.settings_record.backup, stamp, [&](const auto& name) {
                                     return c.mode == FileBackupMode::verbose && name == planted_name;
                                 }).value();
        struct stat made {};
        // lstat looks at the name itself. stat would follow a link left there and describe its
        // target.
        ASSERT_EQ(::lstat(backup_name.c_str(), &made), 0);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_uid, ::geteuid());
        // A count of one shows that the backup is a file of its own and not another name of the
        // planted one.
        EXPECT_EQ(made.st_nlink, 1U);
        // The document is 0600, and its backup may not be opened any wider. The mask also covers
        // the set-id and sticky bits.
        EXPECT_EQ(made.st_mode & 07777, 0600U);
        EXPECT_EQ(read_file_bytes(backup_name), "private text");
    }
}

TEST(DocumentBackup, ABackupIsNoMoreReadableThanItsDocumentNorOpenToOthers) {
    // The backup keeps the owner's bits and loses those of the group and others: 0644 and 0640
    // both give 0600, while 0400 stays 0400.
    const struct {
        mode_t document;
        mode_t backup;
    } cases[] = {{0600, 0600}, {0644, 0600}, {0640, 0600}, {0400, 0400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        if (c.document == 0400 && !testing::running_as_root()) continue;  // only root may save over it
        ScratchDir dir;
        ScriptedHost host;
        const auto path = dir.write("notes.txt", "old");
        ASSERT_EQ(::chmod(path.c_str(), c.document), 0);
        const DocumentId id = open_file(host, path);
        for (const auto& preferences :
             {backup(FileBackupMode::simple, std::nullopt), backup(FileBackupMode::simple, dir / "made" / "backups")}) {
            host.settings_record.backup = preferences;
            replace_text(host, id, "new");
            ASSERT_TRUE(save_document_to_path(host, id, path)) << host.last_status();
            // The stamp is left empty because simple mode does not put it in the name.
            const auto made = backup_path_for(path, preferences, "", [](const auto&) { return false; }).value();
            EXPECT_EQ(testing::mode_of(made), c.backup);
        }
        // A folder made for backups is the user's alone.
        EXPECT_EQ(testing::mode_of(dir / "made"), 0700U & ~testing::current_umask());
        EXPECT_EQ(testing::mode_of(dir / "made" / "backups"), 0700U & ~testing::current_umask());
    }
}

TEST(DocumentBackup, ACustomFolderThatOthersMayWriteToIsRefused) {
    const std::string folder_prefix = "The original file was left unchanged.\n\n";
    // In a folder that others may write to, they could remove or swap a backup. The sticky bit
    // limits that to the owner of the file or the folder, so 01777 is accepted when the folder is
    // the user's own. A folder of another user is refused even at 0755, since its owner controls
    // the names in it.
    const struct {
        const char* what;
        mode_t mode;
        bool theirs;
        const char* refusal;  // before the folder's name, or none when the backup is made
        const char* after_name;
    } cases[] = {
        {"writable by its group", 0770, false, "other users may write to the backup folder ", ""},
        {"writable by everyone", 0777, false, "other users may write to the backup folder ", ""},
        {"sticky and the user's", 01777, false, nullptr, ""},
        {"another user's", 0755, true, "the backup folder ", " belongs to another user"},
        {"another user's, sticky", 01777, true, "the backup folder ", " belongs to another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.theirs && !testing::running_as_root()) continue;  // giving a folder away needs root
        ScratchDir dir;
        ScriptedHost host;
        const auto path = dir.write("notes.txt", "old");
        const auto folder = dir / "shared";
        std::filesystem::create_directory(folder);
        // The mode is set in a separate step because the umask would reduce the one given at
        // creation.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.theirs) ASSERT_EQ(::chown(folder.c_str(), testing::unprivileged_uid(), testing::unprivileged_gid()), 0);
        host.settings_record.backup = backup(FileBackupMode::simple, folder);
        const DocumentId id = open_file(host, path);
        replace_text(host, id, "new");
        const bool saved = save_document_to_path(host, id, path);
        // No refusal text means that the save must succeed and leave exactly one backup in the
        // folder.
        if (c.refusal == nullptr) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
            continue;
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(host.last_status(), "Backup failed; file was not saved");
        ASSERT_EQ(host.error_boxes.size(), 1U);
        EXPECT_EQ(host.error_boxes[0], std::pair(std::string("Could not create backup"),
                                                 folder_prefix + c.refusal + display_path(folder) + c.after_name));
        EXPECT_TRUE(host.manager.find_document_entry(id)->dirty);
        EXPECT_EQ(read_file_bytes(path), "old");
        // The folder is refused before anything is put in it, so not even a partial copy of the
        // text is left there.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
    }
}

TEST(DocumentBackup, FailedBackupStopsTheSave) {
    ScratchDir dir;
    ScriptedHost host;
    const auto path = dir.write("notes.txt", "old");
    // A regular file stands where the folder's parent should be, so the folder cannot be created,
    // not even by root.
    dir.write("blocker", "a file where the backup folder should be");
    host.settings_record.backup = backup(FileBackupMode::simple, dir / "blocker" / "sub");
    const DocumentId id = open_file(host, path);
    replace_text(host, id, "new");
    EXPECT_FALSE(save_document_to_path(host, id, path));
    EXPECT_EQ(host.last_status(), "Backup failed; file was not saved");
    ASSERT_EQ(host.error_boxes.size(), 1U);
    EXPECT_EQ(host.error_boxes[0].first, "Could not create backup");
    EXPECT_TRUE(host.error_boxes[0].second.starts_with("The original file was left unchanged.\n\n"))
        << host.error_boxes[0].second;
    // Still dirty, so the user's edit is not taken for saved text.
    EXPECT_TRUE(host.manager.find_document_entry(id)->dirty);
    EXPECT_EQ(read_file_bytes(path), "old");
}

TEST(DocumentSave, AFailureAtEachStepLeavesTheOldOrTheNewFile) {
    // With a limit of 4,096 bytes the backup of 6,000 already fails. With 8,192 the backup fits
    // and the new text of 12,000 fails, so the two rounds stop the save at different steps.
    const std::string old_text(6'000, 'o');
    const std::string new_text(12'000, 'n');
    // The limit stops the backup copy (bigger than the limit), then only the new file's write.
    for (const rlim_t limit : {rlim_t{4'096}, rlim_t{8'192}}) {
        SCOPED_TRACE(limit);
        ScratchDir dir;
        ScriptedHost host;
        host.settings_record.backup = backup(FileBackupMode::simple, std::nullopt);
        const auto path = dir.write("big.txt", old_text);
        const DocumentId id = open_file(host, path);
        replace_text(host, id, new_text);
        bool saved = false;
        {
            // The limit must end with this block, or the retry further down would fail as well.
            testing::FileSizeLimit fault(limit);
            saved = save_document_to_path(host, id, path);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(read_file_bytes(path), old_text);
        EXPECT_TRUE(host.manager.find_document_entry(id)->dirty);
        // The status tells which step failed: the smaller limit stops at the backup and the larger
        // one at the document.
        EXPECT_EQ(host.last_status(), limit == 4'096 ? "Backup failed; file was not saved" : "Save failed");
        ASSERT_FALSE(host.error_boxes.empty());
        EXPECT_TRUE(host.error_boxes.back().second.starts_with(
            limit == 4'096 ? "The original file was left unchanged.\n\n" : "could not read or write the file: "))
            << host.error_boxes.back().second;
        // A temporary file from the interrupted write would show up here. The backup may remain,
        // because in the second round it was made before the failure.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE(name == "big.txt" || name == "big.txt.bak") << "left behind: " << name;
        }
        // Without the fault the same save writes the new file.
        EXPECT_TRUE(save_document_to_path(host, id, path));
        EXPECT_EQ(read_file_bytes(path), new_text);
    }
}

TEST(DocumentSave, SaveACopyLeavesTheDocumentAlone) {
    ScratchDir dir;
    ScriptedHost host;
    const auto path = dir.write("a.txt", "old");
    const DocumentId id = open_file(host, path);
    replace_text(host, id, "dirty");
    const SaveCopyOutcome outcome = save_copy_to(host, id, dir / "copy.txt");
    EXPECT_EQ(outcome.kind, SaveCopyKind::saved);
    EXPECT_EQ(read_file_bytes(dir / "copy.txt"), "dirty");
    EXPECT_EQ(*save_copy_outcome_text(outcome), "Saved a copy to " + display_path(dir / "copy.txt"));
    const DocumentEntry& entry = *host.manager.find_document_entry(id);
    // The copy does not count as a save: the document stays dirty and keeps its own path.
    EXPECT_TRUE(entry.dirty);
    EXPECT_EQ(entry.path, path);
    // No path stands for a dialog that the user cancelled.
    EXPECT_EQ(*save_copy_outcome_text(save_copy_to(host, id, std::nullopt)), "Save copy cancelled");
    // No document has the id 999, which is how a document closed while the dialog was open looks
    // to this function.
    EXPECT_EQ(*save_copy_outcome_text(save_copy_to(host, 999, dir / "x")),
              "Save copy cancelled because the source document was closed");
    const SaveCopyOutcome failed = save_copy_to(host, id, dir / "missing" / "x.txt");
    // A failed copy has no status text, because the error box has already told the user.
    EXPECT_FALSE(save_copy_outcome_text(failed));
    EXPECT_EQ(host.error_boxes.back().first, "Could not save a copy");
    EXPECT_TRUE(host.error_boxes.back().second.starts_with("could not read or write the file: "))
        << host.error_boxes.back().second;
}

TEST(DocumentSave, BlockingSaveOfAnUntitledDocumentAsksForAPath) {
    ScratchDir dir;
    ScriptedHost host;
    const DocumentId id = host.add(std::nullopt, "", false);
    replace_text(host, id, "text");
    // The first dialog is cancelled and the second is given a path, so the same call fails once
    // and then succeeds.
    host.dialog_answers = {std::nullopt, dir / "chosen.txt"};
    EXPECT_FALSE(save_document_blocking(host, "new 1", id));
    ASSERT_EQ(host.dialogs.size(), 1U);
    EXPECT_EQ(host.dialogs[0].title, "Save new 1");
    // An untitled document has no file name to offer, so a default is proposed, while the title
    // uses the name passed in.
    EXPECT_EQ(host.dialogs[0].proposed_name, "Untitled.txt");
    EXPECT_TRUE(save_document_blocking(host, "new 1", id));
    EXPECT_EQ(read_file_bytes(dir / "chosen.txt"), "text");

    const DocumentId remote = host.add(std::nullopt, "r", true);
    host.manager.find_document_entry(remote)->remote_origin = RemoteFileOrigin{.relative_name = "r.txt"};
    // A remote document cannot be finished by a blocking local save, so the call returns false
    // with its own status.
    EXPECT_FALSE(save_document_blocking(host, "r.txt", remote));
    EXPECT_EQ(host.last_status(), "Exit paused until the remote save finishes");
}

TEST(DocumentSave, SaveAsWritesTheChosenPathAndCanCloseAfterwards) {
    ScratchDir dir;
    ScriptedHost host;
    const auto path = dir.write("a.txt", "old");
    const DocumentId id = open_file(host, path);
    std::vector<DocumentId> closed;
    // The call returns while the dialog is still open. The file is written, and the callback run,
    // once answer_dialog supplies the path.
    save_document_as(host, id, CloseAfterSave::yes, [&](DocumentId d) { closed.push_back(d); });
    ASSERT_EQ(host.dialogs.size(), 1U);
    EXPECT_EQ(host.dialogs[0].title, "Save text file");
    EXPECT_EQ(host.dialogs[0].proposed_name, "a.txt");
    host.answer_dialog(dir / "b.txt");
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "old");
    // From here on the document belongs to the new path, and the file it was opened from keeps its
    // text.
    EXPECT_EQ(host.manager.find_document_entry(id)->path, std::filesystem::canonical(dir / "b.txt"));
    EXPECT_EQ(closed, std::vector<DocumentId>{id});
    EXPECT_EQ(read_file_bytes(path), "old");
}

constexpr std::string_view changed_question =
    "This file changed outside Quillmark since it was opened. Overwrite it with your version?";

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // A directory iterator gives names in no fixed order, so they are sorted before a test
    // compares them.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DocumentSave, FileChangedOnDiskAsksBeforeOverwritingIt) {
    // Each kind of outside change is tried with both answers, in a new folder and with a new host,
    // so that no stamp or question carries over.
    for (const auto& change : testing::outside_changes()) {
        for (const QuestionAnswer answer : {QuestionAnswer::no, QuestionAnswer::yes}) {
            SCOPED_TRACE(std::string(change.name) + (answer == QuestionAnswer::yes ? ", yes" : ", no"));
            ScratchDir dir;
            ScriptedHost host;
            const auto path = dir.write("doc.txt", "original");
            const DocumentId id = open_file(host, path);
            replace_text(host, id, "mine");
            // The change comes after the file is opened and before the save, so the stamp in the
            // entry no longer fits the disk.
            change.apply(path);
            host.answers = {answer};
            const bool saved = save_document_to_path(host, id, path);

            ASSERT_EQ(host.questions.size(), 1U);
            EXPECT_EQ(host.questions[0].text, changed_question);
            EXPECT_EQ(host.questions[0].buttons, QuestionButtons::yes_no);
            const DocumentEntry& entry = *host.manager.find_document_entry(id);
            if (answer == QuestionAnswer::no) {
                EXPECT_FALSE(saved);
                EXPECT_TRUE(entry.dirty);
                EXPECT_EQ(host.last_status(), "Save cancelled; the file on disk was kept");
                // The change may have removed the file. In that case "left" is empty, and
                // answering no must not bring the file back.
                if (change.left) {
                    EXPECT_EQ(read_file_bytes(path), *change.left);
                } else {
                    EXPECT_FALSE(std::filesystem::exists(path));
                }
                continue;
            }
            EXPECT_TRUE(saved);
            EXPECT_FALSE(entry.dirty);
            EXPECT_EQ(read_file_bytes(path), "mine");
            EXPECT_EQ(entry.disk_stamp, read_file_stamp(path));
            // The stamp of this save is the one the next save expects: no second question.
            replace_text(host, id, "mine again");
            EXPECT_TRUE(save_document_to_path(host, id, path));
            EXPECT_EQ(host.questions.size(), 1U);
            // The overwrite leaves no temporary file beside the document.
            EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"doc.txt"});
        }
    }
}

TEST(DocumentSave, SaveAsElsewhereAndNewFilesAreNotCompared) {
    ScratchDir dir;
    ScriptedHost host;
    const auto path = dir.write("doc.txt", "original");
    const DocumentId id = open_file(host, path);
    // The document's own file now differs from its stamp, but this save goes to another path, and
    // the stamp says nothing about that file.
    std::filesystem::resize_file(path, 0);
    const auto other = dir.write("other.txt", "someone's");
    EXPECT_TRUE(save_document_to_path(host, id, other));
    const DocumentId fresh = host.add(std::nullopt, "fresh", true);
    EXPECT_TRUE(save_document_to_path(host, fresh, dir / "fresh.txt"));
    EXPECT_TRUE(host.questions.empty());
    // The target had other text and was replaced without a question. It received the text held in
    // memory, not that of the emptied file.
    EXPECT_EQ(read_file_bytes(other), "original");
    EXPECT_EQ(read_file_bytes(dir / "fresh.txt"), "fresh");
}

TEST(DocumentSave, FilesAndFoldersTheUserMayNotWriteAreRefusedWithTheirText) {
    ScratchDir dir;
    ScriptedHost host;
    const auto locked = dir.write("locked.txt", "kept");
    const auto in_locked_folder = dir.write("folder/doc.txt", "kept too");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // Both files are opened and edited before any rights are taken away, so the save is the only
    // step that can be refused.
    const DocumentId first = open_file(host, locked);
    const DocumentId second = open_file(host, in_locked_folder);
    replace_text(host, first, "new");
    replace_text(host, second, "new");
    // The files have to belong to the unprivileged user, so that the mode bits and not the
    // ownership decide the outcome.
    testing::hand_over_to_unprivileged(dir.path());
    // The folder is locked only now, after its file was created in it. The file itself can still
    // be written, but no new name can be added beside it.
    ASSERT_EQ(::chmod((dir / "folder").c_str(), 0555), 0);
    // Root is not held back by mode bits, so the saves run as an ordinary user until the end of
    // the test.
    testing::UnprivilegedScope user;

    const struct {
        DocumentId id;
        std::filesystem::path path;
        std::string text;
        std::string kept;
    } cases[] = {
        {first, locked, "Could not save " + display_path(locked) + ": the file is read-only", "kept"},
        {second, in_locked_folder, "Could not save " + display_path(in_locked_folder) + ": the folder is read-only",
         "kept too"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host.error_boxes.clear();
        EXPECT_FALSE(save_document_to_path(host, c.id, c.path));
        EXPECT_EQ(host.last_status(), c.text);
        ASSERT_EQ(host.error_boxes.size(), 1U);
        EXPECT_EQ(host.error_boxes[0], std::pair(std::string("Could not save file"), c.text));
        EXPECT_TRUE(host.manager.find_document_entry(c.id)->dirty);
        EXPECT_EQ(read_file_bytes(c.path), c.kept);
    }
    // The refusal comes without a question, since a yes could not make the file writable.
    EXPECT_TRUE(host.questions.empty());
}

TEST(DocumentSave, HardLinkedFileKeepsItsNamesAndTheBackupServesAsTheCopy) {
    ScratchDir dir;
    ScriptedHost host;
    host.settings_record.backup = backup(FileBackupMode::simple, std::nullopt);
    const auto path = dir.write("a.txt", "old text");
    std::filesystem::create_hard_link(path, dir / "b.txt");
    const DocumentId id = open_file(host, path);
    replace_text(host, id, "new text");
    ASSERT_TRUE(save_document_to_path(host, id, path));
    // The second name shows the new text, so the save wrote into the shared file. Putting a new
    // file under a.txt would have left b.txt with the old text.
    EXPECT_EQ(read_file_bytes(dir / "b.txt"), "new text");
    EXPECT_EQ(read_file_bytes(dir / "a.txt.bak"), "old text");
    // The backup already holds the old text, so no further copy is left in the folder.
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.txt", "a.txt.bak", "b.txt"}));
    EXPECT_EQ(host.manager.find_document_entry(id)->disk_stamp, read_file_stamp(path));
}

}  // namespace
}  // namespace quillmark
