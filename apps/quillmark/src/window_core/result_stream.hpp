// A result stream brings the messages of one worker channel to the window thread: a named
// forwarder thread waits on the channel and queues each message; one queued wake-up per
// burst makes the window thread drain the queue and run the handler once per message, in
// arrival order (a burst that keeps the handlers busy for long lets the event loop turn
// between its parts). The forwarder ends when every sender is gone (the stream then stops after
// handling what was already queued) or when its thread group tells it to stop, which closes
// the channel. The group owns and joins the forwarder; the forwarder never touches the stream.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/thread_group.hpp"
#include "quillmark/reactive/graph.hpp"
#include "window_core/worker_start.hpp"

namespace quillmark::app {

template <class T>
class ResultStream {
public:
    using Handler = std::function<void(T)>;

    // Call on the window thread; the handler always runs there. The forwarder runs in `threads`
    // as `thread_name`; `what` names it if the system refuses to start it.
    ResultStream(ThreadGroup& threads, std::string thread_name, std::string_view what, Receiver<T> receiver,
                 Handler handler)
        : waker_(std::make_unique<QObject>()), state_(std::make_shared<State>()) {
        state_->waker = waker_.get();
        state_->handler = std::move(handler);
        // The forwarder may outlive the stream until its group stops it, so it owns only the
        // shared state, never the stream. The receiver is shared only to fit a copyable body.
        auto shared_receiver = std::make_shared<Receiver<T>>(std::move(receiver));
        start_worker_or_exit(threads, std::move(thread_name), what,
                             [state = state_, receiver = std::move(shared_receiver)](std::stop_token stop) {
                                 const std::stop_callback close_on_stop(stop, receiver->closer());
                                 while (std::optional<T> message = receiver->recv()) {
                                     std::lock_guard lock(state->mutex);
                                     state->queue.push_back(std::move(*message));
                                     wake(state);
                                 }
                                 std::lock_guard lock(state->mutex);
                                 state->closed = true;
                                 wake(state);
                             });
    }

    ~ResultStream() {
        std::lock_guard lock(state_->mutex);
        state_->waker = nullptr;
    }

    ResultStream(const ResultStream&) = delete;
    ResultStream& operator=(const ResultStream&) = delete;

    // How many wake-ups reached the window thread; a burst costs one.
    [[nodiscard]] std::size_t wakeups() const {
        std::lock_guard lock(state_->mutex);
        return state_->wakeups;
    }

    // Consecutive messages for which `together` holds are handled in runs, the views brought
    // up to date once a run: for messages whose handlers only add to the window and never ask.
    void handle_in_runs(std::function<bool(const T&)> together) { state_->together = std::move(together); }

    // Messages queued and not yet handled.
    [[nodiscard]] std::size_t queued() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

    // True once the forwarder has ended (every sender gone, or stopped) and every queued message
    // was handled.
    [[nodiscard]] bool closed() const {
        std::lock_guard lock(state_->mutex);
        return state_->closed && state_->queue.empty() && !state_->draining;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::deque<T> queue;
        QObject* waker = nullptr;  // null once the stream is gone
        Handler handler;           // touched on the window thread only
        // Messages handled in runs, each run in one reactive batch; window thread only.
        std::function<bool(const T&)> together;
        std::size_t wakeups = 0;
        // How long the views took to follow the last run; window thread only.
        std::chrono::steady_clock::duration views_cost{};
        bool wake_pending = false;
        bool draining = false;
        bool closed = false;
    };

    // Called with the mutex held, from the forwarder.
    static void wake(const std::shared_ptr<State>& state) {
        if (state->wake_pending || state->waker == nullptr) return;
        state->wake_pending = true;
        ++state->wakeups;
        // Qt drops this call if the waker is deleted before the window thread gets to it.
        QMetaObject::invokeMethod(
            state->waker, [state] { drain(state); }, Qt::QueuedConnection);
    }

    enum class End : std::uint8_t { none, empty, yielded, apart };
    struct Next {
        std::optional<T> message;
        End end = End::none;
    };
    using Clock = std::chrono::steady_clock;

    // The next message to handle, or why there is none: the queue is empty, the drain's share of
    // time is used up (a new wake-up is queued), or it is not one of the run (`run` given).
    static Next take_next(const std::shared_ptr<State>& state, Clock::time_point yield_at,
                          const std::function<bool(const T&)>* run) {
        std::lock_guard lock(state->mutex);
        if (state->queue.empty()) {
            state->wake_pending = false;
            state->draining = false;
            return {std::nullopt, End::empty};
        }
        if (Clock::now() >= yield_at && state->waker != nullptr) {
            state->draining = false;
            ++state->wakeups;
            QMetaObject::invokeMethod(
                state->waker, [state] { drain(state); }, Qt::QueuedConnection);
            return {std::nullopt, End::yielded};
        }
        if (run != nullptr && !(*run)(state->queue.front())) return {std::nullopt, End::apart};
        Next next{std::move(state->queue.front()), End::none};
        state->queue.pop_front();
        state->draining = true;
        return next;
    }

    static void drain(const std::shared_ptr<State>& state) {
        // A worker that answers as fast as the handler runs (thousands of files read in a row)
        // would keep the window thread here for good: after its share of time the drain gives the
        // event loop a turn and goes on from a fresh wake-up, in the same order.
        // The views' update after a run grows with the window (thousands of tabs): the share grows
        // with it, so that handling the messages keeps at least half of each turn.
        const auto share = std::clamp<Clock::duration>(state->views_cost, drain_share, longest_share);
        const auto yield_at = Clock::now() + share;
        while (true) {
            Next next = take_next(state, yield_at, nullptr);
            if (!next.message) return;
            if (!state->together || !state->together(*next.message)) {
                state->handler(std::move(*next.message));
                continue;
            }
            // A run of messages that may share one update of the views.
            End end = End::none;
            Clock::time_point handled;
            batch([&] {
                state->handler(std::move(*next.message));
                while (true) {
                    Next after = take_next(state, yield_at, &state->together);
                    if (!after.message) {
                        end = after.end;
                        handled = Clock::now();
                        return;
                    }
                    state->handler(std::move(*after.message));
                }
            });
            state->views_cost = Clock::now() - handled;
            // A message that is not of the run is handled on its own, next.
            if (end != End::apart) return;
        }
    }

    // How long one drain runs handlers before it lets the event loop turn.
    static constexpr std::chrono::milliseconds drain_share{30};
    static constexpr std::chrono::milliseconds longest_share{250};

    std::unique_ptr<QObject> waker_;
    std::shared_ptr<State> state_;
};

}  // namespace quillmark::app
