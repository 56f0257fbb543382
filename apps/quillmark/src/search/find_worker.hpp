// The search worker of the Find commands: a named thread that runs whole-document searches of
// large documents (Find Next, the match counter, the incremental bar) on rope snapshots, so the
// window keeps answering while it scans. Each slot keeps only its newest untaken job; a job returns
// the step that applies its result, which runs on the window thread and checks there that the
// result is still current. Window thread only; the threads end with the application state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "quillmark/concurrency/request_mailbox.hpp"
#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

inline constexpr std::string_view find_worker_thread_name = "quillmark-incremental-search";
inline constexpr std::string_view find_results_thread_name = "quillmark-results-search";

enum class FindJobSlot : std::uint8_t { command, counter, incremental };

// Runs off the window thread; returns the step that applies the result on the window thread.
using FindWork = std::function<std::function<void()>()>;

class FindWorker {
public:
    FindWorker(ThreadGroup& threads, const Clock* clock);
    ~FindWorker();
    FindWorker(const FindWorker&) = delete;
    FindWorker& operator=(const FindWorker&) = delete;

    // Replaces the slot's untaken job; the job starts once `due` has passed.
    void post(FindJobSlot slot, FindWork work, Instant due = Instant{});

    // Results applied on the window thread, for tests.
    std::uint64_t applied = 0;

private:
    std::optional<RequestMailbox<FindJobSlot, FindWork>> mailbox_;
    std::unique_ptr<ResultStream<std::function<void()>>> results_;
};

}  // namespace quillmark::app
