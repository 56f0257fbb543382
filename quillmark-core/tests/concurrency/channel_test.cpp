/*
 * Checks a channel whose senders can be copied and whose single receiver drains it in order.
 * Messages go through a queue that is bounded or unbounded; a full queue blocks, times out or
 * refuses a sender, and an empty one does the same to the receiver. Dropping the last sender lets
 * the receiver take what is left and then ends it, while dropping or closing the receiving side
 * discards waiting messages and fails later sends. Timed waits can follow a ManualClock, so
 * deadlines are reached by moving the clock.
 */
#include "quillmark/concurrency/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// Short bounds for waits that must run out; they are deadlines, not sleeps.
constexpr auto short_wait = 5ms;

// The producer and its running number let the receiver check order per sender; the interleaving
// between senders is left open.
struct Message {
    int producer;
    int sequence;
};

class ChannelProducers : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ChannelProducers, EveryMessageArrivesInEachSendersOrderWithinCapacity) {
    const std::size_t capacity = GetParam();
    constexpr int producers = 4;
    constexpr int per_producer = 2000;
    auto [tx, rx] = make_channel<Message>(capacity);
    // Raised after send returns, so it may lag behind the queue but never runs ahead of it.
    std::atomic<int> sends_returned{0};

    std::vector<std::jthread> threads;
    for (int producer = 0; producer < producers; ++producer) {
        // Each thread owns a copy of the sender, which goes when the thread ends and so counts
        // towards closing the channel.
        threads.emplace_back([sender = tx, producer, &sends_returned]() mutable {
            for (int sequence = 0; sequence < per_producer; ++sequence) {
                ASSERT_TRUE(sender.send({producer, sequence}));
                sends_returned.fetch_add(1);
            }
        });
    }
    // The channel must close once the producers finish, so the original sender goes now.
    tx = Sender<Message>{};

    std::vector<int> next(producers, 0);
    int received = 0;
    while (true) {
        // A send returns only after its message is queued, so a bounded channel never lets the
        // producers get further ahead than its capacity.
        if (capacity != unbounded) {
            ASSERT_LE(sends_returned.load() - received, static_cast<int>(capacity));
        }
        std::optional<Message> message = rx.recv();
        // Nothing comes back only when all senders are gone and the queue is drained, so no
        // message is lost by leaving here.
        if (!message) break;
        ++received;
        ASSERT_EQ(message->sequence, next[message->producer]) << "producer " << message->producer;
        ++next[message->producer];
    }
    EXPECT_EQ(received, producers * per_producer);
    for (int count : next) EXPECT_EQ(count, per_producer);
}

INSTANTIATE_TEST_SUITE_P(Capacities, ChannelProducers, ::testing::Values(unbounded, std::size_t{1}, std::size_t{8}));

TEST(Channel, FullBoundedChannelRefusesTrySendAndTimesOutSendFor) {
    auto [tx, rx] = make_channel<int>(2);
    EXPECT_EQ(tx.try_send(1), TrySend::ok);
    EXPECT_EQ(tx.send_for(2, short_wait), TrySend::ok);
    EXPECT_EQ(tx.try_send(3), TrySend::full);
    EXPECT_EQ(tx.send_for(3, short_wait), TrySend::full);

    // A blocked send completes once the receiver makes room.
    std::jthread producer([sender = tx]() mutable { EXPECT_TRUE(sender.send(3)); });
    // With 1 and 2 filling both places, send(3) can finish only after this receive. The refused
    // attempts left nothing behind, so 3 arrives just once.
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv(), 3);
    // The state is empty and not closed, because tx is still held here.
    EXPECT_EQ(rx.try_recv().error(), RecvError::empty);
}

TEST(Channel, UnboundedChannelNeverRefuses) {
    auto [tx, rx] = make_channel<std::string>(unbounded);
    for (int i = 0; i < 10'000; ++i) ASSERT_EQ(tx.try_send(std::to_string(i)), TrySend::ok);
    EXPECT_EQ(rx.try_recv().value(), "0");
}

TEST(Channel, LastSenderGoneLetsTheReceiverDrainThenEnds) {
    auto [tx, rx] = make_channel<int>(4);
    // A copy is a sender in its own right: the channel stays open after tx is replaced below.
    Sender<int> copy = tx;
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(copy.send(2));
    tx = Sender<int>{};
    EXPECT_EQ(rx.try_recv().value(), 1);
    EXPECT_EQ(rx.recv(), 2);
    EXPECT_EQ(rx.recv_for(short_wait).error(), RecvError::empty) << "one sender is still there";
    EXPECT_EQ(rx.try_recv().error(), RecvError::empty);

    ASSERT_TRUE(copy.send(3));
    copy = Sender<int>{};
    // The message queued before the last sender went is still delivered; only the next receive
    // reports the end.
    EXPECT_EQ(rx.recv(), 3);
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_EQ(rx.try_recv().error(), RecvError::closed);
    EXPECT_EQ(rx.recv_for(short_wait).error(), RecvError::closed);
    EXPECT_EQ(rx.recv_for(std::chrono::hours::max()).error(), RecvError::closed) << "a huge timeout saturates";
}

TEST(Channel, ReceiverBlockedOnAnEmptyChannelWakesWhenTheLastSenderGoes) {
    auto [tx, rx] = make_channel<int>(unbounded);
    // The result is the same whether the sender goes before or during the receive. The thread is
    // joined at the end of the scope, so a missed wake would hang the test.
    std::jthread consumer([receiver = std::move(rx)]() mutable { EXPECT_EQ(receiver.recv(), std::nullopt); });
    { Sender<int> gone = std::move(tx); }
}

TEST(Channel, ReceiverGoneFailsEverySend) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    EXPECT_FALSE(tx.is_closed());
    { Receiver<int> gone = std::move(rx); }
    EXPECT_TRUE(tx.is_closed());
    // The queue still had its one place taken when the receiver went, yet send returns false
    // instead of blocking.
    EXPECT_FALSE(tx.send(2));
    EXPECT_EQ(tx.try_send(2), TrySend::closed);
    EXPECT_EQ(tx.send_for(2, short_wait), TrySend::closed);

    // Default-constructed ends belong to no channel and behave as closed ones.
    Sender<int> none;
    EXPECT_FALSE(none.send(1));
    EXPECT_EQ(none.try_send(1), TrySend::closed);
    Receiver<int> no_receiver;
    EXPECT_EQ(no_receiver.recv(), std::nullopt);
}

TEST(Channel, SenderBlockedOnAFullChannelFailsWhenTheReceiverGoes) {
    auto [tx, rx] = make_channel<int>(1);
    ASSERT_TRUE(tx.send(1));
    // The message 1 fills the only place, so this send can end only through the receiver going,
    // whichever happens first.
    std::jthread producer([sender = tx]() mutable { EXPECT_FALSE(sender.send(2)); });
    { Receiver<int> gone = std::move(rx); }
}

TEST(Channel, ReceiverDropsWaitingMessages) {
    auto [tx, rx] = make_channel<std::shared_ptr<int>>(unbounded);
    auto payload = std::make_shared<int>(7);
    ASSERT_TRUE(tx.send(payload));
    { Receiver<std::shared_ptr<int>> gone = std::move(rx); }
    // The queue held a second reference. It is released with the receiver even though tx is still
    // alive.
    EXPECT_EQ(payload.use_count(), 1);
}

// An owner stops a consuming thread by closing the channel from the receiving side: a blocked
// receive, timed or not, wakes with nothing, waiting messages go, and senders see it closed.
TEST(Channel, CloserEndsBlockedReceivesAndClosesTheChannelForSenders) {
    auto [tx, rx] = make_channel<std::shared_ptr<int>>(unbounded);
    // Taken before the receiver moves into the thread; it must still reach the channel afterwards.
    const std::function<void()> close = rx.closer();
    std::jthread consumer([receiver = std::move(rx)]() mutable {
        EXPECT_EQ(receiver.recv(), std::nullopt);
        EXPECT_EQ(receiver.try_recv().error(), RecvError::closed);
    });
    close();
    consumer.join();
    auto payload = std::make_shared<int>(7);
    EXPECT_TRUE(tx.is_closed());
    EXPECT_FALSE(tx.send(payload));
    // A failed send keeps no reference to the message.
    EXPECT_EQ(payload.use_count(), 1);

    auto [queued_tx, queued_rx] = make_channel<std::shared_ptr<int>>(unbounded);
    ASSERT_TRUE(queued_tx.send(payload));
    queued_rx.closer()();
    EXPECT_EQ(payload.use_count(), 1) << "a waiting message is dropped";
    EXPECT_EQ(queued_rx.recv(), std::nullopt);

    ManualClock clock;
    auto [timed_tx, timed_rx] = make_channel<int>(1);
    // The manual clock never reaches Instant::max(), so only the closer can end this wait.
    std::jthread timed([&] { EXPECT_EQ(timed_rx.recv_until(clock, Instant::max()).error(), RecvError::closed); });
    timed_rx.closer()();
    timed.join();
    EXPECT_EQ(timed_tx.try_send(1), TrySend::closed);
}

TEST(Channel, TimedWaitsFollowTheGivenClock) {
    ManualClock clock;
    const Instant deadline = clock.now() + 100ms;
    auto [tx, rx] = make_channel<int>(1);

    // Short of the deadline the receiver keeps waiting, so the message still reaches it.
    std::jthread first([&] { EXPECT_EQ(rx.recv_until(clock, deadline).value(), 5); });
    // One millisecond before the deadline. If the thread starts waiting only after this step, the
    // result is the same.
    clock.advance(99ms);
    ASSERT_TRUE(tx.send(5));
    first.join();

    std::jthread second([&] { EXPECT_EQ(rx.recv_until(clock, deadline).error(), RecvError::empty); });
    // The clock goes from 99 ms to 100 ms, exactly the deadline, which is enough to end the wait.
    clock.advance(1ms);
    second.join();

    // The same for a sender waiting on a full channel.
    ASSERT_TRUE(tx.send(6));
    // Due at 150 ms, with the clock now at 100 ms.
    std::jthread third([&] { EXPECT_EQ(tx.send_until(7, clock, deadline + 50ms), TrySend::full); });
    clock.advance(50ms);
    third.join();
    // Only 6 comes out: the timed-out 7 was never queued.
    EXPECT_EQ(rx.try_recv().value(), 6);
    EXPECT_EQ(rx.try_recv().error(), RecvError::empty);
}

}  // namespace
}  // namespace quillmark
