// The time source of every debounce, deadline and due instant. Code takes a `const Clock&` instead of
// reading std::chrono directly, so tests drive time with a ManualClock and never sleep. Monotonic readings
// (`Instant`) order events and never go back; wall readings (`WallTime`) are only shown or stored.
// Every clock is safe to read from any thread; a ManualClock is moved by the test thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quillmark {

using Instant = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

class Clock;

// Keeps a blocked waiter reachable by its clock while it exists. A clock whose time moves by
// itself needs nothing; a manual clock wakes every watched condition when it is moved. Take it
// before locking the watched mutex and let it go after unlocking: the clock locks that mutex
// while it is moved.
class ClockWatch {
public:
    ClockWatch() = default;
    ClockWatch(const Clock* clock, std::uint64_t id) : clock_(clock), id_(id) {}
    ClockWatch(ClockWatch&& other) noexcept;
    ClockWatch& operator=(ClockWatch&& other) noexcept;
    ClockWatch(const ClockWatch&) = delete;
    ClockWatch& operator=(const ClockWatch&) = delete;
    ~ClockWatch();

private:
    const Clock* clock_ = nullptr;
    std::uint64_t id_ = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    [[nodiscard]] virtual Instant now() const = 0;
    [[nodiscard]] virtual WallTime wall_now() const = 0;

    // Registers `cv` (guarded by `mutex`) to be woken when this clock's time moves other than by itself.
    [[nodiscard]] virtual ClockWatch watch(std::mutex& mutex, std::condition_variable& cv) const = 0;

    // Blocks on `cv` until it is notified or this clock reaches `deadline`. It may return early, so
    // callers re-check their condition and `now()` in a loop; `cv` must be watched (see `watch`).
    virtual void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Instant deadline) const = 0;

private:
    friend class ClockWatch;
    virtual void unwatch(std::uint64_t id) const = 0;
};

// The machine's steady and system clocks.
class SystemClock final : public Clock {
public:
    [[nodiscard]] Instant now() const override;
    [[nodiscard]] WallTime wall_now() const override;
    [[nodiscard]] ClockWatch watch(std::mutex& mutex, std::condition_variable& cv) const override;
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override;

private:
    void unwatch(std::uint64_t id) const override;
};

// The one system clock instance; it holds no state.
[[nodiscard]] const Clock& system_clock();

// A clock that moves only when told. Waiters on it block until it is moved past their deadline or
// their condition is notified; time never passes by itself, so timed waits in tests are exact.
class ManualClock final : public Clock {
public:
    // Starts at an arbitrary monotonic instant well clear of zero, and at the given wall time.
    explicit ManualClock(WallTime wall_start = WallTime{std::chrono::seconds{1'700'000'000}});

    [[nodiscard]] Instant now() const override;
    [[nodiscard]] WallTime wall_now() const override;
    [[nodiscard]] ClockWatch watch(std::mutex& mutex, std::condition_variable& cv) const override;
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override;

    // Moves both readings forward; a negative step is ignored, as monotonic time never goes back.
    void advance(Duration step);
    // Moves the monotonic reading to `instant` (never backwards) and the wall reading by the same step.
    void set(Instant instant);
    // Sets the wall reading alone: wall clocks may jump either way.
    void set_wall(WallTime wall);

private:
    struct Watcher {
        std::uint64_t id;
        std::mutex* mutex;
        std::condition_variable* cv;
    };

    void unwatch(std::uint64_t id) const override;
    void wake_watchers();

    std::atomic<Instant::rep> monotonic_;
    std::atomic<WallTime::rep> wall_;
    mutable std::mutex watchers_mutex_;  // held while moving time and while (un)registering
    mutable std::vector<Watcher> watchers_;
    mutable std::uint64_t next_watch_id_ = 1;
};

}  // namespace quillmark
