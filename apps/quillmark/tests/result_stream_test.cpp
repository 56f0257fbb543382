#include "window_core/result_stream.hpp"

#include "quillmark/reactive/effect.hpp"
#include "quillmark/reactive/signal.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quillmark::app {
namespace {

// Waits (bounded) for a condition set by the forwarder without running the window thread's
// events, so that nothing queued for the window thread is handled meanwhile.
template <class Condition>
bool wait_without_events(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ResultStream, BurstArrivesInOrderWithOneWakeUp) {
    auto [sender, receiver] = make_channel<std::string>(0);
    std::vector<std::string> handled;
    ThreadGroup threads;
    ResultStream<std::string> stream(threads, "quillmark-results-test", "test stream", std::move(receiver),
                                     [&](std::string message) { handled.push_back(message); });

    // Everything is queued before the window thread runs its event loop.
    std::thread worker([sender = sender]() mutable {
        for (const char* message : {"first", "second", "third"}) ASSERT_TRUE(sender.send(message));
    });
    worker.join();
    // Let the forwarder queue all three before the window thread runs: then they form one burst.
    ASSERT_TRUE(wait_without_events([&] { return stream.queued() == 3; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() >= 3; }, 10000));
    EXPECT_EQ(handled, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(stream.wakeups(), 1u);
    EXPECT_FALSE(stream.closed());
}

// Producers race the forwarder while the window thread handles what has come, so the messages
// arrive in many bursts: each is handled exactly once, and each producer's in the order sent.
TEST(ResultStream, EveryMessageIsHandledOnceInTheOrderOfItsProducer) {
    constexpr int producers = 4;
    constexpr int per_producer = 3000;
    using Message = std::pair<int, int>;  // producer, sequence number
    auto [sender, receiver] = make_channel<Message>(8);
    std::vector<Message> handled;
    ThreadGroup forwarders;
    ResultStream<Message> stream(forwarders, "quillmark-results-test", "test stream", std::move(receiver),
                                 [&](Message message) { handled.push_back(message); });
    std::vector<std::jthread> threads;
    for (int producer = 0; producer < producers; ++producer) {
        threads.emplace_back([producer, sender = sender]() mutable {
            for (int i = 0; i < per_producer; ++i) ASSERT_TRUE(sender.send({producer, i}));
        });
    }
    { auto gone = std::move(sender); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.closed(); }, 60000)) << handled.size() << " handled";
    threads.clear();

    std::vector<int> next(producers, 0);
    for (std::size_t at = 0; at < handled.size(); ++at) {
        const auto [producer, sequence] = handled[at];
        // A dropped message shows as a gap, a duplicate as a repeat, a reordering as either.
        ASSERT_EQ(sequence, next[static_cast<std::size_t>(producer)]) << "producer " << producer << ", message " << at;
        ++next[static_cast<std::size_t>(producer)];
    }
    EXPECT_EQ(next, std::vector<int>(producers, per_producer));
    EXPECT_LE(stream.wakeups(), handled.size());
}

TEST(ResultStream, HandlesWhatWasQueuedThenStopsWhenSendersAreGone) {
    auto [sender, receiver] = make_channel<int>(2);
    std::vector<int> handled;
    ThreadGroup threads;
    ResultStream<int> stream(threads, "quillmark-results-test", "test stream", std::move(receiver),
                             [&](int message) { handled.push_back(message); });
    ASSERT_TRUE(sender.send(1));
    ASSERT_TRUE(sender.send(2));
    { auto gone = std::move(sender); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.closed(); }, 10000));
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}

// A wake-up already queued for the window thread when the stream goes, and messages that reach the
// forwarder afterwards, must not reach the dropped handler.
TEST(ResultStream, MessagesAfterTheStreamIsGoneAreDropped) {
    auto [sender, receiver] = make_channel<int>(1);
    int handled = 0;
    ThreadGroup threads;
    {
        ResultStream<int> stream(threads, "quillmark-results-test", "test stream", std::move(receiver),
                                 [&](int) { ++handled; });
        ASSERT_TRUE(sender.send(1));
        ASSERT_TRUE(wait_without_events([&] { return stream.wakeups() == 1; })) << "the wake-up is queued";
    }
    // With room for one message, each send returns only once the forwarder has taken the one
    // before; a stream that stopped its forwarder refuses them instead.
    for (int message = 2; message <= 4; ++message) (void)sender.send(message);
    { auto gone = std::move(sender); }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

// Stopping the group ends the forwarder while its worker still holds the sender: the channel
// closes and later messages are refused.
TEST(ResultStream, StoppingItsGroupEndsTheForwarderWhileSendersRemain) {
    auto [sender, receiver] = make_channel<int>(0);
    ThreadGroup threads;
    ResultStream<int> stream(threads, "quillmark-results-test", "test stream", std::move(receiver), [](int) {});
    EXPECT_EQ(threads.names(), std::vector<std::string>{"quillmark-results-test"});
    threads.stop_and_join();
    EXPECT_TRUE(stream.closed());
    EXPECT_FALSE(sender.send(1));
}

// Messages of a run are handled inside one reactive batch: an effect that follows what they
// change runs once for the run, and once for each message outside it, in the messages' order.
TEST(ResultStream, ARunOfMessagesBringsTheEffectsUpToDateOnce) {
    auto [sender, receiver] = make_channel<int>(0);
    Signal<int> last(0);
    std::vector<int> seen_by_effect;
    Effect follow([&] { seen_by_effect.push_back(last.get()); });
    seen_by_effect.clear();
    std::vector<int> handled;
    ThreadGroup threads;
    ResultStream<int> stream(threads, "quillmark-results-test", "test stream", std::move(receiver), [&](int message) {
        handled.push_back(message);
        last.set(message);
    });
    // Odd messages form runs; 4 stands between them.
    stream.handle_in_runs([](const int& message) { return message % 2 == 1; });
    std::thread worker([sender = sender]() mutable {
        for (int message : {1, 3, 5, 4, 7, 9}) ASSERT_TRUE(sender.send(message));
    });
    worker.join();
    ASSERT_TRUE(wait_without_events([&] { return stream.queued() == 6; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 6; }, 10000));
    EXPECT_EQ(handled, (std::vector<int>{1, 3, 5, 4, 7, 9}));
    EXPECT_EQ(seen_by_effect, (std::vector<int>{5, 4, 9}));
}

}  // namespace
}  // namespace quillmark::app
