// One piece of work timed in a process of its own, as it runs once at start-up or exit. A loop in
// one process reuses the memory its earlier rounds freed; a fresh process touches each page for
// the first time, which on some machines costs more than the work itself.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace quillmark::bench {

// The seconds `work` takes in a forked child, or -1 when the child did not report.
template <class Work>
double seconds_in_fresh_process(Work&& work) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0) {
        close(channel[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool sent = write(channel[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    double seconds = -1;
    if (read(channel[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// Each round runs `work` once in a fresh child; register with UseManualTime().
template <class Work>
void run_once_per_process(benchmark::State& state, Work work) {
    for (auto _ : state) {
        const double seconds = seconds_in_fresh_process(work);
        if (seconds < 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace quillmark::bench
