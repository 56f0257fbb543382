// Multi-producer, single-consumer channels between threads. A channel is bounded (senders block while
// `capacity` messages wait) or unbounded (capacity 0). It closes for the receiver once the last Sender
// is gone and the queue is drained, and for senders as soon as the Receiver is gone (waiting messages
// are then dropped). Messages of one sender arrive in the order sent. Senders are copied freely, one
// per producer; the Receiver is moved to the one consuming thread, and a closer taken from it lets
// another thread close the channel as if the Receiver were gone, waking a receive that blocks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "quillmark/concurrency/clock.hpp"

namespace quillmark {

inline constexpr std::size_t unbounded = 0;

enum class TrySend { ok, full, closed };
// `empty`: nothing arrived (now, or before the deadline); `closed`: nothing ever will.
enum class RecvError { empty, closed };

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::size_t capacity_) : capacity(capacity_) {}

    bool full() const { return capacity != unbounded && queue.size() >= capacity; }

    std::mutex mutex;
    std::condition_variable not_empty;
    std::condition_variable not_full;
    std::deque<T> queue;
    const std::size_t capacity;
    std::size_t senders = 1;
    bool receiver_alive = true;
};

// `timeout` from now on `clock`, saturating so that a huge timeout means "no deadline".
template <class Rep, class Period>
Instant deadline_after(const Clock& clock, std::chrono::duration<Rep, Period> timeout) {
    const Instant now = clock.now();
    if (timeout <= timeout.zero()) return now;
    using Seconds = std::chrono::duration<double>;
    if (Seconds(timeout) >= Seconds(Instant::max() - now)) return Instant::max();
    return now + std::chrono::ceil<Instant::duration>(timeout);
}

// Marks the receiver gone: waiting messages are dropped (outside the lock, as their destructors
// may do anything), blocked senders and a blocked receive wake.
template <class T>
void close_from_receiver(ChannelState<T>& state) {
    std::deque<T> dropped;
    {
        std::lock_guard lock(state.mutex);
        state.receiver_alive = false;
        dropped.swap(state.queue);
    }
    state.not_full.notify_all();
    state.not_empty.notify_all();
}

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    // A sender of no channel: every send reports it closed.
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) {
        if (state_) {
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            std::swap(state_, copy.state_);
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Sender() { release(); }

    // Blocks while the channel is full; false (and the value dropped) when the receiver is gone.
    bool send(T value) {
        if (!state_) return false;
        {
            std::unique_lock lock(state_->mutex);
            state_->not_full.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->not_empty.notify_one();
        return true;
    }

    // Never blocks.
    TrySend try_send(T value) {
        if (!state_) return TrySend::closed;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return TrySend::closed;
            if (state_->full()) return TrySend::full;
            state_->queue.push_back(std::move(value));
        }
        state_->not_empty.notify_one();
        return TrySend::ok;
    }

    // Blocks while full, at most until the timeout (on the system clock); `full` when it ran out.
    template <class Rep, class Period>
    TrySend send_for(T value, std::chrono::duration<Rep, Period> timeout) {
        const Clock& clock = system_clock();
        return send_until(std::move(value), clock, detail::deadline_after(clock, timeout));
    }

    // Blocks while full until `clock` reaches `deadline`; `full` when it did.
    TrySend send_until(T value, const Clock& clock, Instant deadline) {
        if (!state_) return TrySend::closed;
        const ClockWatch watch = clock.watch(state_->mutex, state_->not_full);
        {
            std::unique_lock lock(state_->mutex);
            for (;;) {
                if (!state_->receiver_alive) return TrySend::closed;
                if (!state_->full()) break;
                if (clock.now() >= deadline) return TrySend::full;
                clock.wait_until(lock, state_->not_full, deadline);
            }
            state_->queue.push_back(std::move(value));
        }
        state_->not_empty.notify_one();
        return TrySend::ok;
    }

    // True when the receiver is gone (or this sender belongs to no channel).
    [[nodiscard]] bool is_closed() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void release() {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard lock(state_->mutex);
            last = --state_->senders == 0;
        }
        if (last) state_->not_empty.notify_all();
        state_.reset();
    }

    // Shared by the ends of one channel; all of it is guarded by its mutex.
    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    // A receiver of no channel: it is closed.
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Receiver() { release(); }

    // Blocks until a message arrives; nullopt once every sender is gone and the queue is drained.
    std::optional<T> recv() {
        if (!state_) return std::nullopt;
        std::unique_lock lock(state_->mutex);
        state_->not_empty.wait(
            lock, [&] { return !state_->queue.empty() || state_->senders == 0 || !state_->receiver_alive; });
        if (!state_->receiver_alive || state_->queue.empty()) return std::nullopt;
        return pop(lock);
    }

    // Never blocks.
    std::expected<T, RecvError> try_recv() {
        if (!state_) return std::unexpected(RecvError::closed);
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(RecvError::closed);
        if (!state_->queue.empty()) return pop(lock);
        return std::unexpected(state_->senders == 0 ? RecvError::closed : RecvError::empty);
    }

    // Blocks at most until the timeout (on the system clock); `empty` when it ran out.
    template <class Rep, class Period>
    std::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
        const Clock& clock = system_clock();
        return recv_until(clock, detail::deadline_after(clock, timeout));
    }

    // Blocks until a message arrives or `clock` reaches `deadline`; `empty` when it did.
    std::expected<T, RecvError> recv_until(const Clock& clock, Instant deadline) {
        if (!state_) return std::unexpected(RecvError::closed);
        const ClockWatch watch = clock.watch(state_->mutex, state_->not_empty);
        std::unique_lock lock(state_->mutex);
        for (;;) {
            if (!state_->receiver_alive) return std::unexpected(RecvError::closed);
            if (!state_->queue.empty()) return pop(lock);
            if (state_->senders == 0) return std::unexpected(RecvError::closed);
            if (clock.now() >= deadline) return std::unexpected(RecvError::empty);
            clock.wait_until(lock, state_->not_empty, deadline);
        }
    }

    // Closes the channel from the receiving side, from any thread, while this Receiver waits
    // elsewhere: a blocked or later receive ends with nothing, senders see the channel closed and
    // waiting messages are dropped. This is how an owner tells a consuming thread to stop.
    [[nodiscard]] std::function<void()> closer() const {
        return [state = state_] {
            if (state) detail::close_from_receiver(*state);
        };
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    T pop(std::unique_lock<std::mutex>& lock) {
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        const bool bounded = state_->capacity != unbounded;
        lock.unlock();
        // One slot freed, one sender woken; a woken sender re-checks for room before it gives up.
        if (bounded) state_->not_full.notify_one();
        return value;
    }

    void release() {
        if (!state_) return;
        detail::close_from_receiver(*state_);
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

// A new channel; capacity 0 makes it unbounded.
template <class T>
[[nodiscard]] std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quillmark
