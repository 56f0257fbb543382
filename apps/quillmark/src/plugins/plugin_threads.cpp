/*
 * Counts the bodies still running in a mutex-guarded block that each thread co-owns, so one wait
 * covers them all. `request_stop` should come before `wait_until`, or bodies that end only when
 * asked use up the whole deadline.
 */
#include "plugins/plugin_threads.hpp"

#include <utility>

namespace quillmark::app {

PluginThreads::PluginThreads() : ends_(std::make_shared<Ends>()) {}

std::expected<void, std::string> PluginThreads::start(const PluginThreadStart& start, std::string name,
                                                      std::function<void(std::stop_token)> body) {
    join_ended();
    {
        const std::scoped_lock lock(ends_->mutex);
        // Counted before the start, as a quick body may end before `start` returns and would take
        // the unsigned count below zero.
        ++ends_->running;
    }
    // The captured `ends` keeps the block alive for a thread that outlives this object after
    // `hand_over`.
    auto thread = start(std::move(name), [ends = ends_, body = std::move(body)](std::stop_token stop) {
        body(std::move(stop));
        const std::scoped_lock lock(ends->mutex);
        --ends->running;
        ends->changed.notify_all();
    });
    if (!thread) {
        const std::scoped_lock lock(ends_->mutex);
        // The body will never run, so its count is taken back here.
        --ends_->running;
        return std::unexpected(std::move(thread.error()));
    }
    threads_.push_back(std::move(*thread));
    return {};
}

void PluginThreads::request_stop() {
    for (TrackedThread& thread : threads_) thread.thread.request_stop();
}

void PluginThreads::wait_until(const Clock& clock, Instant deadline) {
    bool all_ended = false;
    {
        // Watched before the lock is taken, as the clock locks the mutex when it is moved.
        const ClockWatch watch = clock.watch(ends_->mutex, ends_->changed);
        std::unique_lock lock(ends_->mutex);
        while (ends_->running > 0 && clock.now() < deadline) clock.wait_until(lock, ends_->changed, deadline);
        all_ended = ends_->running == 0;
    }
    if (!all_ended) {
        // At the deadline only ended threads are joined; the others stay in `threads_` for
        // `hand_over`.
        join_ended();
        return;
    }
    // Every body has returned, so each join is immediate.
    for (TrackedThread& thread : threads_) thread.thread.join();
    threads_.clear();
}

void PluginThreads::hand_over(LingeringThreads& lingering) {
    for (TrackedThread& thread : threads_) lingering.add(std::move(thread));
    threads_.clear();
}

std::size_t PluginThreads::running() const {
    const std::scoped_lock lock(ends_->mutex);
    return ends_->running;
}

void PluginThreads::join_ended() {
    std::erase_if(threads_, [](TrackedThread& thread) {
        // Joining only flagged threads keeps this from blocking on a running body.
        if (!thread.ended->load(std::memory_order_acquire)) return false;
        // Its body has returned: the join is immediate.
        thread.thread.join();
        return true;
    });
}

}  // namespace quillmark::app
