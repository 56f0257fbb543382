// A burst of 10,000 file changes in one watched folder, through the real inotify watcher and the
// document watcher's forwarder, until the burst's batches have arrived: the time from the first
// write, the number of batches and the distinct paths they named (a queue overflow arrives as
// an error and the folder instead of the paths).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "quillmark/files/file_watch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using namespace std::chrono_literals;

void BM_BurstOfTenThousandChangesToBatches(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("quillmark-watch-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    double batches = 0, paths = 0, overflows = 0;
    for (auto _ : state) {
        auto started = start_folder_watch(system_clock(), document_watch_timing);
        if (!started) {
            state.SkipWithError(started.error().c_str());
            break;
        }
        std::optional<FolderWatch> watch(std::move(started->watch));
        Receiver<WatchMessage> output = std::move(started->batches);
        watch->watch_folder(folder, WatchDepth::folder_only);
        while (watch->requests_handled() == 0) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 10'000; ++i) {
            const fs::path file = folder / ("f" + std::to_string(i % 1000) + ".txt");
            const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            (void)!::write(fd, "x", 1);
            ::close(fd);
        }
        std::set<fs::path> seen;
        std::chrono::steady_clock::time_point last = start;
        // The burst is over once no batch has come for longer than the batch window.
        while (auto batch = output.recv_for(1500ms)) {
            last = std::chrono::steady_clock::now();
            ++batches;
            if (const auto* changed = std::get_if<ChangedPaths>(&*batch)) {
                seen.insert(changed->paths.begin(), changed->paths.end());
            } else if (std::holds_alternative<WatchError>(*batch)) {
                ++overflows;
            }
        }
        paths += static_cast<double>(seen.size());
        state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    const double runs = static_cast<double>(state.iterations());
    state.counters["batches"] = batches / runs;
    state.counters["paths"] = paths / runs;
    state.counters["overflows"] = overflows / runs;
}

BENCHMARK(BM_BurstOfTenThousandChangesToBatches)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
