// A child that writes 100 MiB: captured through the runner's pipes (1 MiB kept, the rest
// drained) against the same child writing to the null device, and the resident memory the
// captured run adds. Each also reports the processor time the child itself spends, which
// writing into a pipe raises whoever reads it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "quillmark/tools/external_runner.hpp"

namespace {

using namespace quillmark;

constexpr const char* hundred_mib = "104857600";

ExternalCommandPlan writer(bool capture) { return {"writer", "head", {"-c", hundred_mib, "/dev/zero"}, {}, capture}; }

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Processor time of the reaped children so far, in milliseconds.
double children_ms() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// How often the reaped children so far were taken off their processor while still able to run:
// a reader that wakes onto the writer's processor shows here.
double children_preempted() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_nivcsw);
}

void captured(benchmark::State& state) {
    const std::atomic<bool> stop{false};
    long growth = 0;
    const double children_before = children_ms();
    const double preempted_before = children_preempted();
    for (auto _ : state) {
        const long before = resident_kib();
        bool ok = false;
        run_captured_command(
            writer(true),
            [&](ExternalCommandEvent event) {
                const auto& result = std::get<ExternalCommandCaptured>(event).result;
                ok = std::holds_alternative<CapturedRun>(result) && std::get<CapturedRun>(result).stdout_truncated;
            },
            stop);
        growth = std::max(growth, resident_kib() - before);
        if (!ok) state.SkipWithError("the captured run failed");
    }
    state.counters["rss_growth_kib"] = static_cast<double>(growth);
    state.counters["child_cpu_ms"] = (children_ms() - children_before) / static_cast<double>(state.iterations());
    state.counters["child_preempted"] =
        (children_preempted() - preempted_before) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * 104857600LL);
}
BENCHMARK(captured)->Unit(benchmark::kMillisecond)->UseRealTime();

void to_null_device(benchmark::State& state) {
    const std::atomic<bool> stop{false};
    const double children_before = children_ms();
    const double preempted_before = children_preempted();
    for (auto _ : state) {
        bool ok = false;
        run_monitored_command(writer(false),
                              [&](ExternalCommandEvent event) {
                                  if (const auto* finished = std::get_if<ExternalCommandFinished>(&event))
                                      ok = std::holds_alternative<MonitoredRun>(finished->result) &&
                                           std::get<MonitoredRun>(finished->result).success;
                              },
                              0, stop, {});
        if (!ok) state.SkipWithError("the run failed");
    }
    state.counters["child_cpu_ms"] = (children_ms() - children_before) / static_cast<double>(state.iterations());
    state.counters["child_preempted"] =
        (children_preempted() - preempted_before) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * 104857600LL);
}
BENCHMARK(to_null_device)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
