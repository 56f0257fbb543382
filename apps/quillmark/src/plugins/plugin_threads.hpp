// The threads that run plugin modules for the window (a command's runs, a batch of event
// deliveries), each kept until it has ended. A thread's stop token cancels its runs between fuel
// slices: the exit asks every thread to stop and waits for them until a deadline, and the
// window's close hands those still running to the program's lingering threads, which join them
// once they end. Window thread only; the threads themselves only report their end.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/concurrency/named_thread.hpp"

namespace quillmark::app {

// How a thread is started; tests put one here that the system refuses, or one that watches it.
using PluginThreadStart =
    std::function<std::expected<TrackedThread, std::string>(std::string, std::function<void(std::stop_token)>)>;

class PluginThreads {
public:
    PluginThreads();

    // Starts `body` on a thread of its own through `start` and keeps it; the system's refusal
    // otherwise. Threads that have ended are joined first.
    [[nodiscard]] std::expected<void, std::string> start(const PluginThreadStart& start, std::string name,
                                                         std::function<void(std::stop_token)> body);
    void request_stop();
    // Waits until every thread has ended or `clock` reaches `deadline`, and joins those that ended.
    void wait_until(const Clock& clock, Instant deadline);
    // Hands every thread over; `lingering` asks each to stop and joins it once it has ended.
    void hand_over(LingeringThreads& lingering);
    [[nodiscard]] std::size_t running() const;

private:
    struct Ends {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t running = 0;
    };
    void join_ended();

    std::shared_ptr<Ends> ends_;
    std::vector<TrackedThread> threads_;
};

}  // namespace quillmark::app
