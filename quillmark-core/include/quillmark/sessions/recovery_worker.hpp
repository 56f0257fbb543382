// The recovery snapshots of a running instance: the window thread builds a request whenever
// something a snapshot records changes and hands it over through a one-slot mailbox with a due
// time; the worker ("quillmark-recovery") writes the newest request once it is due, or deletes the
// snapshot when nothing needs keeping. A request shares the documents' rope snapshots, so posting
// costs nothing per byte of text. A new request keeps the earlier due time of a waiting one, so
// continuous typing is still written once per interval. Only a request whose generation is still
// the counter's is written; the check runs again under the store lock, so a stopped or superseded
// request never reaches the disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"
#include "quillmark/sessions/session_restore.hpp"

namespace quillmark {

inline constexpr std::string_view recovery_thread_name = "quillmark-recovery";

struct RecoveryRequest {
    std::optional<RecoverySnapshot> snapshot;  // none: delete the snapshot file
    Instant due{};
    std::uint64_t generation = 0;
};

struct RecoveryResult {
    std::optional<std::string> error;  // the recovery error's text
    std::uint64_t generation = 0;
};

// Shared by the window thread and the worker.
class RecoveryHandoff {
public:
    RecoveryHandoff(std::optional<RecoverySource> source, Sender<Wake> wake);

    [[nodiscard]] bool has_store() const { return source_.has_value(); }
    [[nodiscard]] const std::optional<RecoverySource>& source() const { return source_; }
    [[nodiscard]] std::uint64_t generation() const { return generation_.load(); }

    // Takes the next generation and places the request, replacing a waiting one with its due time,
    // so a burst of edits is written once the user pauses. Returns the request's generation; none
    // after `stop`.
    std::optional<std::uint64_t> post(std::optional<RecoverySnapshot> snapshot, Instant due);
    // When the request waiting in the slot falls due; none when the slot is empty.
    [[nodiscard]] std::optional<Instant> waiting_due();

    // A clean exit: nothing waiting or taken is written any more, nor anything posted later (the
    // window's teardown still changes documents), and this instance's snapshot file is deleted
    // (after a write in progress). Errors are ignored.
    void stop();

private:
    friend class RecoveryWorker;

    std::optional<RecoverySource> source_;
    Sender<Wake> wake_;
    std::atomic<std::uint64_t> generation_{0};
    std::mutex slot_mutex_;
    std::optional<RecoveryRequest> slot_;
    bool stopped_ = false;  // under slot_mutex_
    std::mutex store_mutex_;
};

struct RecoveryWorkerParts {
    std::shared_ptr<RecoveryHandoff> handoff;
    Receiver<RecoveryResult> results;
    // To run on "quillmark-recovery"; ends when told to stop or when every poster is gone.
    std::function<void(std::stop_token)> body;
};

// `source` is this instance's claim, or none when the run has no recovery store.
[[nodiscard]] RecoveryWorkerParts make_recovery_worker(std::optional<RecoverySource> source, const Clock& clock);

// Builds and posts one request: with snapshots disabled a deletion due now; with nothing worth
// keeping a deletion after `interval`; otherwise a snapshot of every open document after
// `interval`, naming the restored snapshots still on disk as superseded. Nothing is posted without
// a store, nor while a recovery restore runs (its end asks for one at once). The generation
// posted, or none.
std::optional<std::uint64_t> post_recovery_request(RecoveryHandoff& handoff, const Clock& clock,
                                                   const DocumentManager& manager, const SplitLayout& layout,
                                                   const SessionRestores& restores, double divider_fraction,
                                                   Duration interval, bool enabled);

// The window-thread handler of a result: a stale one is dropped; an error becomes the status
// text; success lets go of the restored snapshots (unless snapshots are off and work is unsaved).
void apply_recovery_result(SessionHost& session, const RecoveryHandoff& handoff, const RecoveryResult& result,
                           bool snapshots_enabled);

// The clean exit's part: stops the handoff and discards every restored source; errors are ignored.
void stop_recovery_snapshots(RecoveryHandoff& handoff, SessionRestores& restores);

}  // namespace quillmark
