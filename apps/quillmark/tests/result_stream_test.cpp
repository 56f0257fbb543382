#include "app/result_stream.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::app {
namespace {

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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stream.queued() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    QTRY_COMPARE(handled.size(), std::size_t{3});
    EXPECT_EQ(handled, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(stream.wakeups(), 1u);
    EXPECT_FALSE(stream.closed());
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
    QTRY_VERIFY(stream.closed());
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}

TEST(ResultStream, MessagesAfterTheStreamIsGoneAreDropped) {
    auto [sender, receiver] = make_channel<int>(0);
    int handled = 0;
    ThreadGroup threads;
    {
        ResultStream<int> stream(threads, "quillmark-results-test", "test stream", std::move(receiver),
                                 [&](int) { ++handled; });
        ASSERT_TRUE(sender.send(1));
    }
    // The forwarder may still hold the message; nothing may reach the dropped handler.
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

}  // namespace
}  // namespace quillmark::app
