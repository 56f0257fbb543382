// Waiting for a job that runs on a short-lived thread of its own, in slices under an overall limit,
// so that a path that never answers cannot hold a worker. The job thread is owned and joinable: a
// job that answers is joined at once; an abandoned one (stopped, or past the limit) is asked to stop
// through its stop token and kept in the caller's `LingeringThreads` until it has ended. The caller's
// own stop token wakes the wait at once. Used by the file I/O worker and the recent-file probe.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/files/take_once.hpp"

namespace quillmark {

// Why a sliced wait ended without the job's result.
enum class SlicedWaitEnd {
    stopped,    // the caller was told to stop, or its stop check said so; the job was abandoned
    timed_out,  // the limit passed; the job was abandoned
    vanished,   // the job's thread ended without sending a result
};

template <class R>
using JobOutcome = std::variant<R, SlicedWaitEnd>;

// What a job tells its waiter as it moves on (a block read, a phase done): a count that only
// grows. Shared, since an abandoned job may go on after its waiter has gone.
class JobProgress {
public:
    void advance() { ticks_.fetch_add(1, std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t ticks() const { return ticks_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> ticks_{0};
};

// Starts `job` on a thread named `thread_name` and waits for its one result: slices of at most
// `slice`, `stop` and `should_stop` checked before every slice (a stop request also wakes the
// slice), the whole wait at most `limit`, counted from the start or, with `progress`, from the
// last time the job advanced it: a slow job that keeps moving is waited for, one that makes no
// progress is not. An abandoned job joins `abandoned`. A thread the system refuses gives the
// error text.
template <class R>
[[nodiscard]] std::expected<JobOutcome<R>, std::string> run_job_in_slices(
    std::string thread_name, std::function<R(std::stop_token)> job, const Clock& clock, Duration limit, Duration slice,
    const std::stop_token& stop, const std::function<bool()>& should_stop, LingeringThreads& abandoned,
    const std::shared_ptr<const JobProgress>& progress = nullptr) {
    auto [sender, receiver] = make_channel<R>(1);
    // The start is noted before the thread runs, so a test clock moved once the job is seen
    // running always counts against this wait.
    Instant start = clock.now();
    std::uint64_t ticks_seen = progress ? progress->ticks() : 0;
    auto thread = spawn_tracked_thread(
        std::move(thread_name), [job = std::move(job), sender = std::move(sender)](std::stop_token token) mutable {
            // Released here, so the channel closes as the body returns.
            Sender<R> result = std::move(sender);
            // A full or closed channel loses the result: nobody waits for it.
            (void)result.try_send(job(std::move(token)));
        });
    if (!thread) return std::unexpected(thread.error());
    const auto abandon = [&](SlicedWaitEnd end) {
        abandoned.add(std::move(*thread));
        return JobOutcome<R>(end);
    };
    const std::stop_callback wake_on_stop(stop, receiver.closer());
    for (;;) {
        if (stop.stop_requested() || should_stop()) return abandon(SlicedWaitEnd::stopped);
        const Instant now = clock.now();
        if (progress && progress->ticks() != ticks_seen) {
            ticks_seen = progress->ticks();
            start = now;
        }
        const Duration elapsed = now - start;
        if (elapsed >= limit) return abandon(SlicedWaitEnd::timed_out);
        const Duration wait = std::min(limit - elapsed, slice);
        auto got = receiver.recv_until(clock, now + wait);
        if (got) {
            // The job has sent its one result and is returning: the join is immediate.
            thread->thread.join();
            return JobOutcome<R>(std::move(*got));
        }
        if (got.error() == RecvError::closed) {
            if (stop.stop_requested()) return abandon(SlicedWaitEnd::stopped);
            thread->thread.join();
            return JobOutcome<R>(SlicedWaitEnd::vanished);
        }
    }
}

// A coordinator that serves requests one at a time and sends one reply per request in a take-once
// cell: the sending end of its bounded request channel, the receiving end of its bounded reply
// channel, and its body, to be run on a named thread with a stop token.
template <class Request, class Reply>
struct SlicedCoordinator {
    Sender<Request> requests;
    Receiver<std::shared_ptr<TakeOnce<Reply>>> replies;
    std::function<void(std::stop_token)> body;
};

// `answer` gives the reply to one request, running its job with `run_job_in_slices` and the
// coordinator's list of abandoned jobs, pruned of ended ones before each request. The body ends
// when every request sender is gone, when nobody takes replies, or at once when told to stop; jobs
// still running then go to `lingering`.
template <class Request, class Reply>
[[nodiscard]] SlicedCoordinator<Request, Reply> make_sliced_coordinator(
    std::size_t capacity, std::shared_ptr<LingeringThreads> lingering,
    std::function<Reply(Request, const std::stop_token&, LingeringThreads&)> answer) {
    auto [request_sender, request_receiver] = make_channel<Request>(capacity);
    auto [reply_sender, reply_receiver] = make_channel<std::shared_ptr<TakeOnce<Reply>>>(capacity);
    // The body owns its channel ends through a shared holder so that it can be copied into a
    // std::function and still move them into the loop once.
    struct Ends {
        Receiver<Request> requests;
        Sender<std::shared_ptr<TakeOnce<Reply>>> replies;
    };
    auto ends = std::make_shared<Ends>(Ends{std::move(request_receiver), std::move(reply_sender)});
    std::function<void(std::stop_token)> body = [ends, lingering = std::move(lingering),
                                                 answer = std::move(answer)](std::stop_token stop) {
        Receiver<Request> requests = std::move(ends->requests);
        Sender<std::shared_ptr<TakeOnce<Reply>>> replies = std::move(ends->replies);
        const std::stop_callback wake_on_stop(stop, requests.closer());
        LingeringThreads abandoned;
        while (std::optional<Request> request = requests.recv()) {
            (void)abandoned.join_ended();
            Reply reply = answer(std::move(*request), stop, abandoned);
            // Told to stop, nobody waits for a reply any more.
            if (stop.stop_requested()) break;
            if (!replies.send(make_take_once(std::move(reply)))) break;
        }
        (void)abandoned.join_ended();
        lingering->take_all(abandoned);
    };
    return {std::move(request_sender), std::move(reply_receiver), std::move(body)};
}

}  // namespace quillmark
