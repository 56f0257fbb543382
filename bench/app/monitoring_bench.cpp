// Monitoring a growing log: 1 KiB appended to a 50 MiB log followed in Monitoring mode, from the
// watcher's flushed batch to the appended text in the editor (the file read again, compared and
// the appended bytes inserted as one edit). Reported with `x_cat`, the time over reading the
// same file to nowhere (cat FILE > /dev/null); the goal is at most 1.5. Offscreen.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "app_bench_support.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/external_changes.hpp"
#include "shell/main_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;
using quillmark::bench::cat_seconds;

fs::path log_sample(std::int64_t mib) {
    const fs::path path =
        fs::temp_directory_path() / ("quillmark-monitor-bench-" + std::to_string(::getpid()) + ".log");
    const std::string line = "2024-05-01 12:00:00 INFO  request served in 12 ms, 0123456789 abcdefghij\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::int64_t written = 0; written < mib * 1024 * 1024; written += static_cast<std::int64_t>(line.size())) {
        out << line;
    }
    return path;
}

void BM_MonitoringAppendToTextShown(benchmark::State& state) {
    const fs::path path = log_sample(state.range(0));
    app::LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings.performance.large_file_restriction = false;
    launch.options.monitor = true;
    launch.launch_targets = DocumentLaunchTargets{{path}, {}};
    app::MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    app::AppState& app_state = window.state();
    app::FileCommandState& commands = app::file_commands(app_state);
    // Batches are handed over below: the real watcher's own would only repeat them.
    commands.document_watch.reset();
    const fs::path canonical = fs::canonical(path);
    const DocumentEntry* entry = nullptr;
    while (entry == nullptr || !entry->monitoring) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto id = app_state.handles.document_store.find_document_by_path(canonical);
        entry = id ? app_state.handles.document_store.find_document_entry(*id) : nullptr;
    }
    const DocumentId id = entry->id;
    const std::string kilobyte = std::string(1023, 'x') + "\n";
    double total = 0;
    for (auto _ : state) {
        std::ofstream(path, std::ios::binary | std::ios::app) << kilobyte;
        const std::size_t expected = fs::file_size(path);
        QElapsedTimer timer;
        timer.start();
        apply_file_watch_events(commands.host(), commands.files, ChangedPaths{{canonical}});
        while (app_state.document_views().buffer(id)->owner().SendScintilla(QsciScintillaBase::SCI_GETLENGTH) !=
               static_cast<long>(expected)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["x_cat"] = total / static_cast<double>(state.iterations()) / cat_seconds(path);
    std::error_code ignored;
    fs::remove(path, ignored);
}

BENCHMARK(BM_MonitoringAppendToTextShown)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
