#include "quillmark/concurrency/thread_group.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// A latch that a thread waits on, ignoring stop requests, as a system call held by the kernel would.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void hold() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Each worker blocks the way the program's workers do (a channel, a mailbox on a clock that never
// moves, a bare stop wait); stopping wakes every one, newest first, and joins it before the next.
TEST(ThreadGroup, StopsAndJoinsNewestFirstWakingEveryKindOfWait) {
    ManualClock clock;
    std::mutex order_mutex;
    std::vector<std::string> ended;
    const auto note_end = [&](std::string name) {
        std::lock_guard lock(order_mutex);
        ended.push_back(std::move(name));
    };
    auto [sender, receiver] = make_channel<int>(unbounded);
    auto shared_receiver = std::make_shared<Receiver<int>>(std::move(receiver));
    auto [mailbox, taker] = make_request_mailbox<SingleSlot, int>();
    auto shared_taker = std::make_shared<MailboxTaker<SingleSlot, int>>(std::move(taker));
    mailbox.post(SingleSlot{}, 1, clock.now() + 1h);  // due long after the test ends

    ThreadGroup group;
    ASSERT_TRUE(group.start("quillmark-first", [&, shared_receiver](std::stop_token stop) {
        const std::stop_callback close(stop, shared_receiver->closer());
        while (shared_receiver->recv()) {
        }
        note_end("first");
    }));
    ASSERT_TRUE(group.start("quillmark-second", [&, shared_taker](std::stop_token stop) {
        const std::stop_callback close(stop, shared_taker->closer());
        serve_mailbox(*shared_taker, clock, [](SingleSlot, int) { ADD_FAILURE() << "nothing falls due"; });
        note_end("second");
    }));
    ASSERT_TRUE(group.start("quillmark-third", [&](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
        note_end("third");
    }));
    EXPECT_EQ(group.names(), (std::vector<std::string>{"quillmark-first", "quillmark-second", "quillmark-third"}));

    group.stop_and_join();
    EXPECT_EQ(group.size(), 0U);
    EXPECT_EQ(ended, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(sender.is_closed()) << "the stopped consumer closed its channel";
}

TEST(ThreadGroup, DestroyingTheGroupStopsAndJoinsToo) {
    bool ended = false;
    {
        ThreadGroup group;
        ASSERT_TRUE(group.start("quillmark-wait", [&](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait(lock, stop, [] { return false; });
            ended = true;
        }));
    }
    EXPECT_TRUE(ended);
}

// A thread held past its stop request stays owned until it ends; the owner never waits for it.
TEST(LingeringThreads, KeepAHeldThreadUntilItEndsAndJoinIt) {
    Latch latch;
    auto tracked = spawn_tracked_thread("quillmark-held", [&](std::stop_token) { latch.hold(); });
    ASSERT_TRUE(tracked.has_value());
    latch.wait_entered();
    LingeringThreads own;
    own.add(std::move(*tracked));
    EXPECT_FALSE(own.join_ended());
    LingeringThreads program;
    program.take_all(own);
    EXPECT_EQ(own.size(), 0U);
    EXPECT_EQ(program.size(), 1U);

    latch.release();
    // A bounded wait for the thread to return by itself.
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!program.join_ended() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(program.size(), 0U);

    // A thread that watches its token ends as it is added.
    auto watching = spawn_tracked_thread("quillmark-watch", [](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait(lock, stop, [] { return false; });
    });
    ASSERT_TRUE(watching.has_value());
    program.add(std::move(*watching));
}

}  // namespace
}  // namespace quillmark
