/*
 * Provides the real clock and a clock that is moved by hand, behind the same calls. A waiter
 * registers its mutex and condition variable through watch and keeps the returned handle, whose
 * destruction removes the registration. Moving the manual clock notifies the registered waiters,
 * which then look at the time again. Moves and registrations share watchers_mutex_, while reading
 * the time takes no lock.
 */
#include "quillmark/concurrency/clock.hpp"

#include <algorithm>
#include <utility>

namespace quillmark {

// The source is left without a clock, so just one handle unregisters the id.
ClockWatch::ClockWatch(ClockWatch&& other) noexcept
    : clock_(std::exchange(other.clock_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ClockWatch& ClockWatch::operator=(ClockWatch&& other) noexcept {
    if (this != &other) {
        // The registration held so far must end first, as its id is about to be overwritten.
        if (clock_ != nullptr) clock_->unwatch(id_);
        clock_ = std::exchange(other.clock_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

ClockWatch::~ClockWatch() {
    if (clock_ != nullptr) clock_->unwatch(id_);
}

Instant SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wall_now() const { return std::chrono::system_clock::now(); }

// Waits on the real clock time out by themselves, so there is nobody to register.
ClockWatch SystemClock::watch(std::mutex&, std::condition_variable&) const { return {}; }

void SystemClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const {
    cv.wait_until(lock, deadline);
}

void SystemClock::unwatch(std::uint64_t) const {}

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

// Starting one hour in leaves room for instants before the start without going below zero.
ManualClock::ManualClock(WallTime wall_start)
    : monotonic_(std::chrono::duration_cast<Instant::duration>(std::chrono::hours{1}).count()),
      wall_(wall_start.time_since_epoch().count()) {}

Instant ManualClock::now() const { return Instant{Instant::duration{monotonic_.load()}}; }

WallTime ManualClock::wall_now() const { return WallTime{WallTime::duration{wall_.load()}}; }

// The caller must not hold the given mutex here or when the handle is destroyed. A clock move
// locks watchers_mutex_ first and the waiter's mutex second, so the opposite order could deadlock.
ClockWatch ManualClock::watch(std::mutex& mutex, std::condition_variable& cv) const {
    std::lock_guard guard(watchers_mutex_);
    const std::uint64_t id = next_watch_id_++;
    watchers_.push_back({id, &mutex, &cv});
    return ClockWatch{this, id};
}

void ManualClock::unwatch(std::uint64_t id) const {
    std::lock_guard guard(watchers_mutex_);
    std::erase_if(watchers_, [id](const Watcher& watcher) { return watcher.id == id; });
}

// Can return before the deadline, on any notification or spurious wakeup, so callers must check
// their condition and the time in a loop.
void ManualClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const {
    // The waiter holds its mutex from its last check until it blocks, and moving the clock takes
    // that mutex before notifying, so a move past the deadline is never missed.
    if (now() < deadline) cv.wait(lock);
}

// Moves both clocks by the same step; zero and negative steps do nothing.
void ManualClock::advance(Duration step) {
    if (step <= Duration::zero()) return;
    std::lock_guard guard(watchers_mutex_);
    monotonic_.fetch_add(std::chrono::duration_cast<Instant::duration>(step).count());
    wall_.fetch_add(std::chrono::duration_cast<WallTime::duration>(step).count());
    wake_watchers();
}

// The monotonic time cannot go back: an earlier or equal instant is ignored.
void ManualClock::set(Instant instant) {
    std::lock_guard guard(watchers_mutex_);
    const Instant current = now();
    if (instant <= current) return;
    monotonic_.store(instant.time_since_epoch().count());
    wall_.fetch_add(std::chrono::duration_cast<WallTime::duration>(instant - current).count());
    wake_watchers();
}

// Wall time may jump either way, and the monotonic time stays put.
void ManualClock::set_wall(WallTime wall) {
    std::lock_guard guard(watchers_mutex_);
    wall_.store(wall.time_since_epoch().count());
    wake_watchers();
}

// Needs watchers_mutex_ held and no waiter's mutex held by the calling thread.
void ManualClock::wake_watchers() {
    for (const Watcher& watcher : watchers_) {
        { std::lock_guard waiter_guard(*watcher.mutex); }
        watcher.cv->notify_all();
    }
}

}  // namespace quillmark
