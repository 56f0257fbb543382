/*
 * Drives the opening, reloading, closing, restoring and re-encoding of files through a scripted
 * host that records statuses, questions and reloads instead of showing them. A request leaves an
 * entry in the pending table, a worker thread reads the file, and nothing reaches a document until
 * a test takes the reply and applies it, so the state before and after each reply can be checked
 * separately. Some tests put the pending entry and the reply in by hand to fix the exact request
 * number, revision or error. Questions take their answers from a list that must be filled before
 * the call that asks. The last tests hold the worker back so that the request queue stays full
 * while they look at it.
 */
#include "quillmark/files/file_operations.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/encoding_menu.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "scripted_host.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::read_file_bytes;
using testing::ScratchDir;
using testing::ScriptedHost;

// Fixture with a real reader thread behind the scripted host. Replies wait in the channel until a
// test calls pump(), so documents change only on the test's own thread and at a point the test
// chooses.
class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The worker comes in three parts: the handle through which requests go in, the receiver
        // from which replies come out, and the coordinator body that runs on its own thread. The
        // first two are in place before the thread starts.
        FileIoWorkerParts parts =
            make_file_io_worker(FileIoWorkerConfig{}, clock_, std::make_shared<LingeringThreads>());
        files_.worker = std::move(parts.handle);
        replies_ = std::move(parts.replies);
        coordinator_ = std::move(*spawn_named_worker("quillmark-file-io", std::move(parts.coordinator)));
    }
    // The order matters. join() is called without a stop request, so the coordinator has to end by
    // itself, and it does so because the request handle and the reply receiver are released first.
    // Joining while the handle is still held would leave the test waiting for a thread that
    // expects more requests.
    void TearDown() override {
        files_.worker = {};
        replies_ = {};
        coordinator_.join();
    }
    // Applies the next reply of the worker as the window thread's stream would.
    void pump() {
        // Takes exactly one reply, so a test calls pump() once for each read it expects, including
        // reads that an earlier reply started. A failed ASSERT here leaves only pump(), not the
        // test that called it.
        auto cell = replies_.recv();
        ASSERT_TRUE(cell.has_value());
        apply_file_io_result(host_, files_, *cell);
    }
    // Resolves links so that an expected path compares equal to the path a document carries.
    // std::filesystem::canonical throws when the path does not exist, which is why tests of
    // missing files build their path from the directory instead.
    std::filesystem::path canonical(const std::filesystem::path& path) { return std::filesystem::canonical(path); }

    ManualClock clock_;
    ScriptedHost host_;
    FileOperations files_;
    Receiver<FileReadReplyCell> replies_;
    std::jthread coordinator_;
    ScratchDir dir_;
};

TEST_F(FileOperationsTest, OpeningOneFileReportsAndAddsTheDocument) {
    // Windows-1252 bytes: 0xE9 is é there, but before a space it is not valid UTF-8, so detection
    // cannot settle on UTF-8. The letters e and a are written as \x65 and \x61 after \xE9 and \xE7
    // because a hex escape takes in every hex digit that follows it.
    const std::string french = "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise, na\xEFve \xE9t\xE9\r\n";
    const auto path = canonical(dir_.write("a.txt", french));
    host_.settings_record.recent_files = {"other"};
    open_path(host_, files_, path, {});
    EXPECT_EQ(host_.last_status(), "Opening " + display_path(path) + "…");
    // The opening status is already out before this point; the document, the final status and the
    // recent files entry come with the reply.
    pump();
    EXPECT_EQ(host_.last_status(), "File opened");
    EXPECT_TRUE(files_.pending.empty());
    ASSERT_NE(host_.manager.active_document_entry(), nullptr);
    const DocumentEntry& entry = *host_.manager.active_document_entry();
    EXPECT_EQ(entry.path, path);
    // The text is held as UTF-8 whatever the file used: the single byte E9 on disk becomes the
    // pair C3 A9 here.
    EXPECT_TRUE(entry.text.to_string().starts_with("caf\xC3\xA9 "));
    EXPECT_EQ(entry.encoding, TextEncoding::windows1252);
    EXPECT_EQ(entry.line_ending, LineEnding::cr_lf);
    EXPECT_FALSE(entry.dirty);
    // The stamp has to be that of the file as it was read, since it is what a later check for
    // outside changes has to compare against.
    EXPECT_EQ(entry.disk_stamp, read_file_stamp(path));
    EXPECT_EQ(host_.settings_record.recent_files.front(), path);
}

TEST_F(FileOperationsTest, BatchAlreadyOpenAndAlreadyOpening) {
    std::vector<std::filesystem::path> paths;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) paths.push_back(canonical(dir_.write(name, name)));
    // All three reads are submitted at once, and each reports its place in the list before any
    // reply is applied.
    open_paths(host_, files_, paths);
    ASSERT_GE(host_.statuses.size(), 3U);
    EXPECT_EQ(host_.statuses[0], "Opening file 1 of 3: " + display_path(paths[0]));
    EXPECT_EQ(host_.statuses[2], "Opening file 3 of 3: " + display_path(paths[2]));
    // A second open of a path being read is refused; the first read goes on.
    EXPECT_EQ(request_open_file(host_, files_, paths[1], {}), "Already opening " + display_path(paths[1]));
    EXPECT_EQ(host_.last_status(), "Already opening " + display_path(paths[1]));
    pump();
    EXPECT_EQ(host_.last_status(), "Opened file 1 of 3: " + display_path(paths[0]));
    // Already open wins over a pending read of the same path.
    const OpenOperation again{};
    (void)submit_file_read(files_, paths[0], 255, again);
    host_.statuses.clear();
    LaunchPositions positions;
    positions.line = 2;
    OpenFileOptions with_positions;
    with_positions.launch_positions = positions;
    // For a path that is already open the result is empty and no status appears, even though a
    // read of it is pending. The document is activated and the requested position is applied to it
    // at once, without waiting for a reply.
    EXPECT_EQ(request_open_file(host_, files_, paths[0], with_positions), std::nullopt);
    EXPECT_TRUE(host_.statuses.empty());
    EXPECT_EQ(host_.activated.back(), host_.manager.find_document_by_path(paths[0]));
    EXPECT_EQ(host_.launches, std::vector<LaunchPositions>{positions});
    pump();
    pump();
    pump();  // the late duplicate read finds the file open and only activates it
    // Four reads were made for three files; a document count of 4 would mean that the duplicate
    // reply had added its own copy.
    EXPECT_EQ(host_.manager.documents().size(), 3U);
}

TEST_F(FileOperationsTest, ShortcutsGoToTheInspector) {
    // The upper-case extension shows that the match ignores case. The link does not exist on disk,
    // and no read is submitted for it: the path goes to the host's shortcut handling instead of
    // the pending table.
    open_path(host_, files_, dir_ / "link.LNK", {});
    EXPECT_EQ(host_.shortcuts.size(), 1U);
    EXPECT_TRUE(files_.pending.empty());
}

TEST_F(FileOperationsTest, FailuresReportAndLeaveTheRecentFiles) {
    const auto missing = dir_ / "missing.txt";
    // The missing file stands first and a second entry follows, so the test can tell the removal
    // of one entry from the clearing of the whole list.
    host_.settings_record.recent_files = {missing, "keep"};
    request_open_file(host_, files_, missing, {});
    pump();
    EXPECT_TRUE(host_.last_status().starts_with("Open failed: could not read or write the file: "));
    EXPECT_EQ(host_.error_boxes.back().first, "Could not open file");
    EXPECT_TRUE(host_.error_boxes.back().second.starts_with("could not read or write the file: "))
        << host_.error_boxes.back().second;
    EXPECT_EQ(host_.settings_record.recent_files, std::vector<std::filesystem::path>{"keep"});

    // A refused submission drops the entry too.
    FileOperations gone;  // no worker: every submission is busy
    // A refusal is known at once, so the error is returned as well as reported and there is no
    // reply to pump.
    EXPECT_EQ(request_open_file(host_, gone, "keep", {}), "Open failed: file reader is busy with unavailable paths");
    EXPECT_EQ(host_.last_status(), "Open failed: file reader is busy with unavailable paths");
    EXPECT_TRUE(host_.settings_record.recent_files.empty());

    // A timed-out read and a busy coordinator drop it as well; a cancelled read and a file that
    // did not decode keep it.
    const struct {
        FileReadError error;
        bool drops;
    } cases[] = {
        {FileReadError::timed_out(), true},
        {FileReadError::busy(), true},
        {FileReadError::other("file reader stopped without returning a result"), true},
        {FileReadError::cancelled(), false},
        {{FileReadError::Kind::detection_inconclusive, "x"}, false},
        {{FileReadError::Kind::invalid_for_encoding, "UTF-8"}, false},
    };
    std::uint64_t request = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.message());
        host_.settings_record.recent_files = {"/share/notes.txt"};
        // The reply must carry both the number and the path of a pending entry, or it would be
        // ignored and the list would stay as it was. The number is raised before use, so the cases
        // run as 101 to 106 and none meets an entry left by another.
        files_.pending.emplace(++request, PendingFileEntry{OpenOperation{}, "/share/notes.txt", {}});
        apply_file_io_result(host_, files_,
                             make_take_once(FileReadReply{"/share/notes.txt", std::unexpected(c.error), request}));
        EXPECT_EQ(host_.settings_record.recent_files.empty(), c.drops);
    }
}

TEST_F(FileOperationsTest, UndecodableFileWaitsForAnEncodingChoice) {
    const auto path = canonical(dir_.write("bad.txt", "ok \xFF\xFE\xFD"));
    // The failed read is made up by hand so that the error kind does not depend on what detection
    // makes of these bytes. The retry further down does go through the worker and reads the real
    // file.
    files_.pending.emplace(77, PendingFileEntry{OpenOperation{}, path, {}});
    apply_file_io_result(
        host_, files_,
        make_take_once(FileReadReply{
            path, std::unexpected(FileReadError{FileReadError::Kind::invalid_for_encoding, "UTF-8"}), 77}));
    ASSERT_TRUE(files_.encoding_choice.has_value());
    EXPECT_EQ(host_.last_status(), "Choose Encoding for " + display_path(path) + " to finish opening it");
    EXPECT_EQ(host_.error_boxes.back().first, "Choose an encoding to open this file");
    EXPECT_EQ(host_.error_boxes.back().second,
              "the file contains byte sequences that are invalid as UTF-8\n\nChoose a specific format from "
              "Encoding or Encoding > Character sets to retry this file.");
    // The stored choice supplies the path and the original operation, so the caller passes only an
    // encoding. Windows-1252 has a character for each of FF, FE and FD, so this read succeeds.
    ASSERT_TRUE(retry_open_with_encoding(host_, files_, TextEncoding::windows1252));
    pump();
    EXPECT_FALSE(files_.encoding_choice.has_value());
    EXPECT_EQ(host_.manager.active_document_entry()->encoding, TextEncoding::windows1252);
}

TEST_F(FileOperationsTest, StaleRepliesChangeNothing) {
    const auto path = canonical(dir_.write("a.txt", "disk"));
    // The contents are read from the real file when the lambda is called, while the path in the
    // reply is whatever the caller claims. That lets a valid text arrive under the wrong path.
    const auto reply = [&](std::uint64_t id, std::filesystem::path p) {
        return make_take_once(FileReadReply{std::move(p), read_and_decode_file(path, 255), id});
    };
    // Unknown id and a mismatched path: silent.
    apply_file_io_result(host_, files_, reply(5, path));
    files_.pending.emplace(6, PendingFileEntry{OpenOperation{}, dir_ / "other.txt", {}});
    apply_file_io_result(host_, files_, reply(6, path));
    EXPECT_TRUE(host_.statuses.empty());
    EXPECT_TRUE(host_.manager.documents().empty());
    EXPECT_TRUE(files_.pending.empty());

    // A reload whose document was edited after the request.
    const DocumentId id = host_.add(path, "disk");
    // Taken before the edit below. The reload carries this number, and the edit raises the
    // document's own by one, so the reply no longer matches and the newer text is kept.
    const std::uint64_t revision = host_.manager.find_document_entry(id)->text_revision;
    files_.pending.emplace(7, PendingFileEntry{ReloadOperation{std::nullopt, id, revision}, path, {}});
    record_document_change(host_.manager, id, Rope("edited"), 0);
    auto cell = reply(7, path);
    apply_file_io_result(host_, files_, cell);
    EXPECT_EQ(host_.last_status(), "Ignored a stale file reload result");
    EXPECT_EQ(host_.manager.find_document_entry(id)->text.to_string(), "edited");
    // The same cell handed over again is not applied twice.
    files_.pending.emplace(7, PendingFileEntry{ReloadOperation{std::nullopt, id, revision + 1}, path, {}});
    apply_file_io_result(host_, files_, cell);
    EXPECT_TRUE(host_.reloads.empty());

    // The same current revision with a fresh cell does get through, which shows that the earlier
    // refusals were not caused by the document itself. The encoding name in the operation decides
    // the wording of the status.
    files_.pending.emplace(8, PendingFileEntry{ReloadOperation{"Windows-1252", id, revision + 1}, path, {}});
    apply_file_io_result(host_, files_, reply(8, path));
    EXPECT_EQ(host_.last_status(), "Reopened as Windows-1252");
    EXPECT_EQ(host_.reloads, std::vector<DocumentId>{id});
}

// A file whose save in place was interrupted: half of the new text over the old, and beside it
// the rescue copy of the whole old file.
struct InterruptedSave {
    std::filesystem::path file;
    std::filesystem::path copy;
    // The two texts differ in length on purpose, 19 bytes here and 18 in the torn text, so the
    // sizes in the question show which file is which.
    std::string old_bytes = "the whole old text\n";
    std::string torn_bytes = "NEW TEXT old text\n";
};

// Writes the torn text under the real name and the old text under the rescue name in the same
// directory, where opening looks for it. The temporary stream closes at the end of its statement,
// so the copy is complete on disk before the function returns.
InterruptedSave interrupted_save(ScratchDir& dir) {
    InterruptedSave save;
    save.file = std::filesystem::canonical(dir.write("data.txt", save.torn_bytes));
    save.copy = save.file.parent_path() / rescue_copy_file_name("data.txt");
    std::ofstream(save.copy, std::ios::binary) << save.old_bytes;
    return save;
}

TEST_F(FileOperationsTest, OpeningAFileWithARescueCopyAsksAndEachAnswerDoesWhatItSays) {
    const InterruptedSave save = interrupted_save(dir_);

    // One answer for one question. Cancel has to leave both files byte for byte as they were,
    // which is also what lets the second half of this test open the same pair again.
    host_.answers = {QuestionAnswer::cancel};
    open_path(host_, files_, save.file, {});
    pump();
    ASSERT_EQ(host_.questions.size(), 1U);
    const Question& question = host_.questions[0];
    EXPECT_EQ(question.title, "Interrupted save");
    EXPECT_EQ(question.yes_label, "Restore");
    EXPECT_EQ(question.no_label, "Keep current");
    EXPECT_EQ(question.buttons, QuestionButtons::yes_no_cancel);
    EXPECT_EQ(question.text,
              "A save of data.txt was interrupted. Restore the copy saved before it (19 bytes)?\n\n"
              "The file now: " +
                  display_path(save.file) + " (18 bytes)\nThe copy saved before it: " + display_path(save.copy) +
                  " (19 bytes)");
    EXPECT_EQ(host_.last_status(), "Open cancelled: " + display_path(save.file));
    EXPECT_TRUE(host_.manager.documents().empty());
    EXPECT_EQ(read_file_bytes(save.file), save.torn_bytes);
    EXPECT_EQ(read_file_bytes(save.copy), save.old_bytes);

    // Keep current shows the file as it is and sends the copy to the trash.
    host_.answers = {QuestionAnswer::no};
    open_path(host_, files_, save.file, {});
    pump();
    ASSERT_NE(host_.manager.active_document_entry(), nullptr);
    EXPECT_EQ(host_.manager.active_document_entry()->text.to_string(), save.torn_bytes);
    // The scripted host records the path handed to the trash, so this checks the request and not
    // the disk.
    EXPECT_EQ(host_.trashed, std::vector<std::filesystem::path>{save.copy});
}

TEST_F(FileOperationsTest, RestoreOnOpenPutsTheOldBytesBackAndShowsThem) {
    const InterruptedSave save = interrupted_save(dir_);
    // A second name for the same file. Restoring by putting a new file in its place would leave
    // the torn bytes under this name; both names show the old bytes only when the restore writes
    // into the existing file.
    std::filesystem::create_hard_link(save.file, dir_ / "other-name.txt");
    host_.answers = {QuestionAnswer::yes};
    open_path(host_, files_, save.file, {});
    // This reply asks the question, writes the old bytes back and submits another read. The text
    // it carries is the torn one, so it must not become a document.
    pump();
    EXPECT_EQ(read_file_bytes(save.file), save.old_bytes);
    EXPECT_EQ(read_file_bytes(dir_ / "other-name.txt"), save.old_bytes);
    EXPECT_FALSE(std::filesystem::exists(save.copy));
    EXPECT_TRUE(host_.manager.documents().empty());  // read again first
    // The second reply holds the restored bytes. The rescue copy is gone by now, so no second
    // question follows, and it was removed directly and not through the trash.
    pump();
    ASSERT_NE(host_.manager.active_document_entry(), nullptr);
    EXPECT_EQ(host_.manager.active_document_entry()->text.to_string(), save.old_bytes);
    EXPECT_EQ(host_.questions.size(), 1U);
    EXPECT_TRUE(host_.trashed.empty());
}

TEST_F(FileOperationsTest, ReloadOfAFileWithARescueCopyAsksFirst) {
    const InterruptedSave save = interrupted_save(dir_);
    const DocumentId id = host_.add(save.file, "what the editor shows\n");
    // The answers are used in order: cancel for the first reload, yes for the second.
    host_.answers = {QuestionAnswer::cancel, QuestionAnswer::yes};
    reload_from_disk(host_, files_, id);
    pump();
    EXPECT_EQ(host_.last_status(), "Reload cancelled");
    EXPECT_EQ(host_.manager.find_document_entry(id)->text.to_string(), "what the editor shows\n");
    reload_from_disk(host_, files_, id);
    // Two replies are due after a yes, the one that restores and the one that reads the restored
    // file. The reload after the cancel needed only one.
    pump();
    pump();
    EXPECT_EQ(host_.questions.size(), 2U);
    EXPECT_EQ(read_file_bytes(save.file), save.old_bytes);
    EXPECT_EQ(host_.last_status(), "Reloaded from disk");
    // A single entry shows that neither the cancelled reload nor the reply that only restored the
    // file touched the editor.
    EXPECT_EQ(host_.reloads, std::vector<DocumentId>{id});
}

TEST_F(FileOperationsTest, FirstOpenedFileReplacesTheBlankPlaceholderUnlessItWasTypedInto) {
    // An untitled, empty and clean document, the state in which a placeholder may be thrown away.
    const DocumentId placeholder = host_.add(std::nullopt, "");
    const auto a = canonical(dir_.write("a.txt", "a"));
    const auto b = canonical(dir_.write("b.txt", "b"));
    OpenFileOptions options;
    options.replace_document = placeholder;
    options.read_only = true;
    request_open_file(host_, files_, a, options);
    pump();
    EXPECT_EQ(host_.manager.find_document_entry(placeholder), nullptr);
    EXPECT_TRUE(host_.manager.active_document_entry()->read_only);

    const DocumentId typed = host_.add(std::nullopt, "");
    // The document to replace is named when the open is requested, but whether it is still blank
    // has to be judged from its present text. Replacing this one would lose what was typed.
    record_document_change(host_.manager, typed, Rope("typed"), 0);
    options.replace_document = typed;
    request_open_file(host_, files_, b, options);
    pump();
    EXPECT_NE(host_.manager.find_document_entry(typed), nullptr);
}

TEST_F(FileOperationsTest, CloseAndRestoreBringTheDocumentBackAtItsPlace) {
    // The explicit length is needed because the text holds zero bytes; without it the string would
    // end after three bytes. The six bytes are the UTF-16 little-endian mark FF FE followed by
    // "hi" in two bytes per letter.
    const auto path = canonical(dir_.write("a.txt", std::string("\xFF\xFE"
                                                                "h\0i\0",
                                                                6)));
    const DocumentId first = host_.add(std::nullopt, "first", true);
    request_open_file(host_, files_, path, {});
    pump();
    const DocumentId opened = *host_.manager.find_document_by_path(path);
    host_.add(std::nullopt, "third", true);
    // Color and pin are set by hand after opening, so they cannot come back from the file; only
    // the record made on closing can supply them.
    host_.manager.find_document_entry(opened)->tab_color = 3;
    set_tab_pinned(host_.layout.view(SplitPane::primary), opened, true);

    const CloseOutcome outcome = close_document_entry(host_, files_, opened, Remember::yes);
    EXPECT_EQ(outcome.kind, CloseOutcome::Kind::remembered);
    EXPECT_EQ(host_.last_status(), "Document closed; use Restore Last Closed Document to reopen it");
    EXPECT_FALSE(host_.manager.find_document_by_path(path));

    restore_last_closed_document(host_, files_);
    EXPECT_EQ(host_.last_status(), "Restoring closed document…");
    // A document with a path is restored by reading its file again, so the status changes twice
    // and the record is used up only when the reply succeeds.
    pump();
    EXPECT_EQ(host_.last_status(), "Restored closed document");
    // Looked up again by path, since the restored document need not have the id it had before it
    // was closed.
    const auto restored = host_.manager.find_document_by_path(path);
    ASSERT_TRUE(restored.has_value());
    const DocumentEntry& entry = *host_.manager.find_document_entry(*restored);
    EXPECT_EQ(entry.encoding, TextEncoding::utf16_le);
    EXPECT_EQ(entry.tab_color, 3);
    EXPECT_EQ(host_.layout.view(SplitPane::primary).tabs[0], *restored);  // pinned tabs lead
    EXPECT_EQ(host_.manager.active_id(), *restored);
    EXPECT_TRUE(files_.closed.records().empty());
    EXPECT_NE(host_.manager.find_document_entry(first), nullptr);

    restore_last_closed_document(host_, files_);
    EXPECT_EQ(host_.last_status(), "No closed document is available to restore");
}

// A document closed in Monitoring mode gets it back when it is safe; under -fullReadOnly its
// read-only mode does not stand in the way.
TEST_F(FileOperationsTest, RestoreBringsMonitoringBackWhereItIsSafe) {
    // Both policies run over the same file name. The first opens the document writable and the
    // second read-only, and Monitoring has to come back in both.
    for (const ReadOnlyPolicy policy : {ReadOnlyPolicy::none, ReadOnlyPolicy::read_only_by_default}) {
        SCOPED_TRACE(static_cast<int>(policy));
        host_.policy = policy;
        const auto path = canonical(dir_.write("log.txt", "line\n"));
        request_open_file(host_, files_, path, {});
        pump();
        const DocumentId id = *host_.manager.find_document_by_path(path);
        EXPECT_EQ(host_.manager.find_document_entry(id)->read_only, policy == ReadOnlyPolicy::read_only_by_default);
        // Puts the document into Monitoring directly, so that closing it records that state.
        start_restored_monitoring(host_, id);
        close_document_entry(host_, files_, id, Remember::yes);
        restore_last_closed_document(host_, files_);
        pump();
        EXPECT_EQ(host_.last_status(), "Restored closed document with Monitoring");
        const DocumentEntry* entry = host_.manager.find_document_entry(*host_.manager.find_document_by_path(path));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->monitoring);
        // Monitoring makes the document read-only even under the first policy, where it was opened
        // writable.
        EXPECT_TRUE(entry->read_only);
        // Closed without being remembered, so the next round starts with neither an open document
        // nor a leftover record for this path.
        close_document_entry(host_, files_, entry->id, Remember::no);
    }
}

TEST_F(FileOperationsTest, RestoreOfADeletedFileKeepsTheRecordAndUntitledTextComesBackReplacingTheBlank) {
    const auto path = canonical(dir_.write("gone.txt", "x"));
    request_open_file(host_, files_, path, {});
    pump();
    close_document_entry(host_, files_, *host_.manager.find_document_by_path(path), Remember::yes);
    // Closing the last document leaves one blank untitled document.
    ASSERT_EQ(host_.manager.documents().size(), 1U);
    // Removed only after the close, so the record is valid and it is the read during the restore
    // that fails. The record must survive that, as the file may come back.
    std::filesystem::remove(path);
    restore_last_closed_document(host_, files_);
    pump();
    EXPECT_EQ(host_.last_status(), "Could not reopen the closed document; the entry remains available");
    EXPECT_EQ(files_.closed.records().size(), 1U);

    const DocumentId draft = host_.add(std::nullopt, "draft text", true);
    close_document_entry(host_, files_, draft, Remember::yes);
    const DocumentId blank = host_.manager.documents().front().id;
    // Two records exist now, and the newer one, the draft, is restored first. Its text is kept in
    // the record, so it returns without a read and no pump() is needed.
    restore_last_closed_document(host_, files_);
    EXPECT_EQ(host_.last_status(), "Restored closed document");
    ASSERT_EQ(host_.manager.documents().size(), 1U) << "the blank placeholder was replaced";
    EXPECT_NE(host_.manager.documents().front().id, blank);
    EXPECT_EQ(host_.manager.documents().front().text.to_string(), "draft text");
    // The draft has never been saved, so it must come back dirty or a later close would drop it
    // without asking.
    EXPECT_TRUE(host_.manager.documents().front().dirty);
}

TEST_F(FileOperationsTest, ClosingADirtyDocumentAsks) {
    const auto path = canonical(dir_.write("a.txt", "old"));
    request_open_file(host_, files_, path, {});
    pump();
    const DocumentId id = *host_.manager.find_document_by_path(path);
    // A second document keeps this close from being that of the last one, which would bring in a
    // blank replacement.
    host_.add(std::nullopt, "other", true);
    record_document_change(host_.manager, id, Rope("new"), 0);

    host_.answers = {QuestionAnswer::cancel};
    close_document_with_prompt(host_, files_, id);
    EXPECT_EQ(host_.questions.back().text, "Save changes to this document before closing it?");
    EXPECT_NE(host_.manager.find_document_entry(id), nullptr);

    host_.answers = {QuestionAnswer::yes};
    close_document_with_prompt(host_, files_, id);
    EXPECT_EQ(host_.manager.find_document_entry(id), nullptr);
    // The save has finished by the time the call returns: the bytes are on disk without a pump(),
    // and the document is gone only along with them.
    EXPECT_EQ(read_file_bytes(path), "new");
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Covers which tabs each rule selects, and that a cancelled question stops the whole command
// before any tab is closed.
TEST(CloseMatchingTabs, RulesQuestionsAndCancel) {
    const auto setup = [](testing::ScriptedHost& host) {
        std::vector<DocumentId> ids;
        for (int i = 0; i < 4; ++i) ids.push_back(host.add(std::nullopt, "text " + std::to_string(i), i == 2));
        // Pinning the fourth document moves its tab to the front, so tab order becomes ids[3],
        // ids[0], ids[1], ids[2], while the document list keeps the order of creation. The rules
        // for left and right go by tab order.
        set_tab_pinned(host.layout.view(SplitPane::primary), ids[3], true);  // pinned tabs lead
        return ids;
    };
    const auto open_ids = [](testing::ScriptedHost& host) {
        std::vector<DocumentId> ids;
        for (const auto& entry : host.manager.documents()) ids.push_back(entry.id);
        return ids;
    };
    {
        testing::ScriptedHost host;
        FileOperations files;
        const auto ids = setup(host);  // tabs: 4 (pinned), 1, 2, 3 (dirty)
        // The pinned tab is now leftmost, so nothing lies to its left. By document order three
        // would have matched.
        close_matching_tabs(host, files, SplitPane::primary, ids[3], CloseTabsRule::to_the_left);
        EXPECT_EQ(host.last_status(), "No tabs matched that close command");
        // Only ids[2] lies to the right of ids[1], and it is dirty. No answer has been scripted,
        // and the question then counts as cancelled, so all four documents stay.
        close_matching_tabs(host, files, SplitPane::primary, ids[1], CloseTabsRule::to_the_right);
        ASSERT_EQ(host.questions.size(), 1U);
        EXPECT_EQ(host.questions[0].text, "Save changes to \"new 3\" before closing this tab?");
        EXPECT_EQ(host.last_status(), "Close multiple tabs cancelled");
        EXPECT_EQ(open_ids(host).size(), 4U);
        host.answers = {QuestionAnswer::no};
        close_matching_tabs(host, files, SplitPane::primary, ids[1], CloseTabsRule::to_the_right);
        EXPECT_EQ(host.last_status(), "Closed matching tabs");
        EXPECT_EQ(open_ids(host), (std::vector<DocumentId>{ids[0], ids[1], ids[3]}));
    }
    {
        testing::ScriptedHost host;
        FileOperations files;
        const auto ids = setup(host);
        // The anchor goes too when it is not pinned.
        host.answers = {QuestionAnswer::no};
        // Closes ids[0], ids[1] and ids[2]. Only ids[2] is dirty, so a single answer is enough.
        close_matching_tabs(host, files, SplitPane::primary, ids[0], CloseTabsRule::all_but_pinned);
        EXPECT_EQ(open_ids(host), std::vector<DocumentId>{ids[3]});
    }
    {
        testing::ScriptedHost host;
        FileOperations files;
        const auto ids = setup(host);
        // This rule goes by unsaved changes alone: the pinned ids[3] and the anchor ids[0] are
        // closed because they are clean, and the dirty ids[2] stays. Nothing is at risk, so
        // nothing is asked.
        close_matching_tabs(host, files, SplitPane::primary, ids[0], CloseTabsRule::unchanged);
        EXPECT_TRUE(host.questions.empty());
        EXPECT_EQ(open_ids(host), std::vector<DocumentId>{ids[2]});
    }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST(ExternalUpdate, IdenticalTextCleansMonitoringReloadsAndStaleAnswersAreIgnored) {
    testing::ScratchDir dir;
    const auto path = dir.write("watched.txt", "same");
    testing::ScriptedHost host;
    FileOperations files;
    const DocumentId id = host.add(path, "same");
    const auto reply = [&](std::uint64_t request) {
        return make_take_once(FileReadReply{path, read_and_decode_file(path, 255), request});
    };
    // Sets up the state just after a change on disk was noticed: the entry already carries the
    // file's present stamp and the operation carries the same one, with an older stamp beside it.
    // Call it after writing the file, or the stamps would describe the previous contents.
    const auto submit = [&](std::uint64_t request, bool monitoring) {
        DocumentEntry& entry = *host.manager.find_document_entry(id);
        const FileStamp old_stamp{1, 1};
        entry.disk_stamp = read_file_stamp(path);
        ExternalUpdateOperation operation{old_stamp, entry.disk_stamp, id, entry.text_revision, {}, monitoring};
        files.pending.emplace(request, PendingFileEntry{operation, path, {}});
    };

    // The file holds what the editor holds: the document becomes clean without a question.
    record_document_change(host.manager, id, Rope("edited"), 0);
    record_document_change(host.manager, id, Rope("same"), 0);
    host.manager.find_document_entry(id)->dirty = true;
    submit(1, false);
    apply_file_io_result(host, files, reply(1));
    EXPECT_FALSE(host.manager.find_document_entry(id)->dirty);
    EXPECT_TRUE(host.questions.empty());
    // Each change the reply makes reaches the recovery snapshot at once.
    EXPECT_EQ(host.snapshots_now, 1);

    std::ofstream(path, std::ios::binary) << "changed on disk";
    // With the monitoring flag set, the changed file is loaded without a question, and the
    // editor's reload and the snapshot each happen once.
    submit(2, true);
    apply_file_io_result(host, files, reply(2));
    EXPECT_EQ(host.last_status(), "Monitoring: reloaded external changes");
    EXPECT_EQ(host.reloads.size(), 1U);
    EXPECT_EQ(host.snapshots_now, 2);

    // Yes after the file changed once more while the question was open.
    std::ofstream(path, std::ios::binary) << "third";
    submit(3, false);
    // The reply is read here and holds "third". The file is then rewritten with 14 bytes in place
    // of 5, so the stamp taken in submit() no longer describes it.
    auto cell = reply(3);
    std::ofstream(path, std::ios::binary) << "fourth version";
    host.answers = {QuestionAnswer::yes};
    apply_file_io_result(host, files, cell);
    EXPECT_EQ(host.questions.back().text, "This file changed outside Quillmark. Reload the updated file?");
    // The yes was given for a version that no longer exists. Loading "third" would show text that
    // is neither the editor's nor the file's, so the reload and snapshot counts stay where they
    // were.
    EXPECT_EQ(host.last_status(), "Ignored a stale external reload prompt");
    EXPECT_EQ(host.reloads.size(), 1U);
    EXPECT_EQ(host.snapshots_now, 2);
}

// The Encoding menu's choice of an encoding, with a window guard that can refuse edits.
class ReopenWithEncodingTest : public FileOperationsTest {
protected:
    // The guard counts its calls and answers with writable_. Tests read the count to see whether a
    // path asked for permission to edit, which only a change made in memory needs.
    void choose(TextEncoding encoding, FileOperations& files) {
        reopen_with_encoding(host_, files, encoding, [this] {
            ++guard_runs_;
            return writable_;
        });
    }
    void choose(TextEncoding encoding) { choose(encoding, files_); }
    DocumentEntry& entry(DocumentId id) { return *host_.manager.find_document_entry(id); }

    FileOperations gone_;  // no worker: every read is refused
    bool writable_ = true;
    int guard_runs_ = 0;
};

// The refusal that a missing worker produces, shared by the tests below. It is a string_view, so
// it is turned into a std::string before being joined to other text.
constexpr std::string_view busy = "file reader is busy with unavailable paths";

TEST_F(ReopenWithEncodingTest, APendingUndecodableOpenIsRetriedBeforeTheActiveDocumentIsLookedAt) {
    const DocumentId other = host_.add(std::nullopt, "draft");
    const auto path = std::filesystem::canonical(dir_.write("bad.txt", "caf\xE9"));
    // A pending choice as an undecodable open leaves it, placed in the operations without a worker
    // so that the first retry is refused.
    gone_.encoding_choice = PendingEncodingChoice{OpenOperation{}, path};
    choose(TextEncoding::windows1252, gone_);
    EXPECT_EQ(host_.last_status(), "Could not open " + display_path(path) + " as Windows-1252: " + std::string(busy));
    ASSERT_TRUE(gone_.encoding_choice.has_value()) << "a refused retry stays pending";

    // Hands the same choice to the operations that have a worker. An accepted retry clears it at
    // once, before the reply arrives, whereas a refused one had to keep it so the user can choose
    // again.
    files_.encoding_choice = std::move(gone_.encoding_choice);
    choose(TextEncoding::windows1252);
    EXPECT_EQ(host_.last_status(), "Opening " + display_path(path) + " as Windows-1252…");
    EXPECT_FALSE(files_.encoding_choice.has_value());
    // The draft is the active document and still has its own encoding, so the menu choice went to
    // the waiting file alone.
    EXPECT_EQ(entry(other).encoding, TextEncoding::utf8);
    pump();
    const DocumentEntry* opened = host_.manager.active_document_entry();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->encoding, TextEncoding::windows1252);
    EXPECT_EQ(opened->text.to_string(), "caf\u00E9");
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, WithoutADocumentOrWithItsOwnEncodingNothingChanges) {
    // There is neither a pending choice nor a document at this point, so the command has nothing
    // to act on.
    choose(TextEncoding::utf8);
    EXPECT_EQ(host_.last_status(), "No active editor");
    const DocumentId id = host_.add(std::nullopt, "draft");
    choose(TextEncoding::utf8);
    EXPECT_EQ(host_.last_status(), "Document already uses UTF-8");
    EXPECT_FALSE(entry(id).dirty);
    EXPECT_TRUE(files_.pending.empty());
    // Choosing the encoding already in use ends before the guard is asked, and it neither marks
    // the document dirty nor starts a read.
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, AnUntitledDocumentOnlyTakesTheEncodingItWillBeSavedIn) {
    // Without a path there are no bytes to decode again, so the choice changes only how the text
    // will be written. That is an edit of the document, and here the guard is asked.
    const DocumentId id = host_.add(std::nullopt, "draft");
    writable_ = false;  // the guard reports its own refusal
    choose(TextEncoding::koi8_r);
    EXPECT_TRUE(host_.statuses.empty());
    EXPECT_EQ(entry(id).encoding, TextEncoding::utf8);

    writable_ = true;
    choose(TextEncoding::koi8_r);
    EXPECT_EQ(host_.last_status(), "Encoding set to KOI8-R");
    EXPECT_EQ(entry(id).encoding, TextEncoding::koi8_r);
    EXPECT_TRUE(entry(id).dirty);
    // One notification for two attempts: the refused one changed nothing and told nobody.
    EXPECT_EQ(host_.state_changes, 1);
    EXPECT_EQ(entry(id).text.to_string(), "draft");
    EXPECT_TRUE(files_.pending.empty());
}

TEST_F(ReopenWithEncodingTest, ACleanFileIsReadAgainInTheChosenEncoding) {
    // Five bytes: C3 A9, t, C3 A9. As UTF-8 they are the three letters of été; as Windows-1252
    // each byte is a character of its own, giving five, with Ã and © for every C3 A9.
    const auto path = std::filesystem::canonical(dir_.write("a.txt", "\xC3\xA9t\xC3\xA9"));
    const DocumentId id = host_.add(path, "\u00E9t\u00E9");
    writable_ = false;  // read-only documents are reread too
    choose(TextEncoding::windows1252, gone_);
    EXPECT_EQ(host_.last_status(), "Could not reopen as Windows-1252: " + std::string(busy));
    // A refused read must not leave an entry behind, or the file would count as being read with no
    // reply ever to come.
    EXPECT_TRUE(gone_.pending.empty());

    choose(TextEncoding::windows1252);
    EXPECT_EQ(host_.last_status(), "Reopening as Windows-1252…");
    pump();
    EXPECT_EQ(host_.last_status(), "Reopened as Windows-1252");
    EXPECT_EQ(entry(id).encoding, TextEncoding::windows1252);
    EXPECT_EQ(entry(id).text.to_string(), "\u00C3\u00A9t\u00C3\u00A9");
    EXPECT_FALSE(entry(id).dirty);
    // Rereading takes the text from disk and does not edit the document, so the guard is never
    // asked, even with writable_ false.
    EXPECT_EQ(guard_runs_, 0);
}

TEST_F(ReopenWithEncodingTest, UnsavedChangesAreSavedFirstOrTheChangeIsCancelled) {
    const auto path = std::filesystem::canonical(dir_.write("a.txt", "old"));
    // The editor's text differs from the file and is marked dirty, so rereading without saving
    // would lose it.
    const DocumentId id = host_.add(path, "caf\u00E9", true);
    host_.answers = {QuestionAnswer::no};
    choose(TextEncoding::iso8859_1);
    ASSERT_EQ(host_.questions.size(), 1U);
    EXPECT_EQ(host_.questions[0].title, "Save current modification");
    EXPECT_EQ(host_.questions[0].text,
              "Save the current changes before reopening this file as ISO 8859-1? This reload cannot be undone.");
    EXPECT_EQ(host_.questions[0].buttons, QuestionButtons::yes_no);
    EXPECT_EQ(host_.last_status(), "Encoding change cancelled");
    EXPECT_TRUE(entry(id).dirty);
    EXPECT_TRUE(files_.pending.empty());
    EXPECT_EQ(testing::read_file_bytes(path), "old");

    host_.answers = {QuestionAnswer::yes};
    choose(TextEncoding::iso8859_1);
    // Checked before pump(): the save is complete while the reread is still pending. The text is
    // written in the old encoding, so é becomes C3 A9, and not the single byte E9 that the chosen
    // encoding would give.
    EXPECT_EQ(testing::read_file_bytes(path), "caf\xC3\xA9");
    EXPECT_EQ(host_.last_status(), "Reopening as ISO 8859-1…");
    pump();
    EXPECT_EQ(host_.last_status(), "Reopened as ISO 8859-1");
    // The two saved bytes come back as two characters, Ã and ©. The command reinterprets the file
    // and does not convert it.
    EXPECT_EQ(entry(id).text.to_string(), "caf\u00C3\u00A9");
    EXPECT_EQ(entry(id).encoding, TextEncoding::iso8859_1);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// A worker whose coordinator starts only when the test says so: until then the request queue
// fills and stays full, as it does while the reader works through a long list.
struct HeldWorker {
    // Builds the worker without running it. The coordinator body is kept aside, and requests pile
    // up until the given capacity is reached, which makes the queue counts in the tests exact.
    explicit HeldWorker(std::size_t capacity) {
        FileIoWorkerConfig config;
        config.capacity = capacity;
        FileIoWorkerParts parts = make_file_io_worker(config, clock, std::make_shared<LingeringThreads>());
        files.worker = std::move(parts.handle);
        replies = std::move(parts.replies);
        body = std::move(parts.coordinator);
    }
    // Releases both ends of the channels before joining, as the fixture's TearDown does. The
    // thread may not exist, since a failed ASSERT can end a test before start() is called, hence
    // the joinable() check.
    ~HeldWorker() {
        files.worker = {};
        files.pending.clear();
        replies = {};
        if (coordinator.joinable()) coordinator.join();
    }
    // May be called once only, because the body is moved into the thread.
    void start() { coordinator = std::move(*spawn_named_worker("quillmark-file-io", std::move(body))); }
    // Applies replies until nothing is read or waiting any more.
    void drain() {
        // Applying a reply can submit waiting opens, so the pending table may fill up again inside
        // the loop and its size cannot be used as a count of rounds.
        while (!files.pending.empty()) {
            auto cell = replies.recv();
            ASSERT_TRUE(cell.has_value());
            apply_file_io_result(host, files, *cell);
            // Checked after each reply: refilling must not exceed the window for list opens. Only
            // opens are counted, because a reload may be pending beside them and does not use up
            // the window.
            EXPECT_LE(std::count_if(files.pending.begin(), files.pending.end(),
                                    [](const auto& item) {
                                        return std::holds_alternative<OpenOperation>(item.second.operation);
                                    }),
                      static_cast<std::ptrdiff_t>(waiting_open_window));
        }
        // Waiting opens are moved on by replies. If any were left once nothing is pending, no
        // further reply would come to start them.
        EXPECT_TRUE(files.waiting_opens.empty());
    }

    ManualClock clock;
    testing::ScriptedHost host;
    FileOperations files;
    Receiver<FileReadReplyCell> replies;
    std::function<void(std::stop_token)> body;
    std::jthread coordinator;
    ScratchDir dir;
};

TEST(OpenQueue, AListLongerThanTheQueueWaitsForRoomAndEveryFileReportsItsOwnOpening) {
    HeldWorker worker(4);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 300; ++i) {
        paths.push_back(std::filesystem::canonical(worker.dir.write("f" + std::to_string(i) + ".txt", "x")));
    }
    open_paths(worker.host, worker.files, paths);
    // The queue takes 4 of the 300 and the other 296 wait. A full queue is not an error for a
    // list, so no file may report a failure.
    EXPECT_EQ(worker.files.pending.size(), 4U);
    EXPECT_EQ(worker.files.waiting_opens.size(), 296U);
    for (const std::string& status : worker.host.statuses) EXPECT_FALSE(status.starts_with("Open failed")) << status;
    // A waiting path is being opened: asking again does not queue it twice.
    request_open_file(worker.host, worker.files, paths[299], {});
    EXPECT_EQ(worker.host.last_status(), "Already opening " + display_path(paths[299]));
    // A single open asked for meanwhile cannot wait and says so.
    const auto single = std::filesystem::canonical(worker.dir.write("single.txt", "y"));
    request_open_file(worker.host, worker.files, single, {});
    EXPECT_EQ(worker.host.last_status(), "Open failed: file reader is busy with unavailable paths");
    // Taken after the failed single open, so that any change it made to the recent files is not
    // counted for the list.
    const int recent_changes = worker.host.recent_changes;

    worker.start();
    worker.drain();
    EXPECT_EQ(worker.host.manager.documents().size(), 300U);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Documents appear in the order of the list, although most of the files had to wait for
        // room.
        ASSERT_EQ(worker.host.manager.documents()[i].path, paths[i]) << i;
    }
    // Only the last came to the front; each file reported its own opening, and the recent files
    // were persisted once.
    EXPECT_EQ(worker.host.manager.active_id(), worker.host.manager.find_document_by_path(paths.back()));
    EXPECT_EQ(worker.host.last_status(), "Opened file 300 of 300: " + display_path(paths.back()));
    EXPECT_NE(std::ranges::find(worker.host.statuses, "Opened file 1 of 300: " + display_path(paths[0])),
              worker.host.statuses.end());
    // One change for 300 files: the list is written out when the batch ends and not at each file.
    EXPECT_EQ(worker.host.recent_changes, recent_changes + 1);
    EXPECT_TRUE(worker.host.error_boxes.empty());
    EXPECT_TRUE(worker.files.open_batches.empty());
}

TEST(OpenQueue, EachFailureOfAListHasItsOwnBoxAndTheListLeavesRoomForOtherReads) {
    HeldWorker worker(128);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        // Missing are i = 7, 47 and 87, which leave 7 when divided by 40, and 99, the last. That
        // makes 4 failures and 96 files that open.
        paths.push_back(i % 40 == 7 || i == 99 ? worker.dir / ("missing-" + name)
                                               : std::filesystem::canonical(worker.dir.write(name, "x")));
    }
    open_paths(worker.host, worker.files, paths);
    // The queue has room for 128, so it is the window and not the capacity that holds this list
    // back.
    EXPECT_EQ(worker.files.pending.size(), waiting_open_window);
    // The rest of the queue stays free: a reload goes in at once.
    const auto other = std::filesystem::canonical(worker.dir.write("other.txt", "z"));
    const DocumentId id = worker.host.add(other, "z");
    ASSERT_TRUE(submit_file_read(worker.files, other, detect_encoding_value, ReloadOperation{std::nullopt, id, 0}));

    worker.start();
    worker.drain();
    // 96 files from the list and other.txt, which was added directly.
    EXPECT_EQ(worker.host.manager.documents().size(), 97U);  // with other.txt
    ASSERT_EQ(worker.host.error_boxes.size(), 4U);
    for (const auto& [title, text] : worker.host.error_boxes) {
        EXPECT_EQ(title, "Could not open file");
        EXPECT_TRUE(text.starts_with("could not read or write the file: ")) << text;
    }
    // The list's last file failed: the last one that opened comes to the front.
    EXPECT_EQ(worker.host.manager.active_id(), worker.host.manager.find_document_by_path(paths[98]));
}

TEST(OpenQueue, CancellingPendingOperationsDropsTheWaitingOpensAndEndsTheBatch) {
    HeldWorker worker(2);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(std::filesystem::canonical(worker.dir.write("f" + std::to_string(i) + ".txt", "x")));
    }
    open_paths(worker.host, worker.files, paths);
    // Two of the five are submitted and three wait, so the cancel has to deal with both kinds.
    ASSERT_EQ(worker.files.waiting_opens.size(), 3U);
    ShortcutCommands shortcuts;
    cancel_pending_file_operations(worker.host, worker.files, shortcuts);
    // The count covers both, 2 pending and 3 waiting. The waiting ones are dropped at once; the
    // submitted ones end only when their replies arrive, which is why the worker is still started
    // and drained.
    EXPECT_EQ(worker.host.last_status(), "Cancelling 5 pending file operations…");
    EXPECT_TRUE(worker.files.waiting_opens.empty());
    worker.start();
    worker.drain();
    EXPECT_TRUE(worker.host.manager.documents().empty());
    for (const auto& path : paths) {
        EXPECT_NE(std::ranges::find(worker.host.statuses, "Open cancelled: " + display_path(path)),
                  worker.host.statuses.end());
    }
    // A cancelled open is reported in the status and is not a failure, so it brings up no error
    // box. The batch also has to be gone, although none of its files opened.
    EXPECT_TRUE(worker.host.error_boxes.empty());
    EXPECT_TRUE(worker.files.open_batches.empty());
}

}  // namespace
}  // namespace quillmark
