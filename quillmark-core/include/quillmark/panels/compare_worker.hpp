// Comparisons off the window thread. The window thread snapshots both documents (rope copies,
// names, revisions) and posts a `CompareRequest` keyed by its compare window; a newer request
// replaces an untaken one. The worker (quillmark-compare) builds the model from the snapshots
// and sends it back with the request's generation; a request whose window has posted a newer one
// since is dropped unread, and the window thread drops any result older than its latest request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/request_mailbox.hpp"
#include "quillmark/panels/compare.hpp"

namespace quillmark {

inline constexpr std::string_view compare_worker_thread_name = "quillmark-compare";

using CompareWindowKey = std::uint64_t;

struct CompareRequest {
    CompareSnapshot snapshot;
    // The window's request counter: the newest request's generation; a request left behind is dropped.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_counter;
    std::uint64_t generation = 0;
    CompareWindowKey window = 0;
};

struct CompareResult {
    CompareModel model;
    std::uint64_t generation = 0;
    CompareWindowKey window = 0;
};

using CompareMailbox = RequestMailbox<CompareWindowKey, CompareRequest>;
using CompareTaker = MailboxTaker<CompareWindowKey, CompareRequest>;

// Advances the window's counter and posts the request with the new generation, due at once; the
// generation is returned for the window to keep as its latest.
std::uint64_t post_compare_request(CompareMailbox& mailbox, CompareWindowKey window, CompareSnapshot snapshot,
                                   const std::shared_ptr<std::atomic<std::uint64_t>>& generation_counter);

// The model of one request, or none when its window has asked again since.
[[nodiscard]] std::optional<CompareResult> process_compare_request(const CompareRequest& request);

// Whether a result is the answer to the window's latest request.
[[nodiscard]] bool compare_result_is_current(const CompareResult& result, std::uint64_t latest_generation);

// The worker body: serves the mailbox until every posting side is gone or `stop` asks.
void run_compare_worker(CompareTaker& taker, Sender<CompareResult> results, const Clock& clock,
                        const std::stop_token& stop = {});

}  // namespace quillmark
