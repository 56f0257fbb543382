/*
 * Keeps threads that have been asked to stop but that nobody wants to wait for yet. Calls to
 * join_ended collect those that have finished, and the destructor waits for the rest. The mutex
 * guards the list, and joins take place outside it so that a slow thread does not block other
 * callers.
 */
#include "quillmark/concurrency/lingering_threads.hpp"

#include <iterator>
#include <utility>

namespace quillmark {

// Blocks until the last body returns, so bodies must heed their stop token.
LingeringThreads::~LingeringThreads() {
    std::vector<TrackedThread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (TrackedThread& tracked : threads) {
        if (tracked.thread.joinable()) tracked.thread.join();
    }
}

void LingeringThreads::add(TrackedThread thread) {
    thread.thread.request_stop();
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
}

// Going through a local list means the two mutexes are not held together, so two groups taking
// from each other cannot deadlock.
void LingeringThreads::take_all(LingeringThreads& other) {
    if (&other == this) return;
    std::vector<TrackedThread> moved;
    {
        std::lock_guard lock(other.mutex_);
        moved.swap(other.threads_);
    }
    std::lock_guard lock(mutex_);
    threads_.insert(threads_.end(), std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
}

bool LingeringThreads::join_ended() {
    std::vector<TrackedThread> ended;
    bool none_left = false;
    {
        std::lock_guard lock(mutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            // Pairs with the release store in spawn_tracked_thread.
            if (it->ended->load(std::memory_order_acquire)) {
                ended.push_back(std::move(*it));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
        none_left = threads_.empty();
    }
    // Outside the lock: an ended body has returned, so each join is immediate.
    for (TrackedThread& tracked : ended) {
        if (tracked.thread.joinable()) tracked.thread.join();
    }
    return none_left;
}

std::size_t LingeringThreads::size() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace quillmark
