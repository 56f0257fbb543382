#include "quillmark/concurrency/request_mailbox.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"

namespace quillmark {
namespace {

using namespace std::chrono_literals;

using Keyed = MailboxEnds<int, std::string>;

std::vector<std::pair<int, std::string>> taken_of(DueRequests<int, std::string> due) {
    std::vector<std::pair<int, std::string>> out;
    for (auto& taken : due.taken) out.emplace_back(taken.key, std::move(taken.request));
    return out;
}

using Taken = std::vector<std::pair<int, std::string>>;

class RequestMailboxTest : public ::testing::Test {
protected:
    ManualClock clock;
    Instant t0 = clock.now();
    Keyed ends = make_request_mailbox<int, std::string>();
};

TEST_F(RequestMailboxTest, NewestRequestPerKeyReplacesTheUntakenOneWithItsDueInstant) {
    // Three edits 50 ms apart, each due 180 ms later: one request, due 180 ms after the last.
    ends.mailbox.post(1, "a", t0 + 180ms);
    ends.mailbox.post(1, "b", t0 + 230ms);
    ends.mailbox.post(1, "c", t0 + 280ms);
    auto early = ends.taker.take_due(t0 + 279ms);
    EXPECT_TRUE(early.taken.empty());
    EXPECT_EQ(early.next_due_in, 1ms);
    EXPECT_EQ(taken_of(ends.taker.take_due(t0 + 280ms)), (Taken{{1, "c"}}));

    // A request due at once replaces a delayed one and is taken straight away.
    ends.mailbox.post(2, "edit", t0 + 180ms);
    ends.mailbox.post(2, "language", t0);
    auto due = ends.taker.take_due(t0);
    EXPECT_EQ(taken_of(due), (Taken{{2, "language"}}));
    EXPECT_EQ(due.next_due_in, std::nullopt) << "nothing may remain";
}

TEST_F(RequestMailboxTest, TakesDueRequestsInAscendingKeyOrderAndReportsTheNextDueInstant) {
    ends.mailbox.post(7, "seven", t0 + 10ms);
    ends.mailbox.post(3, "three", t0);
    ends.mailbox.post(9, "nine", t0 + 40ms);
    ends.mailbox.post(5, "five", t0 + 10ms);
    ends.mailbox.post(4, "four", t0 + 25ms);

    auto first = ends.taker.take_due(t0);
    EXPECT_EQ(taken_of(first), (Taken{{3, "three"}}));
    EXPECT_EQ(first.next_due_in, 10ms);

    auto second = ends.taker.take_due(t0 + 30ms);
    EXPECT_EQ(taken_of(second), (Taken{{4, "four"}, {5, "five"}, {7, "seven"}}));
    EXPECT_EQ(second.next_due_in, 10ms);

    auto last = ends.taker.take_due(t0 + 1s);
    EXPECT_EQ(taken_of(last), (Taken{{9, "nine"}}));
    EXPECT_EQ(last.next_due_in, std::nullopt);
}

TEST_F(RequestMailboxTest, MergeSeesTheReplacedRequestOnly) {
    const auto append = [](std::string& newer, std::string&& older) { newer = older + "+" + newer; };
    ends.mailbox.post(1, "a", t0, append);
    ends.mailbox.post(1, "b", t0, append);
    ends.mailbox.post(1, "c", t0, append);
    ends.mailbox.post(2, "x", t0, append);
    EXPECT_EQ(taken_of(ends.taker.take_due(t0)), (Taken{{1, "a+b+c"}, {2, "x"}}));

    // Once taken, a request is no longer there to merge with.
    ends.mailbox.post(1, "d", t0, append);
    EXPECT_EQ(taken_of(ends.taker.take_due(t0)), (Taken{{1, "d"}}));
}

TEST_F(RequestMailboxTest, PostingNeverBlocksAndLeavesOneWake) {
    for (int i = 0; i < 1000; ++i) ends.mailbox.post(i % 3, std::to_string(i), t0);
    EXPECT_EQ(ends.taker.wait(), MailboxWake::woken);
    EXPECT_EQ(ends.taker.wait_for(clock, 0ms), MailboxWake::timed_out) << "the wake channel holds one wake";
    EXPECT_EQ(taken_of(ends.taker.take_due(t0)), (Taken{{0, "999"}, {1, "997"}, {2, "998"}}));
}

TEST_F(RequestMailboxTest, WorkerSeesClosedOnlyAfterEveryPostingSideIsGone) {
    RequestMailbox<int, std::string> copy = ends.mailbox;
    ends.mailbox.post(1, "a", t0);
    ends.mailbox = copy;  // assigning a copy keeps the mailbox open
    { RequestMailbox<int, std::string> gone = std::move(ends.mailbox); }
    EXPECT_EQ(ends.taker.wait(), MailboxWake::woken);
    copy.post(2, "b", t0);
    { RequestMailbox<int, std::string> gone = std::move(copy); }
    EXPECT_EQ(ends.taker.wait(), MailboxWake::woken) << "a waiting wake is delivered before the close";
    EXPECT_EQ(ends.taker.wait(), MailboxWake::closed);
    EXPECT_EQ(ends.taker.wait_for(clock, 1s), MailboxWake::closed);
    EXPECT_EQ(taken_of(ends.taker.take_due(t0)), (Taken{{1, "a"}, {2, "b"}}));
}

// With the worker gone nobody can take a request, so it is seen through its ownership: the mailbox
// holds the newest one per key until the last posting side goes.
TEST_F(RequestMailboxTest, PostingAfterTheWorkerEndedKeepsTheRequest) {
    auto [mailbox, taker] = make_request_mailbox<int, std::shared_ptr<int>>();
    { MailboxTaker<int, std::shared_ptr<int>> gone = std::move(taker); }
    auto first = std::make_shared<int>(1);
    const std::weak_ptr<int> first_held = first;
    mailbox.post(1, std::move(first), t0);  // neither blocks nor fails with the wake channel closed
    EXPECT_FALSE(first_held.expired()) << "the request is kept";

    auto second = std::make_shared<int>(2);
    const std::weak_ptr<int> second_held = second;
    mailbox.post(1, std::move(second), t0);
    EXPECT_TRUE(first_held.expired()) << "the newer request replaces the untaken one";
    EXPECT_FALSE(second_held.expired());

    { RequestMailbox<int, std::shared_ptr<int>> gone = std::move(mailbox); }
    EXPECT_TRUE(second_held.expired()) << "the last posting side releases what nobody took";
}

TEST(RequestMailboxSingleSlot, NewestRequestWinsAndTakeEmptiesTheSlot) {
    auto [mailbox, taker] = make_request_mailbox<SingleSlot, int>();
    EXPECT_EQ(taker.take(), std::nullopt);
    mailbox.post(1);
    mailbox.post(2);
    EXPECT_EQ(taker.take(), 2);
    EXPECT_EQ(taker.take(), std::nullopt);

    // With a due instant, as the recovery worker uses it.
    ManualClock clock;
    mailbox.post(3, clock.now() + 5s);
    auto early = taker.take_due(clock.now());
    EXPECT_TRUE(early.taken.empty());
    EXPECT_EQ(early.next_due_in, 5s);
    clock.advance(5s);
    auto due = taker.take_due(clock.now());
    ASSERT_EQ(due.taken.size(), 1u);
    EXPECT_EQ(due.taken.front().request, 3);
}

// The worker loop on a thread, with time driven by the test: it takes requests when they fall due,
// in ascending key order, and ends when the posting side goes.
TEST_F(RequestMailboxTest, ServedWorkerHandlesRequestsWhenTheyFallDue) {
    auto [results_tx, results_rx] = make_channel<std::pair<int, std::string>>(unbounded);
    std::jthread worker([&, taker = std::move(ends.taker), results = std::move(results_tx)]() mutable {
        serve_mailbox(taker, clock, [&](int key, std::string request) { results.send({key, std::move(request)}); });
    });

    ends.mailbox.post(2, "delayed", t0 + 180ms);
    ends.mailbox.post(1, "now", t0);
    EXPECT_EQ(results_rx.recv(), std::pair(1, std::string("now")));

    // Short of its due instant the delayed request stays, even when the worker is woken.
    clock.advance(179ms);
    ends.mailbox.post(3, "urgent", clock.now());
    EXPECT_EQ(results_rx.recv(), std::pair(3, std::string("urgent")));
    EXPECT_EQ(results_rx.try_recv().error(), RecvError::empty);

    // The worker wakes by itself when the clock reaches the due instant.
    clock.advance(1ms);
    EXPECT_EQ(results_rx.recv(), std::pair(2, std::string("delayed")));

    // Requests that fall due together come in ascending key order.
    ends.mailbox.post(7, "g", clock.now() + 10ms);
    ends.mailbox.post(3, "c", clock.now() + 10ms);
    ends.mailbox.post(5, "e", clock.now() + 10ms);
    clock.advance(10ms);
    EXPECT_EQ(results_rx.recv(), std::pair(3, std::string("c")));
    EXPECT_EQ(results_rx.recv(), std::pair(5, std::string("e")));
    EXPECT_EQ(results_rx.recv(), std::pair(7, std::string("g")));

    { RequestMailbox<int, std::string> gone = std::move(ends.mailbox); }
    worker.join();
    EXPECT_EQ(results_rx.recv(), std::nullopt);
}

}  // namespace
}  // namespace quillmark
