// The hand-off of the newest untaken request per key to one worker thread. Posting stores the request
// with the instant it falls due (replacing an untaken one under the same key) and wakes the worker with a
// non-blocking send on a wake channel of capacity 1, so the poster never waits. The worker takes what is
// due in ascending key order and learns how long until the next entry falls due. `SingleSlot` as the key
// gives the one-slot form. The posting side is copied freely; the taking side belongs to the worker, and
// the worker's wait ends (closed) once every posting side is gone.
#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"

namespace quillmark {

// The only key of a one-slot mailbox.
struct SingleSlot {
    friend auto operator<=>(const SingleSlot&, const SingleSlot&) = default;
};

// The empty message of a wake channel.
struct Wake {};

enum class MailboxWake { woken, timed_out, closed };

template <class Key, class Request>
struct TakenRequest {
    Key key;
    Request request;
    Instant due;
};

template <class Key, class Request>
struct DueRequests {
    std::vector<TakenRequest<Key, Request>> taken;  // ascending key order
    std::optional<Duration> next_due_in;            // none when nothing remains
};

namespace detail {

template <class Key, class Request>
struct MailboxStore {
    struct Entry {
        Request request;
        Instant due;
    };
    std::mutex mutex;
    std::map<Key, Entry> pending;  // ordered, so due entries come out in ascending key order
};

}  // namespace detail

template <class Key, class Request>
class MailboxTaker;
template <class Key, class Request>
struct MailboxEnds;
template <class Key, class Request>
MailboxEnds<Key, Request> make_request_mailbox();

// The posting side.
template <class Key, class Request>
class RequestMailbox {
public:
    // Stores `request` under `key`, due at `due`, replacing an untaken one with its due instant.
    void post(Key key, Request request, Instant due) {
        post(std::move(key), std::move(request), due, [](Request&, Request&&) {});
    }

    // As above; when an untaken request is replaced, `merge(newer, older)` runs first, under the lock,
    // so the newer request can carry over what it must (such as edits made since the older one).
    template <class Merge>
    void post(Key key, Request request, Instant due, Merge&& merge) {
        {
            std::lock_guard lock(store_->mutex);
            auto found = store_->pending.find(key);
            if (found != store_->pending.end()) {
                std::forward<Merge>(merge)(request, std::move(found->second.request));
                found->second = {std::move(request), due};
            } else {
                store_->pending.emplace(std::move(key),
                                        typename detail::MailboxStore<Key, Request>::Entry{std::move(request), due});
            }
        }
        // Full means a wake is already waiting; closed means the worker has ended and the request stays.
        (void)wake_.try_send(Wake{});
    }

    // The one-slot form: due at `due`, or at once without a due instant.
    void post(Request request, Instant due = Instant{}) requires std::is_same_v<Key, SingleSlot> {
        post(SingleSlot{}, std::move(request), due);
    }

private:
    template <class K, class R>
    friend MailboxEnds<K, R> make_request_mailbox();

    RequestMailbox(std::shared_ptr<detail::MailboxStore<Key, Request>> store, Sender<Wake> wake)
        : store_(std::move(store)), wake_(std::move(wake)) {}

    std::shared_ptr<detail::MailboxStore<Key, Request>> store_;
    Sender<Wake> wake_;
};

// The taking side, owned by the worker.
template <class Key, class Request>
class MailboxTaker {
public:
    // Removes and returns every entry due at or before `now`, in ascending key order, and the time from
    // `now` to the earliest instant still pending.
    DueRequests<Key, Request> take_due(Instant now) {
        DueRequests<Key, Request> result;
        std::lock_guard lock(store_->mutex);
        for (auto it = store_->pending.begin(); it != store_->pending.end();) {
            if (it->second.due <= now) {
                auto node = store_->pending.extract(it++);
                result.taken.push_back({std::move(node.key()), std::move(node.mapped().request), node.mapped().due});
                continue;
            }
            const Duration remaining = it->second.due - now;
            if (!result.next_due_in || remaining < *result.next_due_in) result.next_due_in = remaining;
            ++it;
        }
        return result;
    }

    // The one-slot form without due instants: empties the slot and returns what it held.
    std::optional<Request> take() requires std::is_same_v<Key, SingleSlot> {
        std::lock_guard lock(store_->mutex);
        auto node = store_->pending.extract(SingleSlot{});
        if (node.empty()) return std::nullopt;
        return std::move(node.mapped().request);
    }

    // Blocks until woken; `closed` when every posting side is gone.
    MailboxWake wait() { return wake_.recv() ? MailboxWake::woken : MailboxWake::closed; }

    // Blocks until woken or until `clock` reaches `deadline`.
    MailboxWake wait_until(const Clock& clock, Instant deadline) {
        auto message = wake_.recv_until(clock, deadline);
        if (message) return MailboxWake::woken;
        return message.error() == RecvError::closed ? MailboxWake::closed : MailboxWake::timed_out;
    }

    // Blocks until woken or until `timeout` has passed on `clock`.
    MailboxWake wait_for(const Clock& clock, Duration timeout) {
        return wait_until(clock, detail::deadline_after(clock, timeout));
    }

    // Ends the worker's waits from any thread, as if every posting side were gone: the next or a
    // blocked wait reports `closed`.
    [[nodiscard]] std::function<void()> closer() const { return wake_.closer(); }

private:
    template <class K, class R>
    friend MailboxEnds<K, R> make_request_mailbox();

    MailboxTaker(std::shared_ptr<detail::MailboxStore<Key, Request>> store, Receiver<Wake> wake)
        : store_(std::move(store)), wake_(std::move(wake)) {}

    std::shared_ptr<detail::MailboxStore<Key, Request>> store_;
    Receiver<Wake> wake_;
};

template <class Key, class Request>
struct MailboxEnds {
    RequestMailbox<Key, Request> mailbox;
    MailboxTaker<Key, Request> taker;
};

// A new, empty mailbox with its wake channel of capacity 1.
template <class Key, class Request>
[[nodiscard]] MailboxEnds<Key, Request> make_request_mailbox() {
    auto store = std::make_shared<detail::MailboxStore<Key, Request>>();
    auto [wake_sender, wake_receiver] = make_channel<Wake>(1);
    return {RequestMailbox<Key, Request>(store, std::move(wake_sender)),
            MailboxTaker<Key, Request>(store, std::move(wake_receiver))};
}

// The worker loop: sleep until woken, take what is due and hand it to `handle_due(taken)` (ascending key
// order); while entries remain, wait for a wake or for the earliest of them to fall due, then take again.
// `before_take()` runs before each take, and `extra_wake()` names a further instant at which the worker must wake
// (none: only the mailbox's). Returns when every posting side is gone.
template <class Key, class Request, class HandleDue, class BeforeTake, class ExtraWake>
void serve_mailbox_batches(MailboxTaker<Key, Request>& taker, const Clock& clock, HandleDue&& handle_due,
                           BeforeTake&& before_take, ExtraWake&& extra_wake) {
    if (taker.wait() == MailboxWake::closed) return;
    for (;;) {
        before_take();
        const Instant now = clock.now();
        DueRequests<Key, Request> due = taker.take_due(now);
        if (!due.taken.empty()) handle_due(std::move(due.taken));
        std::optional<Instant> wake = extra_wake();
        // Measured from the take, so time spent handling does not make the next request late.
        if (due.next_due_in) wake = std::min(wake.value_or(Instant::max()), now + *due.next_due_in);
        if ((wake ? taker.wait_until(clock, *wake) : taker.wait()) == MailboxWake::closed) return;
    }
}

template <class Key, class Request, class HandleDue>
void serve_mailbox_batches(MailboxTaker<Key, Request>& taker, const Clock& clock, HandleDue&& handle_due) {
    serve_mailbox_batches(
        taker, clock, std::forward<HandleDue>(handle_due), [] {}, [] { return std::optional<Instant>{}; });
}

// As above, handing each taken request to `handle(key, request)` in ascending key order.
template <class Key, class Request, class Handle>
void serve_mailbox(MailboxTaker<Key, Request>& taker, const Clock& clock, Handle&& handle) {
    serve_mailbox_batches(taker, clock, [&](std::vector<TakenRequest<Key, Request>> taken) {
        for (TakenRequest<Key, Request>& one : taken) handle(std::move(one.key), std::move(one.request));
    });
}

}  // namespace quillmark
