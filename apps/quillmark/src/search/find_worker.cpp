/*
 * Runs search jobs on a thread of their own and brings their results back to the window thread. A
 * posted job waits in the mailbox until the worker takes and runs it; the step it returns goes
 * through a channel to the result stream, which calls it. The mailbox and the stream are members,
 * while the taker and the sender live in the worker's callable.
 */
#include "search/find_worker.hpp"

#include <string>
#include <utility>

#include "window_core/worker_start.hpp"

namespace quillmark::app {

FindWorker::FindWorker(ThreadGroup& threads, const Clock* clock) {
    auto [mailbox, taker] = make_request_mailbox<FindJobSlot, FindWork>();
    mailbox_.emplace(std::move(mailbox));
    auto [sender, receiver] = make_channel<std::function<void()>>(0);
    struct WorkerEnds {
        MailboxTaker<FindJobSlot, FindWork> taker;
        Sender<std::function<void()>> results;
    };
    auto ends = std::make_shared<WorkerEnds>(WorkerEnds{std::move(taker), std::move(sender)});
    start_worker_or_exit(threads, std::string(find_worker_thread_name), "search worker",
                         [ends, clock](std::stop_token stop) mutable {
                             const std::stop_callback close_on_stop(stop, ends->taker.closer());
                             serve_mailbox(ends->taker, *clock, [&](FindJobSlot, FindWork work) {
                                 // A job taken after the stop request is dropped without being
                                 // run.
                                 if (stop.stop_requested()) return;
                                 std::function<void()> apply = work();
                                 // The job's rope snapshot goes here, not on the window thread.
                                 work = nullptr;
                                 (void)ends->results.send(std::move(apply));
                             });
                             // Releases the taker and the sender as soon as serving ends, without
                             // waiting for the callable itself to be destroyed.
                             ends.reset();
                         });
    results_ = std::make_unique<ResultStream<std::function<void()>>>(threads, std::string(find_results_thread_name),
                                                                     "search result stream", std::move(receiver),
                                                                     [this](std::function<void()> apply) {
                                                                         ++applied;
                                                                         // A job may return an empty function when it has
                                                                         // nothing to apply; it still counts as applied.
                                                                         if (apply) apply();
                                                                     });
}

FindWorker::~FindWorker() = default;

void FindWorker::post(FindJobSlot slot, FindWork work, Instant due) { mailbox_->post(slot, std::move(work), due); }

}  // namespace quillmark::app
