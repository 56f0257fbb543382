/*
 * Hands recovery snapshots from the session to a background worker that writes them to disk, and
 * applies the outcome back to the session. A post puts the newest request into a single slot under
 * a fresh generation number and wakes the worker. The worker sleeps until the request is due,
 * writes or removes the snapshot file, and sends back a result with the same generation. Requests
 * and results whose generation is no longer the newest are dropped. One mutex guards the slot and
 * another the file, so posting doesn't wait for disk writes.
 */
#include "quillmark/sessions/recovery_worker.hpp"

#include <algorithm>

namespace quillmark {

RecoveryHandoff::RecoveryHandoff(std::optional<RecoverySource> source, Sender<Wake> wake)
    : source_(std::move(source)), wake_(std::move(wake)) {}

std::optional<std::uint64_t> RecoveryHandoff::post(std::optional<RecoverySnapshot> snapshot, Instant due) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(slot_mutex_);
        if (stopped_) return std::nullopt;
        // Counting up under the slot lock keeps the slot's request the newest one posted. An
        // unwritten request is overwritten: with a 5 s interval, posts at 0 s and 3 s leave one
        // request, due at 8 s.
        generation = generation_.fetch_add(1) + 1;
        slot_ = RecoveryRequest{std::move(snapshot), due, generation};
    }
    // Full means a wake is already waiting.
    (void)wake_.try_send(Wake{});
    return generation;
}

std::optional<Instant> RecoveryHandoff::waiting_due() {
    std::lock_guard lock(slot_mutex_);
    if (!slot_) return std::nullopt;
    return slot_->due;
}

void RecoveryHandoff::stop() {
    // Bumped before either lock is taken, so a request the worker already holds fails its
    // generation check. A write in progress holds store_mutex_, so the removal below waits for it
    // and then removes what it wrote.
    generation_.fetch_add(1);
    {
        std::lock_guard lock(slot_mutex_);
        slot_.reset();
        stopped_ = true;
    }
    (void)wake_.try_send(Wake{});
    if (!source_) return;
    std::lock_guard store(store_mutex_);
    (void)discard_recovery_source(*source_);
}

class RecoveryWorker {
public:
    RecoveryWorker(std::shared_ptr<RecoveryHandoff> handoff, Receiver<Wake> wake, Sender<RecoveryResult> results,
                   const Clock& clock)
        : handoff_(std::move(handoff)), wake_(std::move(wake)), results_(std::move(results)), clock_(clock) {}

    void run(const std::stop_token& stop) {
        // A stop request closes the channel, which ends both waits. Dropping the other handle to
        // the handoff would not, because the worker shares ownership of it and it holds the wake
        // sender.
        const std::stop_callback close_on_stop(stop, wake_.closer());
        for (;;) {
            if (!wake_.recv()) return;
            if (!serve_slot()) return;
        }
    }

private:
    // Writes what falls due until the slot is empty; false once every poster is gone.
    bool serve_slot() {
        RecoveryHandoff& handoff = *handoff_;
        for (;;) {
            std::optional<RecoveryRequest> request;
            Instant wait_until{};
            {
                std::lock_guard lock(handoff.slot_mutex_);
                if (!handoff.slot_) return true;
                if (handoff.slot_->due > clock_.now()) {
                    wait_until = handoff.slot_->due;
                } else {
                    request = std::move(handoff.slot_);
                    // A moved-from optional still counts as engaged, so without the reset the same
                    // request would be served again.
                    handoff.slot_.reset();
                }
            }
            if (!request) {
                // A timeout and a wake are handled alike: the slot is read again, since a post may
                // have replaced the request or moved its due time.
                auto woken = wake_.recv_until(clock_, wait_until);
                if (!woken && woken.error() == RecvError::closed) return false;
                continue;
            }
            if (request->generation != handoff.generation() || !handoff.source_) continue;
            std::optional<std::string> error;
            {
                std::lock_guard store(handoff.store_mutex_);
                // Checked again because a post or stop may have come while this thread waited for
                // the file lock.
                if (request->generation != handoff.generation()) continue;
                error = write(*request);
            }
            (void)results_.send(RecoveryResult{std::move(error), request->generation});
        }
    }

    std::optional<std::string> write(const RecoveryRequest& request) {
        const RecoverySource& source = *handoff_->source_;
        if (!request.snapshot) {
            if (auto removed = discard_recovery_source(RecoverySource{source.snapshot, std::nullopt, nullptr});
                !removed) {
                return recovery_error_text(removed.error());
            }
            return std::nullopt;
        }
        const RecoverySnapshot& snapshot = *request.snapshot;
        auto written = write_snapshot_file(source.snapshot, snapshot.documents, snapshot.active_index,
                                           snapshot.split_layout, snapshot.superseded);
        if (!written) return recovery_error_text(RecoveryError::from(written.error()));
        return std::nullopt;
    }

    std::shared_ptr<RecoveryHandoff> handoff_;
    Receiver<Wake> wake_;
    Sender<RecoveryResult> results_;
    const Clock& clock_;
};

RecoveryWorkerParts make_recovery_worker(std::optional<RecoverySource> source, const Clock& clock) {
    // One wake is enough, since the slot carries the request itself. The results channel is
    // unbounded, so sending doesn't hold up the worker.
    auto [wake_sender, wake_receiver] = make_channel<Wake>(1);
    auto [result_sender, result_receiver] = make_channel<RecoveryResult>(unbounded);
    auto handoff = std::make_shared<RecoveryHandoff>(std::move(source), std::move(wake_sender));
    auto worker = std::make_shared<RecoveryWorker>(handoff, std::move(wake_receiver), std::move(result_sender), clock);
    return {std::move(handoff), std::move(result_receiver),
            [worker = std::move(worker)](std::stop_token stop) { worker->run(stop); }};
}

std::optional<std::uint64_t> post_recovery_request(RecoveryHandoff& handoff, const Clock& clock,
                                                   const DocumentManager& manager, const SplitLayout& layout,
                                                   const SessionRestores& restores, double divider_fraction,
                                                   Duration interval, bool enabled) {
    if (!handoff.has_store() || restores.recovery) return std::nullopt;
    const Instant now = clock.now();
    // Switched off, the file is removed at once; with nothing to save, only after the usual
    // interval.
    if (!enabled) return handoff.post(std::nullopt, now);
    if (!documents_need_snapshot(manager)) return handoff.post(std::nullopt, now + interval);
    RecoverySnapshot snapshot = build_recovery_snapshot(manager, layout, divider_fraction);
    for (const RecoverySource& restored : restores.restored_sources) {
        if (restored.stamp) snapshot.superseded.push_back(*restored.stamp);
    }
    return handoff.post(std::move(snapshot), now + interval);
}

void apply_recovery_result(SessionHost& session, const RecoveryHandoff& handoff, const RecoveryResult& result,
                           bool snapshots_enabled) {
    if (result.generation != handoff.generation()) return;
    if (result.error) {
        session.host.set_status_text("Recovery snapshot failed: " + *result.error);
        return;
    }
    const auto& documents = session.host.documents().documents();
    // With snapshots off the worker has just removed its file, so the restored sources are kept
    // while a document is dirty, as they may be the only copies on disk.
    if (!snapshots_enabled &&
        std::any_of(documents.begin(), documents.end(), [](const DocumentEntry& entry) { return entry.dirty; })) {
        return;
    }
    std::vector<RecoverySource>& sources = session.restores.restored_sources;
    std::optional<std::string> first_failure;
    // Sources that can't be removed stay listed, so the next result tries them again.
    std::erase_if(sources, [&](const RecoverySource& source) {
        auto discarded = discard_recovery_source(source);
        if (discarded) return true;
        if (!first_failure) first_failure = recovery_error_text(discarded.error());
        return false;
    });
    if (first_failure)
        session.host.set_status_text("Recovered source snapshot could not be removed: " + *first_failure);
}

void stop_recovery_snapshots(RecoveryHandoff& handoff, SessionRestores& restores) {
    handoff.stop();
    // Failures are ignored here and the list is cleared regardless, so nothing is retried.
    for (const RecoverySource& source : restores.restored_sources) (void)discard_recovery_source(source);
    restores.restored_sources.clear();
}

}  // namespace quillmark
