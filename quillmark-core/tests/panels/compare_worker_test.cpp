/*
 * Follows compare requests from posting, through a mailbox, to a finished result. Posting takes a
 * window key, a snapshot and a shared counter and returns a number; a request overtaken by a newer
 * post for its window yields nothing, and the returned number tells whether a result is still
 * current. The second test runs the same path on a worker thread that answers over a channel.
 */
#include "quillmark/panels/compare_worker.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quillmark {
namespace {

CompareSnapshot snapshot_of(std::string_view left, std::string_view right) {
    CompareSnapshot snapshot;
    snapshot.left_name = "l";
    snapshot.right_name = "r";
    snapshot.left_text = Rope(left);
    snapshot.right_text = Rope(right);
    // The two revisions differ, so a result with its sides swapped fails the checks for 4 and 9.
    snapshot.left_revision = 4;
    snapshot.right_revision = 9;
    return snapshot;
}

TEST(CompareWorker, DropsRequestsLeftBehindAndAnswersTheNewest) {
    auto counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto [mailbox, taker] = make_request_mailbox<CompareWindowKey, CompareRequest>();
    const std::uint64_t first = post_compare_request(mailbox, 1, snapshot_of("a\n", "b\n"), counter);
    auto due = taker.take_due(Instant{});
    ASSERT_EQ(due.taken.size(), 1u);
    // Moved out because `due` is assigned again below, while this request must outlive the newer
    // post.
    const CompareRequest older = std::move(due.taken[0].request);
    const std::uint64_t second = post_compare_request(mailbox, 1, snapshot_of("a\n", "a\n"), counter);
    EXPECT_GT(second, first);
    EXPECT_FALSE(process_compare_request(older).has_value()) << "its window asked again";

    due = taker.take_due(Instant{});
    ASSERT_EQ(due.taken.size(), 1u);
    const auto result = process_compare_request(due.taken[0].request);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(compare_result_is_current(*result, second));
    EXPECT_FALSE(compare_result_is_current(*result, second + 1));
    // Equal texts give no differences, which shows that the second snapshot was compared: the
    // first pair, a against b, differs.
    EXPECT_TRUE(result->model.differences.empty());
    EXPECT_EQ(result->model.left_revision, 4u);
    EXPECT_EQ(result->model.right_revision, 9u);
}

TEST(CompareWorker, ServesEachWindowUntilTheMailboxCloses) {
    // Each window counts its own requests.
    auto counter_8 = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto counter_2 = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto ends = make_request_mailbox<CompareWindowKey, CompareRequest>();
    auto [sender, receiver] = make_channel<CompareResult>(unbounded);
    // Two windows posted before the worker starts; one wake finds both, in window order.
    (void)post_compare_request(ends.mailbox, 8, snapshot_of("x\n", "y\n"), counter_8);
    (void)post_compare_request(ends.mailbox, 2, snapshot_of("x\n", "x\ny\n"), counter_2);
    std::jthread worker([&clock = system_clock(), taker = std::move(ends.taker),
                         sender = std::move(sender)](std::stop_token stop) mutable {
        run_compare_worker(taker, std::move(sender), clock, stop);
    });
    auto first = receiver.recv_for(std::chrono::seconds(60));
    auto second = receiver.recv_for(std::chrono::seconds(60));
    // If this returns early, the mailbox is still open; the jthread is destroyed before `ends` and
    // requests a stop before joining.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->window, 2u);
    EXPECT_EQ(first->model.differences.at(0).kind, DifferenceKind::Inserted);
    EXPECT_EQ(second->window, 8u);
    EXPECT_EQ(second->model.differences.at(0).kind, DifferenceKind::Modified);
    { auto gone = std::move(ends.mailbox); }
    // No stop is requested here, so the join returns only if closing the mailbox ends the worker.
    worker.join();
    EXPECT_EQ(receiver.try_recv().error(), RecvError::closed);
}

}  // namespace
}  // namespace quillmark
