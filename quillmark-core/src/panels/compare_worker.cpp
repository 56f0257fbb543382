/*
 * Posts snapshots for comparison under a window key and serves them on a worker. Requests share a
 * generation counter, so a later post makes earlier ones stale. The worker drops a stale request
 * before comparing, and a finished result can be checked again against the latest generation.
 */
#include "quillmark/panels/compare_worker.hpp"

namespace quillmark {

std::uint64_t post_compare_request(CompareMailbox& mailbox, CompareWindowKey window, CompareSnapshot snapshot,
                                   const std::shared_ptr<std::atomic<std::uint64_t>>& generation_counter) {
    // fetch_add returns the old value, so adding 1 gives what this post stored: a counter at 0
    // yields generation 1.
    const std::uint64_t generation = generation_counter->fetch_add(1) + 1;
    mailbox.post(window, CompareRequest{std::move(snapshot), generation_counter, generation, window}, Instant{});
    return generation;
}

std::optional<CompareResult> process_compare_request(const CompareRequest& request) {
    // A request without a counter is compared unconditionally.
    if (request.generation_counter && request.generation_counter->load() != request.generation) return std::nullopt;
    return CompareResult{compare_snapshots(request.snapshot), request.generation, request.window};
}

bool compare_result_is_current(const CompareResult& result, std::uint64_t latest_generation) {
    return result.generation == latest_generation;
}

void run_compare_worker(CompareTaker& taker, Sender<CompareResult> results, const Clock& clock,
                        const std::stop_token& stop) {
    const std::stop_callback wake_on_stop(stop, taker.closer());
    serve_mailbox(taker, clock, [&](CompareWindowKey, CompareRequest request) {
        if (stop.stop_requested()) return;
        if (auto result = process_compare_request(request)) (void)results.send(std::move(*result));
    });
}

}  // namespace quillmark
