/*
 * Checks the way from single file-system notifications to the batches a reader receives.
 * watch_callback_message turns a notification into a message or drops it, the forwarder thread
 * holds messages until changes pause or a time limit is reached, and start_folder_watch connects a
 * real watcher to a forwarder. The forwarder tests use a manual clock and count the thread's
 * waits, so a step must see the next wait begin before time moves on. The watcher tests use real
 * folders with bounded waits; a marker file written last shows that earlier events have had their
 * turn.
 */
#include "quillmark/files/file_watch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "test_paths.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

TEST(WatchCallback, ReadsOtherKindsAndPathlessNotificationsAreDropped) {
    const struct {
        WatchEventKind kind;
        bool passes;
    } cases[] = {
        {WatchEventKind::access, false},         {WatchEventKind::open, false},
        {WatchEventKind::close_no_write, false}, {WatchEventKind::other, false},
        {WatchEventKind::create, true},          {WatchEventKind::modify, true},
        {WatchEventKind::close_write, true},     {WatchEventKind::moved_from, true},
        {WatchEventKind::moved_to, true},        {WatchEventKind::remove, true},
        {WatchEventKind::attributes, true},
    };
    for (const auto& c : cases) {
        const auto message = watch_callback_message({c.kind, {"/d/b", "/d/a"}});
        ASSERT_EQ(message.has_value(), c.passes) << static_cast<int>(c.kind);
        // The paths keep the order the service reported.
        if (message) {
            EXPECT_EQ(*message, WatchMessage(ChangedPaths{{"/d/b", "/d/a"}}));
        }
    }
    // modify passes in the table above, so the empty path list alone is the reason for the drop.
    EXPECT_FALSE(watch_callback_message({WatchEventKind::modify, {}}).has_value());
}

// A manual clock that also tells when the forwarder has started waiting: the test moves time
// only once the forwarder has read the clock for its next deadline.
class WaitCountingClock final : public Clock {
public:
    [[nodiscard]] Instant now() const override { return time.now(); }
    [[nodiscard]] WallTime wall_now() const override { return time.wall_now(); }
    // The watch is made by the inner clock, so advancing `time` is what reaches a thread waiting
    // through this wrapper.
    [[nodiscard]] ClockWatch watch(std::mutex& mutex, std::condition_variable& cv) const override {
        return time.watch(mutex, cv);
    }
    // The deadline arrives already computed, so once the count has risen the test can move time
    // without shifting it. Counting after the inner wait would tell the test too late, since that
    // wait may last until the test moves time.
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override {
        {
            // The inner block frees count_mutex before the long wait. Held longer, it would block
            // wait_count and wait_for_waits_above in the test thread, and time would stand still.
            std::lock_guard count_lock(count_mutex);
            ++waits;
        }
        count_changed.notify_all();
        time.wait_until(lock, cv, deadline);
    }
    // Blocks until the waits counted pass `count` (bounded; a failure shows as a timeout).
    void wait_for_waits_above(std::uint64_t count) const {
        std::unique_lock lock(count_mutex);
        // The predicate compares totals, so a wait that began before this call still counts and a
        // missed notification does no harm.
        ASSERT_TRUE(count_changed.wait_for(lock, 10s, [&] { return waits > count; }));
    }
    [[nodiscard]] std::uint64_t wait_count() const {
        std::lock_guard lock(count_mutex);
        return waits;
    }

    ManualClock time;

private:
    // watch passes requests on to `time`, so no watch is registered with this class and there is
    // nothing to undo.
    void unwatch(std::uint64_t) const override {}
    // The Clock methods are const, yet wait_until has to lock and count; hence mutable here and on
    // the two members below.
    mutable std::mutex count_mutex;
    mutable std::condition_variable count_changed;
    mutable std::uint64_t waits = 0;
};

class ForwarderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto [in_sender, in_receiver] = make_channel<WatchMessage>(unbounded);
        auto [out_sender, out_receiver] = make_channel<WatchMessage>(unbounded);
        input_ = std::move(in_sender);
        output_ = std::move(out_receiver);
        // The thread owns its ends of both channels, so the output closes when the thread
        // finishes. The lambda is mutable because it moves the captured ends onward.
        forwarder_ = std::thread([this, in = std::move(in_receiver), out = std::move(out_sender)]() mutable {
            document_watch_forwarder_thread(std::move(in), std::move(out), clock_);
        });
    }
    void TearDown() override {
        // Assigning an empty sender closes the input, which is what ends the forwarder. Joining
        // first would wait forever, and destroying a thread that was not joined would terminate
        // the program.
        input_ = {};
        forwarder_.join();
    }
    // Sends and waits until the forwarder is waiting again with its deadline taken from now.
    void send(WatchMessage message) {
        // Read before sending: the forwarder may begin its next wait at once, and a count taken
        // afterwards would include that wait and leave the test waiting for another.
        const std::uint64_t before = clock_.wait_count();
        ASSERT_TRUE(input_.send(std::move(message)));
        clock_.wait_for_waits_above(before);
    }
    // Moves time without reaching the deadline: the forwarder wakes and waits again.
    void advance_quietly(Duration step) {
        // As in send, the count comes before the action that wakes the forwarder. Steps meant to
        // reach a deadline call time.advance directly and then read the batch.
        const std::uint64_t before = clock_.wait_count();
        clock_.time.advance(step);
        clock_.wait_for_waits_above(before);
    }
    WatchMessage next_batch() {
        auto batch = output_.recv_for(10s);
        EXPECT_TRUE(batch.has_value());
        // A timeout gives a message that equals no expected batch, so the comparison fails instead
        // of reading an empty result.
        return batch ? *batch : WatchMessage(WatchError{"no batch"});
    }

    WaitCountingClock clock_;
    Sender<WatchMessage> input_;
    Receiver<WatchMessage> output_;
    std::thread forwarder_;
};

// The saves come at 0, 250 and 500 ms, and each restarts the 300 ms of quiet. At 500 + 299 = 799
// ms nothing may be out; one more millisecond reaches 800 and releases the batch. a.txt was
// reported three times but is listed once, in the order of first arrival.
TEST_F(ForwarderTest, ThreeSavesWithinHalfASecondMakeOneBatchThreeHundredMillisecondsAfterTheLast) {
    const Instant start = clock_.now();
    send(ChangedPaths{{"/d/a.txt"}});
    advance_quietly(250ms);
    send(ChangedPaths{{"/d/a.txt", "/d/b.txt"}});
    advance_quietly(250ms);
    send(ChangedPaths{{"/d/a.txt"}});
    advance_quietly(299ms);
    // advance_quietly returned after the forwarder began waiting again, so an empty channel here
    // is a settled result and not a matter of timing.
    EXPECT_FALSE(output_.try_recv().has_value());
    clock_.time.advance(1ms);
    EXPECT_EQ(next_batch(), WatchMessage(ChangedPaths{{"/d/a.txt", "/d/b.txt"}}));
    EXPECT_EQ(clock_.now() - start, 800ms);
    EXPECT_FALSE(output_.try_recv().has_value());
}

// Changes 200 ms apart never leave 300 ms of quiet, so a limit measured from the first change of
// the batch has to release it. In the first round changes come at 0, 200, 400, 600 and 800 ms;
// quiet would end at 1100, but the batch is due at 1000. The second round starts at 1000 and ends
// at 2000, which shows that the limit starts afresh.
TEST_F(ForwarderTest, AChangeEveryTwoHundredMillisecondsIsFlushedEverySecond) {
    const Instant start = clock_.now();
    for (int second = 1; second <= 2; ++second) {
        send(ChangedPaths{{"/d/log.txt"}});
        for (int step = 1; step < 5; ++step) {
            advance_quietly(200ms);
            send(ChangedPaths{{"/d/log.txt"}});
        }
        EXPECT_FALSE(output_.try_recv().has_value());
        clock_.time.advance(200ms);
        EXPECT_EQ(next_batch(), WatchMessage(ChangedPaths{{"/d/log.txt"}}));
        EXPECT_EQ(clock_.now() - start, std::chrono::seconds(second));
    }
}

TEST_F(ForwarderTest, ABatchCarriesPathsThenFoldersThenItsLastErrorAndRefusalsGoOnAtOnce) {
    // The messages go in as error, folders, paths, the reverse of the expected output, so passing
    // them on in arrival order would fail. The later error replaces this one.
    send(WatchError{"first"});
    send(ChangedFolders{{"/d"}});
    send(ChangedPaths{{"/d/a"}});
    // A refusal is the answer to a registration: it does not wait for the burst to end.
    const std::uint64_t before = clock_.wait_count();
    ASSERT_TRUE(input_.send(WatchRefusal{"/gone", "No such file or directory"}));
    EXPECT_EQ(next_batch(), WatchMessage(WatchRefusal{"/gone", "No such file or directory"}));
    // Lets the wait that follows the refusal be counted first. Otherwise it could satisfy the next
    // send, and time might move before the second error had been taken in.
    clock_.wait_for_waits_above(before);
    send(WatchError{"second"});
    clock_.time.advance(300ms);
    EXPECT_EQ(next_batch(), WatchMessage(ChangedPaths{{"/d/a"}}));
    EXPECT_EQ(next_batch(), WatchMessage(ChangedFolders{{"/d"}}));
    EXPECT_EQ(next_batch(), WatchMessage(WatchError{"second"}));
}

TEST_F(ForwarderTest, AClosedInputFlushesWhatIsHeldAndEndsTheThread) {
    send(ChangedPaths{{"/d/a"}});
    // Time does not move in this test, so the batch comes out because the input closed and not
    // because a deadline passed.
    input_ = {};
    EXPECT_EQ(next_batch(), WatchMessage(ChangedPaths{{"/d/a"}}));
    // The closed output shows that the thread has let go of its sender, not merely that nothing is
    // queued.
    EXPECT_EQ(output_.recv_for(10s).error(), RecvError::closed);
}

bool contains(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

// The temporary stream is destroyed at the end of the statement, so the bytes are written and the
// file closed before the function returns. A missing file is created.
void append(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// The real watcher, its messages unbatched.
class WatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto [sender, receiver] = make_channel<WatchMessage>(unbounded);
        auto created = FileWatcher::create(std::move(sender));
        ASSERT_TRUE(created.has_value()) << created.error();
        watcher_ = std::move(*created);
        messages_ = std::move(receiver);
        // Tests register dir_.path() but build the expected paths from the canonical folder.
        // contains compares paths exactly, so a symbolic link in the scratch path would otherwise
        // make them differ.
        folder_ = std::filesystem::canonical(dir_.path());
    }

    // The next message naming `path` (changed or as a folder), skipping others; bounded.
    bool wait_for(const std::filesystem::path& path, bool as_folder = false) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto message = messages_.recv_for(200ms);
            // An empty result is just 200 ms of silence; the loop goes on until its own deadline.
            if (!message) continue;
            if (const auto* changed = std::get_if<ChangedPaths>(&*message); changed && !as_folder) {
                if (contains(changed->paths, path)) return true;
            }
            if (const auto* folders = std::get_if<ChangedFolders>(&*message); folders && as_folder) {
                if (contains(folders->folders, path)) return true;
            }
            seen_.push_back(std::move(*message));
        }
        return false;
    }
    // Writes to the file until the watcher reports it: registration runs on its own thread.
    void touch_until_seen(const std::filesystem::path& path) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            append(path, "x");
            if (auto message = messages_.recv_for(100ms)) {
                if (const auto* changed = std::get_if<ChangedPaths>(&*message)) {
                    if (contains(changed->paths, path)) return;
                }
            }
        }
        FAIL() << "the watcher never reported " << path;
    }
    // Reads until 300 ms pass without a message, then forgets the skipped ones, so that late
    // reports of earlier writes are not taken for results of the next step.
    void drain() {
        while (messages_.recv_for(300ms)) {
        }
        seen_.clear();
    }

    // Members are destroyed in reverse order, so the watcher is gone before the scratch folder it
    // watches.
    ScratchDir dir_;
    std::filesystem::path folder_;
    std::unique_ptr<FileWatcher> watcher_;
    Receiver<WatchMessage> messages_;
    std::vector<WatchMessage> seen_;
};

TEST_F(WatcherTest, ReportsWritesRemovalsAndRenamesOfDirectEntriesButNotReads) {
    const auto file = folder_ / "notes.txt";
    append(file, "start");
    watcher_->watch_folder(dir_.path(), WatchDepth::folder_only);
    touch_until_seen(file);
    drain();

    // Reading opens and closes the file without writing: nothing is reported for it.
    {
        std::ifstream in(file);
        std::string text;
        in >> text;
    }
    const auto marker = folder_ / "marker";
    // The marker is written after the read. Once it is reported, an event caused by the read would
    // already be in seen_, so its absence can be checked without a fixed delay.
    append(marker, "m");
    ASSERT_TRUE(wait_for(marker));
    for (const auto& message : seen_) {
        if (const auto* changed = std::get_if<ChangedPaths>(&message)) {
            EXPECT_FALSE(contains(changed->paths, file));
        }
    }
    drain();

    std::filesystem::rename(file, folder_ / "renamed.txt");
    // The old name is awaited first. Waiting for the new name would move an earlier report of the
    // old one into seen_, where wait_for does not look.
    EXPECT_TRUE(wait_for(file));
    EXPECT_TRUE(wait_for(folder_ / "renamed.txt"));
    std::filesystem::remove(folder_ / "renamed.txt");
    EXPECT_TRUE(wait_for(folder_ / "renamed.txt"));
    // Entries of subfolders are not direct entries.
    std::filesystem::create_directory(folder_ / "sub");
    EXPECT_TRUE(wait_for(folder_ / "sub"));
    append(folder_ / "sub" / "deep.txt", "d");
    // The marker again closes the stretch to be checked: a report of deep.txt would come before
    // it.
    append(marker, "m");
    ASSERT_TRUE(wait_for(marker));
    for (const auto& message : seen_) {
        if (const auto* changed = std::get_if<ChangedPaths>(&message)) {
            EXPECT_FALSE(contains(changed->paths, folder_ / "sub" / "deep.txt"));
        }
    }
}

TEST_F(WatcherTest, AFolderNewlyWatchedOnItsOwnIsReportedOnceItsWatchExists) {
    // A file read before the registration may have changed before the watch existed.
    watcher_->watch_folder(dir_.path(), WatchDepth::folder_only);
    EXPECT_TRUE(wait_for(folder_, true));
    drain();
    // A second request for the same folder leaves it as it is: nothing to compare again. The
    // request is handled before the change after it is read.
    watcher_->watch_folder(dir_.path(), WatchDepth::folder_only);
    const auto marker = folder_ / "marker";
    append(marker, "m");
    ASSERT_TRUE(wait_for(marker));
    for (const auto& message : seen_) EXPECT_FALSE(std::holds_alternative<ChangedFolders>(message));
}

TEST_F(WatcherTest, AFolderThatCannotBeWatchedIsRefusedWithTheReasonAndMayBeTriedAgain) {
    const auto missing = folder_ / "not yet";
    watcher_->watch_folder(missing, WatchDepth::folder_only);
    // No other folder is watched, so the first message has to be the refusal.
    auto message = messages_.recv_for(10s);
    ASSERT_TRUE(message.has_value());
    const auto* refusal = std::get_if<WatchRefusal>(&*message);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->folder, missing);
    EXPECT_EQ(refusal->text, "No such file or directory (os error 2)");

    std::filesystem::create_directory(missing);
    // The same path is requested again once it exists; an earlier refusal must not block it.
    watcher_->watch_folder(missing, WatchDepth::folder_only);
    touch_until_seen(missing / "now.txt");
}

TEST_F(WatcherTest, AWatchedFolderMovedAwayIsReportedAndItsPlaceCanBeWatchedAgain) {
    const auto folder = folder_ / "logs";
    std::filesystem::create_directory(folder);
    watcher_->watch_folder(folder, WatchDepth::folder_only);
    // Makes sure the watch is in place before the rename, which would otherwise go unnoticed.
    touch_until_seen(folder / "a.log");
    std::filesystem::rename(folder, folder_ / "logs.old");
    EXPECT_TRUE(wait_for(folder, true));
    // A new folder at the old place is a new registration, not the moved one.
    std::filesystem::create_directory(folder);
    watcher_->watch_folder(folder, WatchDepth::folder_only);
    touch_until_seen(folder / "b.log");
    drain();
    // A watch still tied to the moved folder would report this write under the old place, as
    // logs/a.log. That is the path the loop below rules out.
    append(folder_ / "logs.old" / "a.log", "moved");
    append(folder / "marker", "m");
    ASSERT_TRUE(wait_for(folder / "marker"));
    for (const auto& message : seen_) {
        if (const auto* changed = std::get_if<ChangedPaths>(&message)) {
            EXPECT_FALSE(contains(changed->paths, folder / "a.log"));
        }
    }
}

TEST_F(WatcherTest, ARecursiveRegistrationFollowsSubfoldersAsTheyAppear) {
    std::filesystem::create_directories(folder_ / "src" / "old");
    watcher_->watch_folder(dir_.path(), WatchDepth::recursive);
    // The file lies two levels below the registered folder, in subfolders that existed before the
    // registration.
    touch_until_seen(folder_ / "src" / "old" / "a.cpp");
    // Both levels are made in quick succession, so `deeper` may exist before `new` is watched and
    // then raise no creation event of its own. The watcher has to find it all the same.
    std::filesystem::create_directories(folder_ / "src" / "new" / "deeper");
    // Files made in the new folders are reported once the watch follows them.
    touch_until_seen(folder_ / "src" / "new" / "deeper" / "b.cpp");
}

TEST(FolderWatch, TheWatcherAndForwarderDeliverBatchesAndEndTogether) {
    ScratchDir dir;
    const auto folder = std::filesystem::canonical(dir.path());
    auto started = start_folder_watch(system_clock(), document_watch_timing);
    ASSERT_TRUE(started.has_value()) << started.error();
    // Held in an optional so that the test can destroy the watch at a chosen moment while the
    // batch channel lives on.
    std::optional<FolderWatch> watch(std::move(started->watch));
    Receiver<WatchMessage> batches = std::move(started->batches);
    watch->watch_folder(folder, WatchDepth::folder_only);
    const auto file = folder / "saved.txt";
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        append(file, "x");
        // Writes are repeated because the first may precede the watch. Waiting up to 2 s between
        // them leaves a pause in which a batch can come out.
        if (auto batch = batches.recv_for(2s)) {
            if (const auto* changed = std::get_if<ChangedPaths>(&*batch)) {
                seen = contains(changed->paths, file);
            }
        }
    }
    EXPECT_TRUE(seen);
    watch.reset();  // joins the forwarder; the batch channel closes
    // Batches released on shutdown may still be queued, so they are read first. A closed channel
    // ends the loop; the error checked below tells closed from merely empty.
    while (batches.recv_for(10s).has_value()) {
    }
    EXPECT_EQ(batches.try_recv().error(), RecvError::closed);
}

}  // namespace
}  // namespace quillmark
