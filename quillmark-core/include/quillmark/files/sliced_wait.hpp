// Waiting for a job that runs on a short-lived thread of its own, in slices under an overall limit,
// so that a path that never answers cannot hold a worker: the wait can be abandoned (the thread goes
// on by itself) and an abandoned job is tracked by the receiving end of its one-slot channel until
// its late result arrives or its thread ends. Used by the file I/O worker and the recent-file probe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark {

// Why a sliced wait ended without the job's result.
enum class SlicedWaitEnd {
    stopped,    // the caller's stop check said so; the job was abandoned
    timed_out,  // the limit passed; the job was abandoned
    vanished,   // the job's thread ended without sending a result
};

// The result channels of jobs whose waits were abandoned while their threads still run.
template <class R>
class AbandonedJobs {
public:
    // Drops every entry whose late result has arrived (the result is thrown away) or whose thread ended.
    void prune() {
        std::erase_if(jobs_, [](Receiver<R>& job) {
            auto got = job.try_recv();
            return got.has_value() || got.error() == RecvError::closed;
        });
    }
    void add(Receiver<R> job) { jobs_.push_back(std::move(job)); }
    [[nodiscard]] std::size_t size() const { return jobs_.size(); }

private:
    std::vector<Receiver<R>> jobs_;
};

template <class R>
using JobOutcome = std::variant<R, SlicedWaitEnd>;

// Starts `job` on a thread named `thread_name` and waits for its one result: slices of at most
// `slice`, the whole wait at most `limit` from the start, `should_stop` checked before every
// slice. An abandoned job joins `abandoned`. A thread the system refuses gives the error text.
template <class R>
[[nodiscard]] std::expected<JobOutcome<R>, std::string> run_job_in_slices(std::string thread_name,
                                                                          std::function<R()> job, const Clock& clock,
                                                                          Duration limit, Duration slice,
                                                                          const std::function<bool()>& should_stop,
                                                                          AbandonedJobs<R>& abandoned) {
    auto [sender, receiver] = make_channel<R>(1);
    // The start is noted before the thread runs, so a test clock moved once the job is seen
    // running always counts against this wait.
    const Instant start = clock.now();
    auto thread =
        spawn_named_thread(std::move(thread_name), [job = std::move(job), sender = std::move(sender)]() mutable {
            // A full or closed channel loses the result: nobody waits for it.
            (void)sender.try_send(job());
        });
    if (!thread) return std::unexpected(thread.error());
    thread->detach();  // reader threads are never joined
    for (;;) {
        if (should_stop()) {
            abandoned.add(std::move(receiver));
            return SlicedWaitEnd::stopped;
        }
        const Instant now = clock.now();
        const Duration elapsed = now - start;
        if (elapsed >= limit) {
            abandoned.add(std::move(receiver));
            return SlicedWaitEnd::timed_out;
        }
        const Duration wait = std::min(limit - elapsed, slice);
        auto got = receiver.recv_until(clock, now + wait);
        if (got) return JobOutcome<R>(std::move(*got));
        if (got.error() == RecvError::closed) return SlicedWaitEnd::vanished;
    }
}

}  // namespace quillmark
