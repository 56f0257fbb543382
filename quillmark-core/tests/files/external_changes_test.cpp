/*
 * Checks how changes made to open files outside the editor are noticed, queued for reading and
 * applied to the document. The watch tests pass notices straight to apply_file_watch_events and
 * then look at the pending reads, the status text, the warning boxes and the stamp stored with the
 * document. That stamp ties the steps together: a notice leads to a read when the file's present
 * stamp differs from it. Queued reads are not answered here, so the reload tests hand a finished
 * LoadedFile to apply_reloaded_text themselves. The last tests check the planning of the edit that
 * turns the old text into the new one.
 */
#include "quillmark/files/external_changes.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "outside_changes.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/save_all.hpp"
#include "scripted_host.hpp"
#include "test_paths.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::ScriptedHost;

// The stream is a temporary, so it is flushed and closed at the end of the statement, and a stamp
// read on the next line already describes the new bytes. The file is truncated and rewritten in
// place, not replaced by another one.
void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The file commands of one window whose reads are queued but never answered: what was submitted
// stays visible in `files.pending`.
struct WatchFixture {
    // Following all open files is the starting setting, so a test that does not care about the
    // preference gets a read for a changed document whether or not its tab is active.
    WatchFixture()
        : parts(make_file_io_worker(FileIoWorkerConfig{}, host.clock_, std::make_shared<LingeringThreads>())) {
        files.worker = parts.handle;
        host.settings_record.misc.file_status_detection = FileStatusDetection::all_open_files;
    }
    // Puts the same bytes on disk and in the document, then stores the file's stamp by hand, so
    // the document starts out in step with the disk. Without the stamp the first notice would see
    // a difference that no test had made. The path is canonical, so a link in the scratch folder's
    // own path cannot make two spellings of one file.
    DocumentId open(std::string_view name, std::string_view bytes) {
        const auto path = std::filesystem::canonical(dir.write(name, bytes));
        const DocumentId id = host.add(path, std::string(bytes));
        host.manager.find_document_entry(id)->disk_stamp = read_file_stamp(path);
        return id;
    }
    DocumentEntry& entry(DocumentId id) { return *host.manager.find_document_entry(id); }
    // Finds the queued external update of one document, or null when there is none; a queued
    // ReloadOperation is not matched. The pointer leads into files.pending, so it must not be used
    // after that entry is cleared or replaced.
    const ExternalUpdateOperation* read_for(DocumentId id) {
        for (const auto& [request, pending] : files.pending) {
            const auto* operation = std::get_if<ExternalUpdateOperation>(&pending.operation);
            if (operation != nullptr && operation->id == id) return operation;
        }
        return nullptr;
    }
    // Runs on the calling thread, so what the notice did can be checked on the next line.
    void notice(std::vector<std::filesystem::path> paths) {
        apply_file_watch_events(host, files, ChangedPaths{std::move(paths)});
    }

    // The order of these members matters: parts is built from host.clock_, so host has to be
    // declared before it. The scratch folder comes first and is therefore destroyed last.
    ScratchDir dir;
    ScriptedHost host;
    FileIoWorkerParts parts;  // the coordinator never runs
    FileOperations files;
};

// No document is open here, so the messages cannot depend on one. For a refusal the status gives
// the reason only; the path "/net/gone" does not appear in it.
TEST(FileWatchEvents, WatcherErrorsAndRefusalsOnlyReachTheStatusBar) {
    WatchFixture f;
    apply_file_watch_events(f.host, f.files, WatchError{"queue overflowed"});
    EXPECT_EQ(f.host.last_status(), "File monitoring error: queue overflowed");
    apply_file_watch_events(f.host, f.files, WatchRefusal{"/net/gone", "Permission denied"});
    EXPECT_EQ(f.host.last_status(), "Could not monitor file: Permission denied");
    EXPECT_TRUE(f.host.warning_boxes.empty());
    EXPECT_TRUE(f.files.pending.empty());
}

TEST(FileWatchEvents, TheDetectionPreferenceChoosesTheDocumentsAndMonitoringIsAlwaysFollowed) {
    // Each row gives the preference, whether the changed document is active, whether it is
    // monitored, and whether a read is expected. The second row is the exception to the
    // preference: detection is disabled and the tab is in the background, yet monitoring alone
    // causes the read.
    const struct {
        FileStatusDetection detection;
        bool active;
        bool monitoring;
        bool read;
    } cases[] = {
        {FileStatusDetection::disabled, true, false, false},
        {FileStatusDetection::disabled, false, true, true},
        {FileStatusDetection::current_file, false, false, false},
        {FileStatusDetection::current_file, true, false, true},
        {FileStatusDetection::all_open_files, false, false, true},
    };
    for (const auto& c : cases) {
        WatchFixture f;
        const DocumentId id = f.open("a.txt", "one");
        const DocumentId other = f.open("b.txt", "two");
        f.host.manager.set_active_document(c.active ? id : other);
        f.entry(id).monitoring = c.monitoring;
        f.host.settings_record.misc.file_status_detection = c.detection;
        // Taken before the notice, because queuing a read moves the stored stamp on. The new text
        // is 12 bytes instead of 3, so the stamps differ in size even if the clock has not
        // advanced between the two writes.
        const std::optional<FileStamp> before = f.entry(id).disk_stamp;
        write(*f.entry(id).path, "one, changed");
        f.notice({*f.entry(id).path});
        // The tens hold the preference and the last digit the active flag. No two rows share both,
        // so the number identifies the failing row.
        SCOPED_TRACE(static_cast<int>(c.detection) * 10 + c.active);
        const ExternalUpdateOperation* read = f.read_for(id);
        // Has to stop the test on a mismatch, since the pointer is dereferenced below whenever a
        // read is expected.
        ASSERT_EQ(read != nullptr, c.read);
        if (!c.read) {
            // Not looked at: not even the stored stamp moves.
            EXPECT_EQ(f.entry(id).disk_stamp, before);
            continue;
        }
        EXPECT_EQ(read->previous_stamp, before);
        EXPECT_EQ(read->new_stamp, read_file_stamp(*f.entry(id).path));
        EXPECT_EQ(read->monitoring, c.monitoring);
        // The read carries the revision the text had when it was queued, which ties the result to
        // that state of the document.
        EXPECT_EQ(read->text_revision, f.entry(id).text_revision);
        EXPECT_EQ(f.host.last_status(), "Reading external update for " + display_path(*f.entry(id).path) + "…");
    }
}

// With only the active file followed, a change in a background tab is recorded when it is
// noticed, leaves the stored stamp alone (so a save still asks) and is handled as a change of
// the active file once the tab becomes active, whatever the change was.
TEST(FileWatchEvents, ABackgroundChangeIsRecordedAndHandledWhenItsTabBecomesActive) {
    WatchFixture f;
    f.host.settings_record.misc.file_status_detection = FileStatusDetection::current_file;
    const DocumentId appended = f.open("appended.txt", "one\n");
    const DocumentId replaced = f.open("replaced.txt", "two\n");
    const DocumentId removed = f.open("removed.txt", "three\n");
    const DocumentId rewritten = f.open("rewritten.txt", "four\n");
    const DocumentId touched = f.open("touched.txt", "five\n");  // noticed, not changed
    const DocumentId active = f.open("active.txt", "six\n");
    f.host.manager.set_active_document(active);
    const auto path = [&](DocumentId id) { return *f.entry(id).path; };
    std::map<DocumentId, std::optional<FileStamp>> before;
    for (DocumentId id : {appended, replaced, removed, rewritten, touched}) before[id] = f.entry(id).disk_stamp;

    // Each file is changed in a different way: one grows from 4 to 6 bytes, one is replaced by a
    // rename, one is deleted and one is rewritten in place.
    std::ofstream(path(appended), std::ios::binary | std::ios::app) << "x\n";
    write(f.dir / "new.txt", "TWO\n");
    std::filesystem::rename(f.dir / "new.txt", path(replaced));
    std::filesystem::remove(path(removed));
    // The same size, written within the same second.
    const timespec was = testing::modified_time(path(rewritten));
    write(path(rewritten), "FOUR\n");
    // Moves the time by one nanosecond and wraps inside the second, so 41 becomes 42 and
    // 999,999,999 becomes 0. The size and the whole seconds stay equal, and a comparison in
    // seconds would miss this change.
    testing::set_modified_time(path(rewritten), timespec{was.tv_sec, (was.tv_nsec + 1) % 1'000'000'000});
    f.notice({path(appended), path(replaced), path(removed), path(rewritten), path(touched)});

    // Noticing must have no visible effect yet: no read, no box, no switch of tabs, and the stored
    // stamps still describe the files as they were opened.
    EXPECT_TRUE(f.files.pending.empty());
    EXPECT_TRUE(f.host.warning_boxes.empty());
    EXPECT_EQ(f.host.manager.active_id(), active);
    for (const auto& [id, stamp] : before) EXPECT_EQ(f.entry(id).disk_stamp, stamp) << id;

    // A tab without a recorded change is not looked at.
    f.host.manager.set_active_document(active);
    apply_background_file_change(f.host, f.files, active);
    EXPECT_TRUE(f.files.pending.empty());

    // These three end in a read once their tab is active. The removed file is handled separately
    // below, because it ends in a warning box.
    for (DocumentId id : {appended, replaced, rewritten}) {
        SCOPED_TRACE(path(id).filename().string());
        f.host.manager.set_active_document(id);
        apply_background_file_change(f.host, f.files, id);
        const ExternalUpdateOperation* read = f.read_for(id);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->previous_stamp, before[id]);
        EXPECT_EQ(read->new_stamp, read_file_stamp(path(id)));
        EXPECT_EQ(f.host.last_status(), "Reading external update for " + display_path(path(id)) + "…");
        // Once only: going back to the tab later does not read it again.
        f.files.pending.clear();
        apply_background_file_change(f.host, f.files, id);
        EXPECT_EQ(f.read_for(id), nullptr);
    }
    f.host.manager.set_active_document(removed);
    apply_background_file_change(f.host, f.files, removed);
    ASSERT_EQ(f.host.warning_boxes.size(), 1U);
    EXPECT_EQ(f.host.warning_boxes[0].first, "File removed");
    EXPECT_EQ(f.entry(removed).text.to_string(), "three\n");

    // This path was in the notice although its file had not changed, so visiting the tab gives
    // neither a read nor a second box. With all five tabs visited, no recorded change may be left
    // over.
    f.host.manager.set_active_document(touched);
    apply_background_file_change(f.host, f.files, touched);
    EXPECT_EQ(f.read_for(touched), nullptr);
    EXPECT_EQ(f.host.warning_boxes.size(), 1U);
    EXPECT_TRUE(f.files.background_changes.empty());
}

// Follows one file through removal, a repeated notice and its return. The stored stamp becomes
// absent at the removal, which both silences the repeat and makes the new file count as a change.
TEST(FileWatchEvents, ARemovedFileIsReportedOnceWithItsTextKeptAndItsReturnIsRead) {
    WatchFixture f;
    const DocumentId id = f.open("gone.txt", "keep me");
    const DocumentId active = f.open("other.txt", "x");
    const std::filesystem::path path = *f.entry(id).path;
    std::filesystem::remove(path);
    f.notice({path});
    ASSERT_EQ(f.host.warning_boxes.size(), 1U);
    EXPECT_EQ(f.host.warning_boxes[0].first, "File removed");
    EXPECT_EQ(f.host.warning_boxes[0].second,
              "The active file was removed or renamed outside Quillmark. Its editor contents remain open.");
    EXPECT_EQ(f.host.last_status(), "File was removed on disk");
    // The reported document is the active one when the notice returns, so "The active file" in the
    // message means this document.
    EXPECT_EQ(f.host.manager.active_id(), id);
    EXPECT_EQ(f.entry(id).text.to_string(), "keep me");
    // Two absent stamps are equal: the removal is not reported again.
    f.host.manager.set_active_document(active);
    // The path is given twice to show that a duplicate within one notice does not bring up a
    // second box either.
    f.notice({path, path});
    EXPECT_EQ(f.host.warning_boxes.size(), 1U);
    EXPECT_EQ(f.read_for(id), nullptr);
    write(path, "back");
    f.notice({path});
    ASSERT_NE(f.read_for(id), nullptr);
    // The return is read as a change from no file at all, not from the stamp the file had before
    // it was removed.
    EXPECT_EQ(f.read_for(id)->previous_stamp, std::nullopt);
}

// A document whose file was removed outside holds the only copy of its text, though it has no
// unsaved changes: closing it and exiting ask as for unsaved changes, whether or not the removal
// was noticed yet; Yes writes the file again.
TEST(FileWatchEvents, ADocumentWhoseFileIsGoneIsAskedAboutAtCloseAndExit) {
    // Each command runs in its own way but reports the same thing: whether it went on. The two
    // close commands tell this by the document being gone from the manager. The question differs
    // as well, since the commands that can meet several documents name the file.
    const struct {
        const char* command;
        std::function<bool(WatchFixture&, DocumentId gone, DocumentId kept)> run;  // false: cancelled
        std::string question;
    } commands[] = {
        {"close",
         [](WatchFixture& f, DocumentId gone, DocumentId) {
             close_document_with_prompt(f.host, f.files, gone);
             return f.host.manager.find_document_entry(gone) == nullptr;
         },
         "Save changes to this document before closing it?"},
        {"close all but this",
         [](WatchFixture& f, DocumentId gone, DocumentId kept) {
             close_matching_tabs(f.host, f.files, SplitPane::primary, kept, CloseTabsRule::all_but_this);
             return f.host.manager.find_document_entry(gone) == nullptr;
         },
         "Save changes to \"gone.txt\" before closing this tab?"},
        {"exit", [](WatchFixture& f, DocumentId, DocumentId) { return !confirm_exit_documents(f.host); },
         "Save changes to \"gone.txt\" before exiting Quillmark?"},
    };
    for (const bool noticed : {true, false}) {
        for (const auto& c : commands) {
            for (const QuestionAnswer answer : {QuestionAnswer::cancel, QuestionAnswer::no, QuestionAnswer::yes}) {
                SCOPED_TRACE(std::string(c.command) + (noticed ? ", noticed, " : ", not noticed, ") +
                             std::to_string(static_cast<int>(answer)));
                // Each of the 18 combinations (2 notice states, 3 commands, 3 answers) needs its
                // own fixture, because a run may close the document or write the file again.
                WatchFixture f;
                const DocumentId gone = f.open("gone.txt", "only here");
                const DocumentId kept = f.open("kept.txt", "on disk");
                const std::filesystem::path path = *f.entry(gone).path;
                std::filesystem::remove(path);
                if (noticed) f.notice({path});
                // The document is clean, so the question that follows can only come from the
                // missing file.
                EXPECT_FALSE(f.entry(gone).dirty);
                // Saving over a file that vanished unnoticed first asks whether to overwrite it.
                f.host.answers = {answer, QuestionAnswer::yes};
                const bool went_on = c.run(f, gone, kept);
                ASSERT_FALSE(f.host.questions.empty());
                EXPECT_EQ(f.host.questions[0].title, "Unsaved changes");
                EXPECT_EQ(f.host.questions[0].text, c.question);
                EXPECT_EQ(went_on, answer != QuestionAnswer::cancel);
                // Only Yes brings the file back. No drops the text and Cancel keeps the document
                // open, and both leave the path empty.
                EXPECT_EQ(std::filesystem::exists(path), answer == QuestionAnswer::yes);
                if (answer == QuestionAnswer::yes) EXPECT_EQ(testing::read_file_bytes(path), "only here");
                // Nothing is asked about the other document, whose file is there.
                EXPECT_EQ(f.host.questions.size(), answer == QuestionAnswer::yes && !noticed ? 2U : 1U);
            }
        }
    }
    // Closing the unchanged tabs does not ask at all. The document whose file is gone does not
    // count as unchanged and stays open, while the other one is closed although it is the tab the
    // command was given.
    WatchFixture f;
    const DocumentId gone = f.open("gone.txt", "only here");
    const DocumentId kept = f.open("kept.txt", "on disk");
    std::filesystem::remove(*f.entry(gone).path);
    close_matching_tabs(f.host, f.files, SplitPane::primary, kept, CloseTabsRule::unchanged);
    EXPECT_TRUE(f.host.questions.empty());
    EXPECT_NE(f.host.manager.find_document_entry(gone), nullptr);
    EXPECT_EQ(f.host.manager.find_document_entry(kept), nullptr);
}

// Detection is disabled here, so everything that happens comes from monitoring. A monitored file
// may vanish for a while, so its removal is told in the status bar only and the document goes on
// waiting for the path.
TEST(FileWatchEvents, MonitoringWaitsForARemovedFileWithoutABoxAndReadsItWhenItReappears) {
    WatchFixture f;
    const DocumentId id = f.open("app.log", "line 1\n");
    f.entry(id).monitoring = true;
    f.host.settings_record.misc.file_status_detection = FileStatusDetection::disabled;
    const std::filesystem::path path = *f.entry(id).path;
    std::filesystem::remove(path);
    f.notice({path});
    EXPECT_EQ(f.host.last_status(), "Monitoring: file was removed; waiting for it to reappear");
    EXPECT_TRUE(f.host.warning_boxes.empty());
    write(path, "line 1\nline 2\n");
    f.notice({path});
    ASSERT_NE(f.read_for(id), nullptr);
    EXPECT_TRUE(f.read_for(id)->monitoring);
}

TEST(FileWatchEvents, ASecondNoticeCancelsTheFirstReadOfTheSameDocument) {
    WatchFixture f;
    const DocumentId id = f.open("a.txt", "1");
    write(*f.entry(id).path, "22");
    f.notice({*f.entry(id).path});
    ASSERT_EQ(f.files.pending.size(), 1U);
    // A copy of the flag is kept because the second notice takes the first entry out of
    // files.pending. The copy shares its state with the queued operation, so the cancellation can
    // still be seen through it.
    const CancelFlag first = f.files.pending.begin()->second.cancel;
    write(*f.entry(id).path, "333");
    f.notice({*f.entry(id).path});
    EXPECT_TRUE(first.is_cancelled());
    ASSERT_EQ(f.files.pending.size(), 1U);
    // Three bytes is the size of "333", so the read that remains belongs to the second write and
    // not to the first.
    EXPECT_EQ(f.read_for(id)->new_stamp->size, 3U);
}

TEST(FileWatchEvents, OtherPathsTheFolderItselfAndFilesBeingWrittenChangeNothing) {
    WatchFixture f;
    const DocumentId id = f.open("a.txt", "1");
    const std::filesystem::path path = *f.entry(id).path;
    write(path, "changed");
    // The document's file has already changed, so a read here would mean that a wrong path was
    // matched. A folder named in ChangedPaths does not stand for the files in it; ChangedFolders
    // does that.
    f.notice({path.parent_path(), path.parent_path() / "unrelated.txt"});
    f.files.files_being_written.insert(path);
    f.notice({path});
    EXPECT_TRUE(f.files.pending.empty());
    EXPECT_TRUE(f.host.statuses.empty());
    f.files.files_being_written.clear();
    // The ignored notices left the stored stamp alone, so the same change is still found once the
    // path is no longer marked as being written.
    f.notice({path});
    EXPECT_NE(f.read_for(id), nullptr);
}

// Both files hold three bytes and the time is copied over before the rename, so size and time
// cannot tell them apart. The stamp has to differ in something else for the read to be queued.
TEST(FileWatchEvents, AFileReplacedByARenameWithTheSameSizeAndTimeIsNoticed) {
    WatchFixture f;
    const DocumentId id = f.open("same.txt", "abc");
    const std::filesystem::path path = *f.entry(id).path;
    const auto replacement = f.dir.write("replacement.tmp", "xyz");
    std::filesystem::last_write_time(replacement, std::filesystem::last_write_time(path));
    std::filesystem::rename(replacement, path);
    const std::optional<FileStamp> now = read_file_stamp(path);
    ASSERT_TRUE(now.has_value());
    // These two checks prove the setup: if size or time differed, the read below would show
    // nothing about the replacement itself.
    EXPECT_EQ(now->size, f.entry(id).disk_stamp->size);
    EXPECT_EQ(now->modified_unix_nanoseconds, f.entry(id).disk_stamp->modified_unix_nanoseconds);
    f.notice({path});
    EXPECT_NE(f.read_for(id), nullptr);
}

TEST(FileWatchEvents, AFileReplacedByAFifoCountsAsRemoved) {
    WatchFixture f;
    const DocumentId id = f.open("pipe.txt", "text");
    const std::filesystem::path path = *f.entry(id).path;
    std::filesystem::remove(path);
    // Opening a FIFO for reading normally blocks until a writer appears, so a read of this path
    // could hang. The path exists, yet it has to be treated like a missing file.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    f.notice({path});
    EXPECT_EQ(f.host.last_status(), "File was removed on disk");
    EXPECT_EQ(f.read_for(id), nullptr);
}

TEST(FileWatchEvents, ChangedFoldersCompareEveryOpenDocumentDirectlyInThem) {
    WatchFixture f;
    const DocumentId a = f.open("in/a.txt", "a");
    const DocumentId b = f.open("in/b.txt", "b");
    const DocumentId elsewhere = f.open("out/c.txt", "c");
    const DocumentId unchanged = f.open("in/d.txt", "d");
    for (const DocumentId id : {a, b, elsewhere}) write(*f.entry(id).path, "changed");
    // Only the folder is named, so a and b have to be found through their parent path. The file in
    // "out" changed but lies elsewhere, and d.txt lies in the folder but still has its stored
    // stamp.
    apply_file_watch_events(f.host, f.files, ChangedFolders{{f.entry(a).path->parent_path()}});
    EXPECT_NE(f.read_for(a), nullptr);
    EXPECT_NE(f.read_for(b), nullptr);
    EXPECT_EQ(f.read_for(elsewhere), nullptr);
    EXPECT_EQ(f.read_for(unchanged), nullptr);
}

TEST(FileWatchEvents, ARefusedReadPutsThePreviousStampBackSoTheNextNoticeTriesAgain) {
    WatchFixture f;
    const DocumentId id = f.open("a.txt", "1");
    const std::optional<FileStamp> before = f.entry(id).disk_stamp;
    f.parts.replies = {};
    f.parts.coordinator = {};  // the worker is gone: submissions are refused
    write(*f.entry(id).path, "22");
    f.notice({*f.entry(id).path});
    EXPECT_EQ(f.host.last_status(), "External reload failed: file reader is busy with unavailable paths");
    // If the new stamp stayed in place after the refusal, the next notice would find it equal to
    // the disk and the change would never be read.
    EXPECT_EQ(f.entry(id).disk_stamp, before);
}

TEST(Reload, ItsQuestionItsRefusalsAndOneReadPerDocument) {
    WatchFixture f;
    // A document without a path has nothing to read, so the reload ends with a status text before
    // any question is asked.
    const DocumentId untitled = f.host.add(std::nullopt, "draft");
    reload_from_disk(f.host, f.files, untitled);
    EXPECT_EQ(f.host.last_status(), "Save this document before reloading it");

    const DocumentId id = f.open("a.txt", "disk");
    f.entry(id).dirty = true;
    f.host.answers = {QuestionAnswer::no};
    reload_from_disk(f.host, f.files, id);
    ASSERT_EQ(f.host.questions.size(), 1U);
    EXPECT_EQ(f.host.questions[0].title, "Unsaved changes");
    EXPECT_EQ(f.host.questions[0].text, "Reload from disk and discard this tab's unsaved changes?");
    EXPECT_EQ(f.host.questions[0].buttons, QuestionButtons::yes_no);
    EXPECT_EQ(f.host.last_status(), "Reload cancelled");
    EXPECT_TRUE(f.files.pending.empty());

    f.entry(id).dirty = false;
    // A clean document is reloaded without a question, so the count stays at the one asked above.
    // The second call comes while the first read is still pending, and only one read may be left.
    reload_from_disk(f.host, f.files, id);
    reload_from_disk(f.host, f.files, id);
    EXPECT_EQ(f.host.questions.size(), 1U);
    EXPECT_EQ(f.host.last_status(), "Reloading " + display_path(*f.entry(id).path) + "…");
    ASSERT_EQ(f.files.pending.size(), 1U);
    const auto& operation = std::get<ReloadOperation>(f.files.pending.begin()->second.operation);
    EXPECT_EQ(operation.id, id);
    EXPECT_EQ(operation.text_revision, f.entry(id).text_revision);
}

// As a read gives it: the text in the rope only.
LoadedFile loaded(const std::filesystem::path& path, std::string text) {
    LoadedFile file;
    file.rope = Rope(text);
    file.path = path;
    file.detection_report = metadata_detection_report();
    // The stamp describes the file as it is on disk at this moment, while the text is whatever the
    // caller passes; the tests here do not write that text to the file first.
    file.disk_stamp = read_file_stamp(path);
    return file;
}

TEST(Reload, TheHistoryFollowsMonitoringAndThePreference) {
    // The undo column is what the host is asked to do, and the last column is what becomes of the
    // document's own history. They part in the fourth row: the host is asked to keep undo, but its
    // editor clears it, so the history cannot be kept.
    const struct {
        bool preserve;
        bool monitoring;
        bool editor_clears;
        ReloadUndo undo;
        bool history_kept;
    } cases[] = {
        {true, false, false, ReloadUndo::kept, true},
        {false, false, false, ReloadUndo::cleared, false},
        {true, true, false, ReloadUndo::cleared, false},
        // Undo cannot bring back what the editor did not keep, so the history starts again too.
        {true, false, true, ReloadUndo::kept, false},
    };
    for (const auto& c : cases) {
        WatchFixture f;
        const DocumentId id = f.open("a.txt", "before");
        // Gives the history a revision to lose and leaves the document with an edit, so the check
        // for a clean document after the reload means something.
        record_document_change(f.host.manager, id, Rope("before, edited"), 1);
        f.entry(id).monitoring = c.monitoring;
        f.host.settings_record.misc.preserve_reload_history = c.preserve;
        f.host.editor_clears_reload_undo = c.editor_clears;
        const std::size_t revisions = f.entry(id).history.revision_count();
        apply_reloaded_text(f.host, id, loaded(*f.entry(id).path, "after"));
        SCOPED_TRACE(c.preserve * 100 + c.monitoring * 10 + c.editor_clears);
        ASSERT_EQ(f.host.reload_undo.size(), 1U);
        EXPECT_EQ(f.host.reload_undo[0], c.undo);
        EXPECT_EQ(f.entry(id).text.to_string(), "after");
        EXPECT_FALSE(f.entry(id).dirty);
        EXPECT_EQ(f.host.last_status(), "Reloaded external changes");
        const DocumentHistory& history = f.entry(id).history;
        // Whether or not the history survives, the reloaded text becomes the saved state, and
        // later edits are compared with it.
        ASSERT_TRUE(history.saved().has_value());
        EXPECT_EQ(history.saved()->text.to_string(), "after");
        if (c.history_kept) {
            EXPECT_EQ(history.revision_count(), revisions + 1);
            // Undo brings the text before the reload back, and that is an unsaved change.
            record_document_change(f.host.manager, id, Rope("before, edited"), 2);
            EXPECT_TRUE(f.entry(id).dirty);
        } else {
            // A cleared history is not empty: it starts again with the reloaded text as its only
            // revision.
            EXPECT_EQ(history.revision_count(), 1U);
            EXPECT_EQ(history.current_revision()->kind, RevisionKind::reload);
        }
    }
}

TEST(Reload, ATextOverTheSnapshotLimitClearsTheHistoryAndReportsIt) {
    WatchFixture f;
    const DocumentId id = f.open("big.txt", "small");
    // The new text has 23 bytes against a limit of 8, so not even the reloaded text can be stored
    // as the first revision. The history ends up empty, the host is told that it was cleared, and
    // the document still counts as unchanged.
    f.entry(id).history.max_snapshot_bytes = 8;
    f.host.settings_record.misc.preserve_reload_history = false;
    apply_reloaded_text(f.host, id, loaded(*f.entry(id).path, "larger than eight bytes"));
    EXPECT_EQ(f.entry(id).history.revision_count(), 0U);
    ASSERT_EQ(f.host.trims.size(), 1U);
    EXPECT_TRUE(f.host.trims[0].cleared);
    EXPECT_FALSE(f.entry(id).dirty);
}

TEST(Reload, AnAppendIsOneEditOfTheAppendedBytesAndEqualTextOnlyRedraws) {
    WatchFixture f;
    const DocumentId id = f.open("app.log", "line 1\n");
    f.entry(id).monitoring = true;
    apply_reloaded_text(f.host, id, loaded(*f.entry(id).path, "line 1\nline 2\n"));
    ASSERT_EQ(f.host.edits.size(), 1U);
    EXPECT_EQ(f.host.edits[0], (TextReplacement{7, 7, "line 2\n"}));
    // The same text again gives no further edit; the count stays at one and the document is only
    // redrawn.
    apply_reloaded_text(f.host, id, loaded(*f.entry(id).path, "line 1\nline 2\n"));
    EXPECT_EQ(f.host.edits.size(), 1U);
    EXPECT_EQ(f.host.redrawn, std::vector<DocumentId>{id});
}

TEST(Reload, TheStampIsTheOneTakenBeforeTheBytesWereReadSoGrowthMeanwhileIsReadNext) {
    WatchFixture f;
    const DocumentId id = f.open("app.log", "1\n");
    const std::filesystem::path path = *f.entry(id).path;
    LoadedFile first = loaded(path, "1\n2\n");
    write(path, "1\n2\n3\n");  // grew after the read took its stamp
    apply_reloaded_text(f.host, id, first);
    // Storing the stamp of the grown file instead would make its third line look as if it had been
    // read already, and the next notice would skip it.
    EXPECT_EQ(f.entry(id).disk_stamp, first.disk_stamp);
    f.notice({path});
    EXPECT_NE(f.read_for(id), nullptr);
}

TEST(Reload, TheLastLineScrollGoesToTheLastLineOrTheOneBeforeAFinalBreak) {
    // Offsets count from the start of the text. In "a\nbb\n" the lines start at 0, 2 and 5, and
    // the empty one at 5 is passed over, so the caret goes to 2. Either the flag or monitoring is
    // enough, but the document must be active; no value means that the caret is not moved.
    const struct {
        const char* text;
        bool flag;
        bool monitoring;
        bool active;
        std::optional<std::size_t> caret;
    } cases[] = {
        {"a\nbb\n", false, true, true, 2},
        {"a\nbb", true, false, true, 2},
        {"", true, false, true, 0},
        {"a\nbb", false, false, true, std::nullopt},
        {"a\nbb", true, true, false, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedHost host;
        const DocumentId id = host.add(std::filesystem::path("/d/a.log"), c.text);
        const DocumentId other = host.add(std::nullopt, "");
        host.manager.set_active_document(c.active ? id : other);
        scroll_to_last_line_after_reload(host, id, c.flag, c.monitoring);
        EXPECT_EQ(host.carets.empty() ? std::nullopt : std::optional(host.carets.back()), c.caret) << c.text;
    }
}

TEST(PlanReloadEdit, TheSmallestReplacementOnCharacterBoundaries) {
    // An edit is the byte range to replace, with its end excluded, and the new bytes. For "one two
    // three" the common start is "one " and the common end " three", which leaves 4 to 7 to become
    // "2". The common start is taken first, so the extra "a" in "aaaa" goes in at 3 and not at 0.
    const struct {
        const char* old_text;
        const char* new_text;
        TextReplacement edit;
    } cases[] = {
        {"abc", "abcdef", {3, 3, "def"}},
        {"abcdef", "abc", {3, 6, ""}},
        {"abc", "abc", {3, 3, ""}},
        {"", "new", {0, 0, "new"}},
        {"old", "", {0, 3, ""}},
        {"one two three", "one 2 three", {4, 7, "2"}},
        {"aaa", "aaaa", {3, 3, "a"}},
        // "é" (C3 A9) and "è" (C3 A8) share their first byte: the edit takes the whole character.
        {"caf\xC3\xA9!", "caf\xC3\xA8!", {3, 5, "\xC3\xA8"}},
        {"\xC3\xA9x", "\xC3\xA8x", {0, 2, "\xC3\xA8"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_reload_edit(Rope(c.old_text, 2), c.new_text), c.edit) << c.old_text << " -> " << c.new_text;
        // The equality check must agree with a plain comparison of the strings, wherever the seams
        // in the rope fall.
        EXPECT_EQ(document_text_equals(Rope(c.old_text, 2), c.new_text), std::string(c.old_text) == c.new_text);
        // A new text read into a rope (of other chunk seams) gives the same edit.
        std::string replacement;
        const TextReplacement from_rope = plan_reload_edit(Rope(c.old_text, 2), Rope(c.new_text, 3), replacement);
        EXPECT_EQ(from_rope, c.edit) << c.old_text << " -> " << c.new_text;
        // This form also hands back the complete new text as a rope, next to the edit.
        EXPECT_EQ(from_rope.text_after.to_string(), c.new_text);
    }
}

TEST(PlanReloadEdit, ApplyingTheEditGivesTheNewTextAcrossChunkSeams) {
    const testing::RandomRun run(500);
    std::mt19937_64 rng(run.seed);
    // Characters of one, two and three bytes, so that chunk seams and differences can fall inside
    // a character.
    const std::string alphabet[] = {"a", "b", "\n", "\xC3\xA9", "\xE2\x82\xAC"};
    const auto random_text = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[rng() % std::size(alphabet)];
        return text;
    };
    for (int i = 0; i < run.iterations; ++i) {
        // Whole characters replaced, inserted or removed anywhere: valid text on both sides.
        std::vector<std::string> characters;
        for (std::size_t n = rng() % 30; n > 0; --n) characters.push_back(alphabet[rng() % std::size(alphabet)]);
        std::string old_text;
        for (const auto& c : characters) old_text += c;
        const std::size_t cut = rng() % (characters.size() + 1);
        // Limited to what is left after the cut: with 5 characters, a cut at 4 and a draw of 3,
        // only 1 is removed. The cut itself may lie at the very end, which makes the change an
        // append.
        const std::size_t removed = std::min<std::size_t>(rng() % 4, characters.size() - cut);
        std::string new_text;
        for (std::size_t k = 0; k < cut; ++k) new_text += characters[k];
        new_text += random_text(rng() % 5);
        for (std::size_t k = cut + removed; k < characters.size(); ++k) new_text += characters[k];
        Rope rope(old_text, 1 + rng() % 4);
        const TextReplacement edit = plan_reload_edit(rope, new_text);
        std::string replacement;
        ASSERT_EQ(plan_reload_edit(rope, Rope(new_text, 1 + rng() % 4), replacement), edit) << "iteration " << i;
        // Has to hold before the next step, because the length is an unsigned difference and would
        // wrap to a huge number if the end came first.
        ASSERT_LE(edit.start, edit.end);
        rope.replace(edit.start, edit.end - edit.start, edit.replacement);
        ASSERT_EQ(rope.to_string(), new_text) << "iteration " << i;
        // Both ends of the replaced range are character starts in the old text.
        for (const std::size_t end : {edit.start, edit.end}) {
            // A UTF-8 continuation byte has 10 as its top two bits: A9 masked with C0 gives 80 and
            // fails, while the lead byte C3 gives C0 and passes. The end of the text counts as a
            // boundary too.
            ASSERT_TRUE(end == old_text.size() || (static_cast<unsigned char>(old_text[end]) & 0xC0) != 0x80);
        }
    }
}

}  // namespace
}  // namespace quillmark
