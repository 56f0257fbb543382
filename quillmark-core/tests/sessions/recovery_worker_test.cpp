/*
 * Runs the recovery worker on a real thread against a clock that the tests move by hand. A test
 * changes documents, posts a request through the handoff, advances the clock if the request has to
 * wait, and receives the worker's result over a channel. That result is what orders the two
 * threads: a written or deleted file can be relied on only once it has arrived. The last tests
 * need no worker; they build snapshots directly and compare the streamed JSON with that of the
 * session writer.
 */
#include "quillmark/sessions/recovery_worker.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "quillmark/concurrency/named_thread.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

class RecoveryWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto source = allocate_recovery_identity(RecoveryStore{dir_ / "recovery", dir_ / "recovery.json"});
        ASSERT_TRUE(source);
        // The path is copied out first, because the source moves into the worker on the next line.
        snapshot_path_ = source->snapshot;
        RecoveryWorkerParts parts = make_recovery_worker(std::move(*source), clock_);
        handoff_ = std::move(parts.handoff);
        results_ = std::move(parts.results);
        worker_ = std::jthread(std::move(parts.body));
    }

    // Puts the document into the manager and opens a tab for it, since a snapshot is built from
    // both. A refused document makes value() throw and ends the test.
    DocumentId add(std::optional<std::filesystem::path> path, std::string text, bool dirty) {
        DocumentContent content;
        content.text = Rope(text);
        content.path = std::move(path);
        NewDocumentOptions options;
        options.dirty = dirty;
        const DocumentId id = manager_.add_document_entry(std::move(content), options).value();
        open_tab_in_active_view(layout_, id);
        return id;
    }
    // Returns the request's generation, or 0 when the handoff did not take it.
    std::uint64_t post(Duration interval, bool enabled = true) {
        return post_recovery_request(*handoff_, clock_, manager_, layout_, restores_, 0.5, interval, enabled)
            .value_or(0);
    }
    // The worker's next result, waited for with a bound.
    RecoveryResult next_result() {
        auto result = results_.recv_for(10s);
        EXPECT_TRUE(result.has_value());
        // On a timeout the result carries an error, so tests that expect none fail cleanly instead
        // of reading an empty optional.
        return result.value_or(RecoveryResult{"no result", 0});
    }
    // A missing file and an unreadable one both give an empty result.
    std::optional<RecoverySession> on_disk() {
        auto read = read_recovery_session_file(snapshot_path_);
        if (!read) return std::nullopt;
        return *read;
    }

    ScratchDir dir_;
    ManualClock clock_;
    DocumentManager manager_;
    SplitLayout layout_;
    SessionRestores restores_;
    std::filesystem::path snapshot_path_;
    std::shared_ptr<RecoveryHandoff> handoff_;
    Receiver<RecoveryResult> results_;
    // Declared last and therefore destroyed first: the thread is asked to stop and joined while
    // the clock, the handoff and the folder still exist.
    std::jthread worker_;
};

// The first request is due at 5 s. The edit at 3 s moves that to 8 s, so nothing is written at 5
// s, and at 8 s the file gets the newest text.
TEST_F(RecoveryWorkerTest, ASnapshotIsWrittenOneIntervalAfterTheLastEditWithTheNewestText) {
    const DocumentId id = add(std::nullopt, "first", true);
    post(5s);
    clock_.advance(3s);
    // Typing on: the newer text replaces the waiting request together with its due time.
    record_document_edit(manager_, id, 5, 0, " and more", 0);
    const Instant last_edit = clock_.now();
    const std::uint64_t newest = post(5s);
    EXPECT_EQ(handoff_->waiting_due(), last_edit + 5s);
    clock_.advance(2s);
    // The first request's due time has passed; the newer one still waits.
    EXPECT_EQ(handoff_->waiting_due(), last_edit + 5s);
    EXPECT_FALSE(std::filesystem::exists(snapshot_path_));
    clock_.advance(3s);
    const RecoveryResult result = next_result();
    // Only the replacing request reports back; the first one was overwritten while it waited.
    EXPECT_EQ(result.generation, newest);
    EXPECT_FALSE(result.error.has_value());
    auto written = on_disk();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->documents.size(), 1u);
    EXPECT_EQ(written->documents[0].text, "first and more");
    EXPECT_TRUE(written->documents[0].dirty);
    EXPECT_EQ(written->active_index, 0u);
    struct stat info {};
    ASSERT_EQ(::stat(snapshot_path_.c_str(), &info), 0);
    // The snapshot contains the user's unsaved text, so only its owner may read it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each step waits for its result before the next begins, because a newer post would replace a
// request that is still waiting. Deletions answer with a result just as writes do.
TEST_F(RecoveryWorkerTest, NothingToKeepOrSnapshotsOffDeleteTheFile) {
    const DocumentId id = add(std::nullopt, "draft", true);
    post(0s);
    EXPECT_FALSE(next_result().error);
    ASSERT_TRUE(std::filesystem::exists(snapshot_path_));

    (void)manager_.set_document_dirty(id, false);
    post(0s);
    EXPECT_FALSE(next_result().error);
    EXPECT_FALSE(std::filesystem::exists(snapshot_path_));

    (void)manager_.set_document_dirty(id, true);
    post(0s);
    EXPECT_FALSE(next_result().error);
    ASSERT_TRUE(std::filesystem::exists(snapshot_path_));
    // Disabled: deleted at once, whatever the interval.
    post(60s, false);
    // The clock stands still, so a deletion that waited out the 60 s would not happen and this
    // would time out.
    EXPECT_FALSE(next_result().error);
    EXPECT_FALSE(std::filesystem::exists(snapshot_path_));
}

TEST_F(RecoveryWorkerTest, StoppingDropsTheWaitingRequestAndDeletesTheSnapshot) {
    add(std::nullopt, "draft", true);
    post(0s);
    EXPECT_FALSE(next_result().error);
    ASSERT_TRUE(std::filesystem::exists(snapshot_path_));
    // Leaves a request waiting that would write the file again at 5 s if the stop did not drop it.
    post(5s);
    SessionRestores restores;
    stop_recovery_snapshots(*handoff_, restores);
    // Checked without waiting for a result, so the stop must not return before the file is gone.
    EXPECT_FALSE(std::filesystem::exists(snapshot_path_));
    clock_.advance(10s);
    // Nothing posted after the exit is taken either.
    EXPECT_FALSE(post_recovery_request(*handoff_, clock_, manager_, layout_, restores_, 0.5, 0s, true));
    EXPECT_FALSE(std::filesystem::exists(snapshot_path_));
}

TEST_F(RecoveryWorkerTest, AFailedWriteKeepsThePreviousSnapshotAndReportsTheError) {
    add(std::nullopt, "kept", true);
    post(0s);
    EXPECT_FALSE(next_result().error);
    // A folder in the temporary file's place cannot be written; make the folder read-only instead.
    // Root writes into read-only folders, so the failing write is made as an ordinary user.
    testing::hand_over_to_unprivileged(dir_.path());
    // 0500 still allows reading and entering the folder but not creating files in it.
    ASSERT_EQ(::chmod(snapshot_path_.parent_path().c_str(), 0500), 0);
    // With a second document, a write that went through after all would show as two documents on
    // disk.
    add(std::nullopt, "lost", true);
    RecoveryResult failed;
    {
        // The scope spans the wait as well, because the write happens on the worker's thread and
        // has to fail before the privileges come back.
        const testing::UnprivilegedScope unprivileged;
        post(0s);
        failed = next_result();
    }
    // Restored before the first ASSERT, which could leave the test and its scratch folder locked.
    ASSERT_EQ(::chmod(snapshot_path_.parent_path().c_str(), 0700), 0);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->starts_with("could not read or write recovery data: ")) << *failed.error;
    EXPECT_EQ(on_disk()->documents.size(), 1u);
}

// Without a store the parts still include a handoff, so callers can post as usual and simply get
// no generation back.
TEST(RecoveryWorkerWithoutStore, PostsNothing) {
    ManualClock clock;
    RecoveryWorkerParts parts = make_recovery_worker(std::nullopt, clock);
    DocumentManager manager;
    EXPECT_FALSE(
        post_recovery_request(*parts.handoff, clock, manager, SplitLayout{}, SessionRestores{}, 0.5, 0s, true));
}

TEST(RecoverySnapshots, ShareTheDocumentTextAndRenameNonUtf8Paths) {
    DocumentManager manager;
    DocumentContent content;
    content.text = Rope(std::string(1 << 20, 'x'));
    // The byte e9 on its own is not valid UTF-8, so JSON cannot carry this path. The document is
    // kept as an untitled one with a custom name, and its text is not lost.
    content.path = std::filesystem::path(std::string("/tmp/caf\xe9.txt"));
    NewDocumentOptions options;
    options.dirty = true;
    ASSERT_TRUE(manager.add_document_entry(std::move(content), options));
    const RecoverySnapshot snapshot = build_recovery_snapshot(manager, SplitLayout{}, 0.5);
    ASSERT_EQ(snapshot.documents.size(), 1u);
    const SnapshotDocument& document = snapshot.documents[0];
    EXPECT_FALSE(document.data.path.has_value());
    ASSERT_TRUE(document.data.untitled && document.data.untitled->custom_name);
    EXPECT_TRUE(document.data.dirty);
    // The text stays in the rope next to the data, so a snapshot of a large document does not copy
    // it into a string.
    EXPECT_TRUE(document.data.text.empty());
    EXPECT_EQ(document.text.size(), std::size_t{1} << 20);
}

class StringSink final : public ByteSink {
public:
    std::expected<void, SinkError> write(std::string_view bytes) override {
        text += bytes;
        return {};
    }
    std::string text;
};

TEST(RecoverySnapshots, StreamTheSameBytesAsTheSessionWriterAcrossChunkSeams) {
    std::string text;
    // Quotes, tabs, backslashes, a control character and line breaks all need escaping, and the
    // growing number shifts them against the chunk borders.
    for (int i = 0; text.size() < 300'000; ++i) text += "line \"" + std::to_string(i) + "\"\t\\\x01\n";
    DocumentManager manager;
    DocumentContent content;
    content.text = Rope(text);
    content.path = "/tmp/a.txt";
    ASSERT_TRUE(manager.add_document_entry(std::move(content), NewDocumentOptions{}));
    SplitLayout layout;
    open_tab_in_active_view(layout, manager.documents()[0].id);
    // With a single chunk there would be no seam and the comparison would prove nothing.
    ASSERT_GT(manager.documents()[0].text.chunk_count(), 1u);

    const RecoverySnapshot snapshot = build_recovery_snapshot(manager, layout, 0.5);
    StringSink streamed;
    ASSERT_TRUE(write_snapshot_json(streamed, snapshot.documents, snapshot.active_index, snapshot.split_layout));
    const SavedSession copied = build_saved_session(manager, layout, 0.5);
    StringSink whole;
    ASSERT_TRUE(write_session_json(whole, copied.documents, copied.active_index, copied.split_layout));
    EXPECT_EQ(streamed.text, whole.text);
    // Equal output could still hide a mistake common to both writers; reading it back shows that
    // the text itself survives.
    EXPECT_EQ(parse_recovery_session_json(streamed.text)->documents[0].text, text);
}

}  // namespace
}  // namespace quillmark
