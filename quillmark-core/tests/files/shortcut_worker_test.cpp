/*
 * Sends shortcut requests through a coordinator thread and checks replies, time limits, cancelling
 * and a full queue. A request goes in through the handle, the coordinator has the operation run,
 * and the reply comes back through the receiver. Time is a manual clock moved by the tests, so the
 * thirty-second limit costs no real waiting. Two further tests work without the fixture: one never
 * starts the coordinator so that the queue fills up, the other calls the folder opener directly.
 */
#include "quillmark/files/shortcut_worker.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "environment_override.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "shell_link_builder.hpp"
#include "test_paths.hpp"
#include "worker_test_support.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;
using namespace std::chrono_literals;
using ErrorKind = ShortcutInspectionError::Kind;

using Gate = testing::OperationGate;

// File names that start with "hang" block their operation at the gate until a test releases it;
// other names go straight to the inspection or the folder check.
class ShortcutWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gate_ = std::make_shared<Gate>();
        // The callbacks capture this copy and not the fixture, so an operation the worker has
        // given up on still owns the gate it is waiting at.
        auto gate = gate_;
        ShortcutOperations operations;
        operations.inspect = [gate](const std::filesystem::path& path) {
            if (path.filename().string().starts_with("hang")) gate->wait();
            return inspect_shortcut(path);
        };
        // True reports failure, which the worker turns into confirmed_folder_gone; false means the
        // folder was still there.
        operations.open_confirmed_folder = [gate](const std::filesystem::path& path) {
            if (path.filename().string().starts_with("hang")) gate->wait();
            return !std::filesystem::is_directory(path);  // revealing is tested on its own below
        };
        ShortcutWorkerParts parts = make_shortcut_worker(FileIoWorkerConfig{}, clock_, lingering_, operations);
        handle_ = std::move(parts.handle);
        replies_ = std::move(parts.replies);
        auto thread = spawn_named_worker(std::string(shortcut_coordinator_thread_name), std::move(parts.coordinator));
        ASSERT_TRUE(thread.has_value());
        coordinator_ = std::move(*thread);
    }
    void TearDown() override {
        // The gate opens first so that no operation stays blocked, then the channel ends are
        // dropped, and last comes the join.
        gate_->release();
        handle_ = {};
        replies_ = {};
        // The check matters when SetUp stopped at its ASSERT: TearDown still runs, but there is no
        // thread to join.
        if (coordinator_.joinable()) coordinator_.join();
    }

    // A step is passed where the reply depends on the manual clock moving on, as for a time-out or
    // a cancel; elsewhere it is left out.
    ShortcutReply next_reply(std::optional<Duration> step = std::nullopt) {
        return testing::next_worker_reply(replies_, clock_, step);
    }

    // Returns 0 when the submission is refused. The ids checked here start at 1, so 0 cannot be
    // mistaken for a real one.
    std::uint64_t submit(const std::filesystem::path& path, ShortcutOperationKind kind = ShortcutOperationKind::inspect,
                         CancelFlag cancel = {}) {
        auto id = handle_.submit_shortcut_request(path, kind, std::move(cancel));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    ManualClock clock_;
    std::shared_ptr<Gate> gate_;
    std::shared_ptr<LingeringThreads> lingering_ = std::make_shared<LingeringThreads>();
    ShortcutWorkerHandle handle_;
    Receiver<ShortcutReplyCell> replies_;
    std::jthread coordinator_;
    ScratchDir dir_;
};

TEST_F(ShortcutWorkerTest, EveryRequestGetsOneReplyWithItsIdPathAndKind) {
    dir_.write("t.txt", "x");
    std::filesystem::create_directory(dir_ / "folder");
    testing::ShellLinkFields fields;
    fields.relative_path = u"t.txt";
    const auto link = dir_.write("a.lnk", testing::build_shell_link(fields).bytes);
    CancelFlag cancelled;
    cancelled.cancel();

    // All five requests go in before a reply is read, so the test also fixes that replies come
    // back in the order of submission.
    EXPECT_EQ(submit(link), 1U);
    EXPECT_EQ(submit(dir_ / "missing.lnk"), 2U);
    // The link is valid and was accepted a moment ago, so the cancelled reply can only come from
    // the flag that was set before submission.
    EXPECT_EQ(submit(link, ShortcutOperationKind::inspect, cancelled), 3U);
    EXPECT_EQ(submit(dir_ / "folder", ShortcutOperationKind::open_confirmed_folder), 4U);
    EXPECT_EQ(submit(dir_ / "gone", ShortcutOperationKind::open_confirmed_folder), 5U);

    ShortcutReply reply = next_reply();
    EXPECT_EQ(reply.request_id, 1U);
    EXPECT_EQ(reply.path, link);
    EXPECT_EQ(reply.kind, ShortcutOperationKind::inspect);
    // Two layers are checked: the outer one says whether the operation succeeded, the inner
    // optional holds an inspection. A confirmed folder succeeds with the inner one empty, as reply
    // 4 shows.
    ASSERT_TRUE(reply.result && *reply.result);
    EXPECT_EQ((*reply.result)->target_path, std::filesystem::canonical(dir_ / "t.txt"));
    EXPECT_EQ((*reply.result)->hops, 1U);

    reply = next_reply();
    EXPECT_EQ(reply.request_id, 2U);
    EXPECT_EQ(reply.result.error().kind, ErrorKind::unreadable);
    reply = next_reply();
    EXPECT_EQ(reply.request_id, 3U);
    EXPECT_EQ(reply.result.error().kind, ErrorKind::cancelled);
    reply = next_reply();
    EXPECT_EQ(reply.request_id, 4U);
    EXPECT_EQ(reply.kind, ShortcutOperationKind::open_confirmed_folder);
    ASSERT_TRUE(reply.result);
    EXPECT_FALSE(reply.result->has_value());
    reply = next_reply();
    EXPECT_EQ(reply.request_id, 5U);
    EXPECT_EQ(reply.result.error().kind, ErrorKind::confirmed_folder_gone);
}

TEST_F(ShortcutWorkerTest, HangingOperationsTimeOutAfterThirtySecondsAndFourMakeItBusy) {
    // Each round times out one operation, but its thread stays at the gate. After four rounds four
    // abandoned operations are still held, which is the limit the next request runs into.
    for (int i = 1; i <= 4; ++i) {
        submit(dir_ / ("hang" + std::to_string(i) + ".lnk"));
        // The clock may move only once the new operation has reached the gate. The earlier ones
        // are still waiting there, so the number to wait for grows to i.
        gate_->wait_for_waiting(i);
        // 29 seconds are still within the limit, so no reply may be there yet. The 1000 ms step
        // then completes the 30 seconds.
        clock_.advance(29s);
        EXPECT_FALSE(replies_.try_recv().has_value());
        EXPECT_EQ(next_reply(1000ms).result.error().kind, ErrorKind::timed_out);
    }
    // This name would not hang; it is refused because the four abandoned operations still take up
    // the room.
    submit(dir_ / "plain.lnk");
    EXPECT_EQ(next_reply().result.error().kind, ErrorKind::busy);
    gate_->release();
    // Released operations need a moment to finish, so busy replies may still come at first. The
    // file does not exist, so once there is room the reply is unreadable; error() is therefore
    // valid on each pass.
    for (;;) {
        submit(dir_ / "plain.lnk");
        const ShortcutReply reply = next_reply();
        if (reply.result.error().kind != ErrorKind::busy) {
            EXPECT_EQ(reply.result.error().kind, ErrorKind::unreadable);
            break;
        }
        std::this_thread::yield();
    }
}

TEST_F(ShortcutWorkerTest, CancelAbandonsARunningOperationAtTheNextSlice) {
    // submit receives a copy, and cancelling the original afterwards still reaches the running
    // operation, because copies of a flag share their state.
    CancelFlag cancel;
    submit(dir_ / "hang.lnk", ShortcutOperationKind::inspect, cancel);
    gate_->wait_for_waiting(1);
    cancel.cancel();
    EXPECT_EQ(next_reply(50ms).result.error().kind, ErrorKind::cancelled);
    gate_->release();
    // After the release the abandoned inspection can finish as well. The next reply must
    // nevertheless belong to this request, whose missing file makes it unreadable and not
    // cancelled.
    submit(dir_ / "after.lnk");
    EXPECT_EQ(next_reply().result.error().kind, ErrorKind::unreadable);
    EXPECT_FALSE(replies_.try_recv().has_value()) << "the late result never becomes a reply";
}

TEST(ShortcutSubmission, FullQueueAnswersBusyAndUsesUpTheId) {
    ManualClock clock;
    FileIoWorkerConfig config;
    config.capacity = 2;
    // The coordinator is kept but never run, so nothing takes requests out. With a capacity of 2
    // the third submission finds the queue full.
    ShortcutWorkerParts parts = make_shortcut_worker(config, clock, std::make_shared<LingeringThreads>());
    EXPECT_EQ(parts.handle.submit_shortcut_request("a.lnk", ShortcutOperationKind::inspect, {}).value(), 1U);
    EXPECT_EQ(parts.handle.submit_shortcut_request("b.lnk", ShortcutOperationKind::inspect, {}).value(), 2U);
    EXPECT_EQ(parts.handle.submit_shortcut_request("c.lnk", ShortcutOperationKind::inspect, {}).error().kind,
              ErrorKind::busy);
    // Drops the receiver and the coordinator, so there is no longer a worker behind the handle.
    // Submitting must then return an error too, and it is the same busy as for a full queue.
    parts.replies = {};
    parts.coordinator = {};
    const auto late = parts.handle.submit_shortcut_request("d", ShortcutOperationKind::open_confirmed_folder, {});
    EXPECT_EQ(shortcut_inspection_error_text(late.error()), "shortcut inspector is busy");
    EXPECT_EQ(parts.handle.submit_shortcut_request("e.lnk", ShortcutOperationKind::inspect, {}).error().kind,
              ErrorKind::busy);
}

// The folder goes to a fake opener first on PATH that records its arguments, one per line.
TEST(ConfirmedShortcutFolder, RevealsOnlyARealFolderThroughTheOpenerWithThePathAsOneArgument) {
    ScratchDir dir;
    const auto bin = dir / "bin";
    const auto record = dir / "opened.txt";
    // The script writes to a .tmp file and then renames it, so once opened.txt exists its content
    // is complete and the polling loop below cannot read half a record.
    dir.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                  ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    // The fake comes first on PATH, so it is found before an installed xdg-open. The old entries
    // stay because the script itself needs mv.
    testing::EnvironmentOverride path("PATH", bin.string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));

    // If this name went through a shell, the space and the semicolon would split it and the
    // substitution would create a file called pwned.
    const auto folder = dir / "a folder; $(touch pwned)";
    std::filesystem::create_directory(folder);
    dir.write("file.txt", "x");
    std::filesystem::create_symlink(folder, dir / "link");
    // The link leads to a real folder and is refused all the same: the path itself must be a
    // folder, not a symbolic link to one. True means failure.
    for (const char* refused : {"missing", "file.txt", "link"}) {
        EXPECT_TRUE(open_confirmed_shortcut_folder(dir / refused)) << refused;
    }
    // Checked before the successful call below, which creates the record.
    EXPECT_FALSE(std::filesystem::exists(record));

    ASSERT_FALSE(open_confirmed_shortcut_folder(folder));
    // The opener runs as a separate process and the call does not wait for it to finish, so the
    // record is polled for. The limit uses real time and just keeps a failure from hanging the
    // test.
    const auto limit = std::chrono::steady_clock::now() + 30s;  // a bound, not a pause
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    // The script prints one line per argument, so a single line with the full name shows that the
    // path arrived whole as one argument.
    EXPECT_EQ(testing::read_file_bytes(record), folder.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists("pwned"));

    // An opener that cannot start is a failure.
    testing::EnvironmentOverride no_opener("PATH", (dir / "empty").string());
    // The folder is still valid, so this failure comes from the PATH, which now names a folder
    // without an xdg-open.
    EXPECT_TRUE(open_confirmed_shortcut_folder(folder));
}

}  // namespace
}  // namespace quillmark
