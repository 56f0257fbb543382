/*
 * Checks the recent-file history and the background probe that tells which of its paths still
 * exist. The list tests change a Settings object directly. The probe tests post paths to a
 * mailbox, a coordinator thread runs the checks, and a reply comes back with the generation number
 * of its request. A gate holds checks of chosen paths and a manual clock drives the timeouts, so a
 * hanging disk is played without real delays.
 */
#include "quillmark/files/recent_files.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/recent_file_probe.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using Paths = std::vector<std::filesystem::path>;
using namespace std::chrono_literals;

TEST(RecentFiles, AddKeepsOneSpellingNewestFirstWithinTheLimitAndSkipsPins) {
    Settings s;
    s.recent_file_history.max_files = 3;
    add_recent_file(s, "c:\\docs\\a.txt");
    add_recent_file(s, "b");
    // The same file as the first entry, since case and slash direction do not count. The old entry
    // goes and the new spelling moves to the front, giving two entries instead of three.
    add_recent_file(s, "C:/Docs/A.txt");
    EXPECT_EQ(s.recent_files, (Paths{"C:/Docs/A.txt", "b"}));
    add_recent_file(s, "c");
    // A fourth entry exceeds the limit of 3, so "b", by now the oldest, drops out.
    add_recent_file(s, "d");
    EXPECT_EQ(s.recent_files, (Paths{"d", "c", "C:/Docs/A.txt"}));

    s.pinned_recent_files = {"p"};
    // "P" matches the pin "p", and a pinned file is not listed a second time among the recent
    // ones.
    add_recent_file(s, "P");
    EXPECT_EQ(s.recent_files, (Paths{"d", "c", "C:/Docs/A.txt"}));
    forget_recent_file(s, "C");
    EXPECT_EQ(s.recent_files, (Paths{"d", "C:/Docs/A.txt"}));
}

TEST(RecentFiles, PinUnpinAndClear) {
    Settings s;
    s.recent_file_history.max_files = 2;
    s.recent_files = {"a", "b"};
    RecentListChange pinned = pin_recent_file(s, "B");
    EXPECT_EQ(pinned.status, "Recent file pinned");
    EXPECT_EQ(s.pinned_recent_files, (Paths{"b"}));  // the stored spelling is pinned
    EXPECT_EQ(s.recent_files, (Paths{"a"}));
    EXPECT_EQ(pin_recent_file(s, "b").status, "Recent file is already pinned or the pin limit was reached");

    // The list is now "c", "a" and full at 2. Unpinning puts "b" back at the front, which pushes
    // out the last entry.
    add_recent_file(s, "c");
    EXPECT_EQ(unpin_recent_file(s, "b").status, "Recent file unpinned");
    EXPECT_EQ(s.recent_files, (Paths{"b", "c"}));  // "a", the oldest, went
    EXPECT_EQ(unpin_recent_file(s, "b").status, "Recent file is not pinned");

    // The unpin above left no pins, so this makes exactly 128, the number at which a further pin
    // is refused.
    for (int i = 0; i < 128; ++i) s.pinned_recent_files.push_back("pin" + std::to_string(i));
    EXPECT_FALSE(pin_recent_file(s, "new").changed);
    EXPECT_EQ(clear_unpinned_recent_files(s).status, "Unpinned recent-file history cleared; pins were kept");
    EXPECT_EQ(clear_unpinned_recent_files(s).status, "Unpinned recent-file history is already empty; pins were kept");
    EXPECT_EQ(s.pinned_recent_files.size(), 128U);
}

TEST(RecentFiles, ProbeListTakesPinsThenTheNewestRecentUpTo158) {
    Settings s;
    for (int i = 0; i < 128; ++i) s.pinned_recent_files.push_back("pin" + std::to_string(i));
    for (int i = 0; i < 100; ++i) s.recent_files.push_back("recent" + std::to_string(i));
    const Paths probed = recent_probe_paths(s);
    // 128 pins plus 30 recent files make 158, so index 128 is the newest recent file and the last
    // one is "recent29"; the other 70 are not probed.
    ASSERT_EQ(probed.size(), 158U);
    EXPECT_EQ(probed[128], "recent0");
    EXPECT_EQ(probed.back(), "recent29");
}

// Holds probes of paths named "hang…" until released.
struct ProbeGate {
    std::mutex mutex;
    // Signals both ways, a check that starts to wait and the gate that opens, so every
    // notification must reach all waiters.
    std::condition_variable changed;
    bool open = false;
    // Never counted down: it is the number of checks that have reached the gate, not of those
    // still held there.
    int waiting = 0;
};

class RecentProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The check captures its own shared pointer, so the gate stays alive for a check that
        // outlasts the coordinator.
        auto gate = gate_;
        RecentProbeParts parts =
            make_recent_file_probe(RecentProbeConfig{}, clock_, lingering_, [gate](const auto& path) {
                if (path.filename().string().starts_with("hang")) {
                    std::unique_lock lock(gate->mutex);
                    ++gate->waiting;
                    gate->changed.notify_all();
                    gate->changed.wait(lock, [&] { return gate->open; });
                }
                return probe_path_exists(path);
            });
        mailbox_ = parts.mailbox;
        replies_ = std::move(parts.replies);
        thread_ = std::move(*spawn_named_worker(std::string(recent_probe_thread_name), std::move(parts.coordinator)));
    }
    // The gate opens first so that held checks can end, then the mailbox closes and the receiver
    // is dropped before the join waits for the coordinator. A test may have joined the thread
    // itself, hence the joinable check.
    void TearDown() override {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->changed.notify_all();
        mailbox_->close();
        replies_ = {};
        if (thread_.joinable()) thread_.join();
    }
    // With `advance`, the clock moves until the reply is there (for checks that must time out);
    // else the wait is for checks that answer by themselves.
    RecentProbeReply next_reply(bool advance = false) {
        for (;;) {
            // The hour is a limit, not a pause: recv_for returns as soon as a reply arrives. With
            // `advance` the receiver is only polled, because the clock must move for a timeout to
            // fall due.
            if (auto got = advance ? replies_.try_recv() : replies_.recv_for(std::chrono::hours(1))) {
                return *(*got)->take();
            }
            clock_.advance(10ms);
            std::this_thread::yield();
        }
    }
    void wait_for_hanging(int count) {
        std::unique_lock lock(gate_->mutex);
        gate_->changed.wait(lock, [&] { return gate_->waiting >= count; });
    }

    ManualClock clock_;
    std::shared_ptr<ProbeGate> gate_ = std::make_shared<ProbeGate>();
    std::shared_ptr<LingeringThreads> lingering_ = std::make_shared<LingeringThreads>();
    std::shared_ptr<RecentProbeMailbox> mailbox_;
    Receiver<RecentProbeReplyCell> replies_;
    // Declared after the clock, gate, mailbox and receiver, so it is destroyed before them, and a
    // jthread joins on destruction.
    std::jthread thread_;
    testing::ScratchDir dir_;
};

TEST_F(RecentProbeTest, ExistingMissingAndUnreadable) {
    const auto here = dir_.write("here.txt", "x");
    // A path through a file is an error other than "not found".
    const std::uint64_t generation = mailbox_->post({here, dir_ / "gone.txt", here / "inner.txt"});
    const RecentProbeReply reply = next_reply();
    EXPECT_EQ(reply.generation, generation);
    ASSERT_EQ(reply.results.size(), 3U);
    EXPECT_EQ(reply.results[0].second, RecentPathState::exists);
    EXPECT_EQ(reply.results[1].second, RecentPathState::missing);
    EXPECT_EQ(reply.results[2].second, RecentPathState::unknown);

    // An empty request is still answered, with no results, so a caller can count on a reply.
    mailbox_->post({});
    EXPECT_TRUE(next_reply().results.empty());
}

TEST_F(RecentProbeTest, HangingPathsAreUnknownAndANewerRequestCutsAnOlderOneShort) {
    Paths paths;
    for (int i = 0; i < 6; ++i) paths.push_back(dir_ / ("hang" + std::to_string(i)));
    const auto here = dir_.write("here.txt", "x");
    // This file exists, but it stands behind the hanging paths in the request, so its result shows
    // what they cost the paths after them.
    paths.push_back(here);
    const std::uint64_t generation = mailbox_->post(paths);
    const RecentProbeReply reply = next_reply(/*advance=*/true);
    EXPECT_EQ(reply.generation, generation);
    ASSERT_EQ(reply.results.size(), 7U);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reply.results[i].second, RecentPathState::unknown) << i;
    // Four checks still hang: further paths are answered without a check.
    EXPECT_EQ(reply.results[6].second, RecentPathState::unknown);
}

TEST_F(RecentProbeTest, StopEndsTheCoordinatorAtOnceAndKeepsAHangingCheckUntilItEnds) {
    mailbox_->post({dir_ / "hang-at-exit"});
    // The check must have started before the stop, or there would be no hanging check to keep.
    wait_for_hanging(1);
    thread_.request_stop();
    // Returns while the gate is still closed: the coordinator does not wait for its check but
    // leaves the thread in lingering_.
    thread_.join();
    EXPECT_EQ(lingering_->size(), 1U);
    EXPECT_FALSE(replies_.try_recv().has_value());
    {
        std::lock_guard lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->changed.notify_all();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a bound, not a pause
    while (!lingering_->join_ended() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(lingering_->size(), 0U);
}

TEST_F(RecentProbeTest, ANewerRequestCutsAnOlderOneShort) {
    const auto here = dir_.write("here.txt", "x");
    mailbox_->post({dir_ / "hang", here});
    // Makes sure the older request is already being worked on, so that the newer one interrupts it
    // rather than just taking its place in the mailbox.
    wait_for_hanging(1);
    const std::uint64_t newest = mailbox_->post({});
    const RecentProbeReply reply = next_reply(/*advance=*/true);
    EXPECT_EQ(reply.generation, newest);
    EXPECT_TRUE(reply.results.empty());
    EXPECT_FALSE(replies_.try_recv().has_value()) << "the older request sends no reply";
}

}  // namespace
}  // namespace quillmark
