// Work run in a process of its own, as it runs once at start-up or exit, or where its memory must
// be measured alone. A loop in one process reuses the memory its earlier rounds freed; a fresh
// process touches each page for the first time, which on some machines costs more than the work.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <type_traits>

namespace quillmark::bench {

// What `work` returns, computed in a forked child and sent back whole; none when the child did not
// report.
template <class Work, class Result = std::invoke_result_t<Work&>>
std::optional<Result> result_in_fresh_process(Work&& work) {
    static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return std::nullopt;
    }
    if (child == 0) {
        close(channel[0]);
        const Result result = work();
        const bool sent = write(channel[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Result result{};
    const bool received = read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// Each round runs `work` once in a fresh child and is timed there; register with UseManualTime().
template <class Work>
void run_once_per_process(benchmark::State& state, Work work) {
    for (auto _ : state) {
        const std::optional<double> seconds = result_in_fresh_process([&] {
            const auto start = std::chrono::steady_clock::now();
            work();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        if (!seconds) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

}  // namespace quillmark::bench
