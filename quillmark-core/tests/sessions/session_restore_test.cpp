/*
 * Checks that a window's tabs, split layout and divider survive a trip through a session file, and
 * that recovery snapshots come back beside the tabs already open. The fixture joins a scripted
 * host to a real file I/O worker on its own thread. Opening a session sends out reads for the
 * documents that have a path; the replies wait until the test calls pump(), which applies one of
 * them. A test can therefore inspect a restore between its start and its last reply, through
 * restores_, files_ and host_.
 */
#include "quillmark/sessions/session_restore.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../files/scripted_host.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using testing::ScriptedHost;

TEST(SavedSplitLayouts, MapIdsToPositionsAndClampTheDivider) {
    SplitLayout layout;
    layout.orientation = SplitOrientation::stacked;
    layout.active_view = SplitPane::secondary;
    // Id 99 is not in ids, so it drops out of the saved view; 7 and 9 become their positions 0 and
    // 2.
    layout.views[0] = SplitView{7, {7, 9, 99}, {7}};
    layout.views[1] = SplitView{8, {8}, {}};
    const std::vector<DocumentId> ids{7, 8, 9};
    const SavedSplitLayout saved = build_saved_split_layout(layout, ids, 0.5);
    EXPECT_EQ(saved.orientation, SplitOrientation::stacked);
    EXPECT_EQ(saved.active_pane, SplitPane::secondary);
    EXPECT_EQ(saved.views[0], (SavedSplitView{0, {0, 2}, {0}}));
    EXPECT_EQ(saved.views[1], (SavedSplitView{1, {1}, {}}));
    // The percentage is rounded and held to 20..80: 0.335 gives 34, while 0.155 would give 16 and
    // is raised to 20.
    const std::pair<double, int> dividers[] = {{0.9, 80}, {0.155, 20}, {0.5, 50}, {0.335, 34}, {0.0, 20}};
    for (const auto& [fraction, percent] : dividers) {
        EXPECT_EQ(build_saved_split_layout(layout, ids, fraction).divider_percent, percent) << fraction;
    }
    SavedSplitLayout stored;
    // The stored number may lie outside 20..80, so reading it back clamps again: 255 gives 0.8 and
    // 0 gives 0.2. Without a stored layout the divider goes to the middle.
    stored.divider_percent = 255;
    EXPECT_DOUBLE_EQ(restored_divider_fraction(stored), 0.8);
    stored.divider_percent = 0;
    EXPECT_DOUBLE_EQ(restored_divider_fraction(stored), 0.2);
    EXPECT_DOUBLE_EQ(restored_divider_fraction(std::nullopt), 0.5);
}

class SessionRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileIoWorkerParts parts =
            make_file_io_worker(FileIoWorkerConfig{}, clock_, std::make_shared<LingeringThreads>());
        files_.worker = std::move(parts.handle);
        replies_ = std::move(parts.replies);
        coordinator_ = std::move(*spawn_named_worker("quillmark-file-io", std::move(parts.coordinator)));
        // Completes the path of a reply: pump() calls apply_file_io_result, and a stored
        // document's read comes back to the session code through this hook.
        files_.stored_read_replies = [this](const StoredDocumentRead& read, FileReadResult result) {
            apply_stored_document_read(session_, read, std::move(result));
        };
    }
    void TearDown() override {
        // The handle and the receiver are let go before the join, so the fixture holds neither of
        // them while it waits for the thread to end.
        files_.worker = {};
        replies_ = {};
        coordinator_.join();
    }
    // Applies the next reply of the file I/O worker, as the window thread's stream does.
    void pump() {
        auto cell = replies_.recv();
        ASSERT_TRUE(cell.has_value());
        apply_file_io_result(host_, files_, *cell);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& entry : host_.manager.documents()) out.push_back(entry.text.to_string());
        return out;
    }

    ManualClock clock_;
    ScriptedHost host_;
    FileOperations files_;
    SessionRestores restores_;
    int snapshots_ = 0;
    // Empty until the callback first runs, which tells "never reported" apart from "reported
    // false".
    std::optional<bool> pending_;
    double divider_ = 0.5;
    // Declared after the objects it is built from, since members are initialised in declaration
    // order. The callbacks write into the fields above, where the tests read them.
    SessionHost session_{host_,
                         files_,
                         restores_,
                         [this](bool pending) { pending_ = pending; },
                         [this] { return divider_; },
                         [this](double fraction) { divider_ = fraction; },
                         [this] { ++snapshots_; }};
    Receiver<FileReadReplyCell> replies_;
    std::jthread coordinator_;
    ScratchDir dir_;
};

SessionDocumentData stored(std::optional<std::filesystem::path> path, std::string text, bool dirty) {
    SessionDocumentData document;
    document.path = std::move(path);
    document.text = std::move(text);
    document.dirty = dirty;
    return document;
}

TEST_F(SessionRestoreTest, SavedSessionRoundTripsThroughAFileIntoFreshDocuments) {
    const auto file = std::filesystem::canonical(dir_.write("a.txt", "on disk\n"));
    const DocumentId untitled = host_.add(std::nullopt, "scratch\r\nwork", true);
    host_.manager.find_document_entry(untitled)->untitled.custom_name = "Ideas";
    host_.manager.find_document_entry(untitled)->tab_color = 2;
    const DocumentId clean = host_.add(file, "on disk\n");
    (void)set_tab_pinned(host_.layout.views[0], clean, true);
    // The divider is stored as 60 percent and must return as 0.6 in divider_, which starts at 0.5.
    const SavedSession saved = build_saved_session(host_.manager, host_.layout, 0.6);
    ASSERT_TRUE(write_session_file(dir_ / "s.qmsession", saved));

    auto read = read_session_file(dir_ / "s.qmsession");
    ASSERT_TRUE(read);
    // No answer is queued, so the question counts as declined and the open leaves both tabs alone.
    apply_opened_session(session_, *read, dir_ / "s.qmsession");
    ASSERT_EQ(host_.questions.size(), 1u);  // the untitled work was unsaved
    EXPECT_EQ(host_.questions[0].title, "Replace open tabs?");
    EXPECT_EQ(host_.last_status(), "Session open cancelled");
    EXPECT_EQ(host_.manager.documents().size(), 2u);

    host_.answers.push_back(QuestionAnswer::yes);
    apply_opened_session(session_, *read, dir_ / "s.qmsession");
    // The untitled document needs no read, so the progress message is already at the second of the
    // two.
    EXPECT_EQ(host_.last_status(), "Restoring session file 2 of 2: " + file.string());
    pump();
    EXPECT_FALSE(restores_.session.has_value());
    EXPECT_EQ(texts(), (std::vector<std::string>{"scratch\nwork", "on disk\n"}));
    const auto& documents = host_.manager.documents();
    EXPECT_TRUE(documents[0].dirty);
    EXPECT_EQ(documents[0].untitled.custom_name, "Ideas");
    EXPECT_EQ(documents[0].tab_color, 2);
    EXPECT_FALSE(documents[1].dirty);
    // The stored text equals the file's, so texts() cannot tell which one was used; the stamp ties
    // the document to the file.
    EXPECT_TRUE(documents[1].disk_stamp.has_value());
    EXPECT_EQ(host_.layout.views[0].pinned, std::vector<DocumentId>{documents[1].id});
    EXPECT_DOUBLE_EQ(divider_, 0.6);
    EXPECT_EQ(snapshots_, 1);
    EXPECT_EQ(host_.last_status(), "Session opened: " + (dir_ / "s.qmsession").string());
}

TEST_F(SessionRestoreTest, AVanishedFileComesBackModifiedFromTheStoredText) {
    SavedSession session;
    // Saved as clean, yet it returns modified, because its text no longer matches a file on disk.
    session.documents.push_back(stored(dir_ / "gone.txt", "kept text", false));
    session.documents.push_back(stored(std::nullopt, "", false));
    session.active_index = 0;
    apply_opened_session(session_, session, dir_ / "s.qmsession");
    pump();
    ASSERT_EQ(host_.manager.documents().size(), 2u);
    EXPECT_TRUE(host_.manager.documents()[0].dirty);
    EXPECT_EQ(host_.manager.documents()[0].text.to_string(), "kept text");
    EXPECT_EQ(host_.manager.active_id(), host_.manager.documents()[0].id);
    EXPECT_EQ(host_.last_status(), "Session opened: " + (dir_ / "s.qmsession").string() +
                                       "; 1 unavailable file restored from the saved snapshot");
}

TEST_F(SessionRestoreTest, ASecondOpenAbandonsTheFirstAndItsRepliesCreateNothing) {
    const auto file = dir_.write("a.txt", "A");
    SavedSession first;
    first.documents.push_back(stored(file, "A", false));
    apply_opened_session(session_, first, dir_ / "one.qmsession");
    ASSERT_TRUE(restores_.session && restores_.session->reading);
    SavedSession second;
    second.documents.push_back(stored(std::nullopt, "second", true));
    // The new session has no path to read, so it is finished within this call, and the pending
    // read of the first one is dropped.
    apply_opened_session(session_, second, dir_ / "two.qmsession");
    EXPECT_TRUE(files_.pending.empty());
    pump();  // the first restore's read: no pending entry any more
    EXPECT_EQ(texts(), std::vector<std::string>{"second"});

    SavedSession empty;
    // The tab from the second session is unsaved, so replacing it asks first and needs an answer.
    host_.answers.push_back(QuestionAnswer::yes);
    apply_opened_session(session_, empty, dir_ / "empty.qmsession");
    EXPECT_EQ(texts(), std::vector<std::string>{""});  // one new untitled document
}

TEST_F(SessionRestoreTest, SessionCommandsWaitForTheRecoveryDecision) {
    restores_.recovery_queue.push_back(LoadedRecoverySnapshot{});
    EXPECT_EQ(session_command_refusal(restores_), "Restore or discard the pending recovery first");
    restores_.recovery_queue.clear();
    EXPECT_FALSE(session_command_refusal(restores_));
}

RecoverySession snapshot_of(std::vector<SessionDocumentData> documents) {
    RecoverySession session;
    session.documents = std::move(documents);
    session.active_index = 0;
    return session;
}

TEST_F(SessionRestoreTest, RecoveryRestorePutsTheSnapshotInFrontOfTheOpenTabs) {
    const auto file = std::filesystem::canonical(dir_.write("shared.txt", "disk now"));
    host_.add(std::nullopt, "");                  // an empty start tab: left out
    host_.add(file, "my unsaved version", true);  // same path as the snapshot's: becomes untitled
    host_.add(std::nullopt, "other work", true);  // kept
    // The file must exist on disk, because the end of the test looks at which snapshot files are
    // deleted and which stay.
    auto make_source = [&](std::string name) {
        const auto path = dir_.write(name, "{}");
        return RecoverySource{path, std::nullopt, nullptr};
    };
    restores_.recovery_queue.push_back(
        {snapshot_of({stored(std::nullopt, "crash work", true), stored(file, "stale", false)}),
         make_source("s1.json")});
    restores_.recovery_queue.push_back({snapshot_of({stored(std::nullopt, "x", true)}), make_source("s2.json")});
    // Tabs and unsaved work are counted for the front snapshot alone: 2 queued, 2 tabs, 1 unsaved.
    // Adding up both snapshots would give 3 tabs and 2 unsaved.
    EXPECT_EQ(recovery_prompt_counts(restores_), (RecoveryPromptCounts{2, 2, 1}));

    restore_recovery_command(session_);
    EXPECT_EQ(host_.last_status(), "Restoring recovery file 2 of 2: " + file.string());
    // The first restore still waits for its read, so the second command is refused and leaves the
    // queue as it is.
    restore_recovery_command(session_);
    EXPECT_EQ(host_.last_status(), "A recovery snapshot is already being restored");
    pump();
    // The clean file is read again: stale text is never shown as clean.
    EXPECT_EQ(texts(), (std::vector<std::string>{"crash work", "disk now", "my unsaved version", "other work"}));
    // The restored tab now holds the path. The older tab gives it up but keeps its text and its
    // modified mark, so the two do not share one file.
    EXPECT_FALSE(host_.manager.documents()[2].path.has_value());
    EXPECT_TRUE(host_.manager.documents()[2].dirty);
    EXPECT_EQ(pending_, true);
    // The source is remembered and its file is not deleted here; s1.json is still on disk at the
    // end of the test.
    EXPECT_EQ(restores_.restored_sources.size(), 1u);
    EXPECT_EQ(host_.last_status(), "Recovered 2 tabs with 1 unsaved; 1 snapshot(s) remain");
    EXPECT_EQ(recovery_prompt_counts(restores_), (RecoveryPromptCounts{1, 1, 1}));

    // Discarding drops the front snapshot and deletes its file at once. With the queue empty, the
    // pending callback reports false.
    discard_recovery_command(session_);
    EXPECT_EQ(host_.last_status(), "Discarded recovery snapshot; 0 snapshot(s) remain");
    EXPECT_EQ(pending_, false);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "s2.json"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "s1.json"));  // until the next good snapshot
}

}  // namespace
}  // namespace quillmark
