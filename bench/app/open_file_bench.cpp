// Open to first paint: a window is up with its blank document, a file is opened through the file
// I/O worker, and the clock stops at the first paint of the editor view that shows its text.
// Reported with `x_cat`, the time over reading the same file to nowhere (cat FILE > /dev/null), and
// `max_tick_ms`, the longest the window thread went without turning its event loop meanwhile (how
// long the window froze), and `x_floor`, the time over the editor component's own load of the same
// text already in memory (a document made with room for it and filled in one addition), which no
// open can go below. Offscreen. A reload of the open file after it was replaced by a different
// text of the same size is timed the same way, with the open of that iteration as its peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <Qsci/qsciscintillabase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app_bench_support.hpp"
#include "editor/component_loader.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/files/external_changes.hpp"
#include "shell/main_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

using quillmark::bench::cat_seconds;
using quillmark::bench::PaintProbe;

fs::path sample(std::int64_t mib, bool cp1252, std::string_view variant = {}) {
    const fs::path path =
        fs::temp_directory_path() / ("quillmark-open-bench-" + std::to_string(::getpid()) + "-" + std::to_string(mib) +
                                     std::string(variant) + (cp1252 ? "-cp1252.txt" : ".txt"));
    if (!fs::exists(path)) {
        const std::string line = cp1252 ? "Le caf\xE9 cr\xE8me br\xFBl\xE9\x65 na\xEFve, \xE0 la fran\xE7\x61ise.\r\n"
                                 : variant.empty() ? "The quick brown fox jumps over the lazy dog, 0123456789.\n"
                                                   : "Pack my box with five dozen liquor jugs, 9876543210 ok.\n";
        std::ofstream out(path, std::ios::binary);
        for (std::int64_t written = 0; written < mib * 1024 * 1024; written += static_cast<std::int64_t>(line.size())) {
            out << line;
        }
    }
    return path;
}

double component_load_seconds(const fs::path& path) {
    std::string text(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    QsciScintillaBase owner;
    QElapsedTimer timer;
    timer.start();
    auto* loader = reinterpret_cast<ILoader*>(
        owner.SendScintilla(QsciScintillaBase::SCI_CREATELOADER, static_cast<unsigned long>(text.size()), 0l));
    loader->AddData(text.data(), static_cast<std::ptrdiff_t>(text.size()));
    void* document = loader->ConvertToDocument();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    owner.SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0, document);
    return seconds;
}

struct Waited {
    double seconds = 0;
    double longest_tick_ms = 0;
};

// Turns the event loop until `ready` holds and then the document's primary view has painted.
template <class Ready>
Waited wait_for_first_paint(app::AppState& app_state, const fs::path& path, Ready ready) {
    QElapsedTimer timer;
    timer.start();
    PaintProbe probe;
    bool watching = false;
    Waited waited;
    qint64 tick = timer.nsecsElapsed();
    while (!probe.painted) {
        if (!watching) {
            if (const auto id = app_state.handles.document_store.find_document_by_path(path)) {
                app::EditorBuffer* buffer = app_state.document_views().buffer(*id);
                auto* view = app_state.document_views().view(*id, SplitPane::primary);
                if (view && buffer && !buffer->loading() && ready()) {
                    view->viewport()->installEventFilter(&probe);
                    view->viewport()->update();
                    watching = true;
                }
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = timer.nsecsElapsed();
        waited.longest_tick_ms = std::max(waited.longest_tick_ms, static_cast<double>(now - tick) / 1e6);
        tick = now;
    }
    waited.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return waited;
}

app::LaunchState bench_launch() {
    app::LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings.performance.large_file_restriction = false;
    // The benchmark replaces files itself; the watcher would reload them a second time.
    launch.profile.profile.settings.misc.file_status_detection = FileStatusDetection::disabled;
    // A reload kept in the undo history goes through the editor component on the window thread;
    // the one timed here is the reload Undo need not reverse.
    launch.profile.profile.settings.misc.preserve_reload_history = false;
    return launch;
}

void open_to_first_paint(benchmark::State& state, bool cp1252) {
    const fs::path path = sample(state.range(0), cp1252);
    double total = 0;
    double longest_tick = 0;
    for (auto _ : state) {
        app::MainWindow window(main_window_config({}, Theme::light), bench_launch());
        window.show();
        while (!window.isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app::AppState& app_state = window.state();

        app::FileCommandState& commands = app::file_commands(app_state);
        QElapsedTimer timer;
        timer.start();
        open_path(commands.host(), commands.files, path, {});
        const Waited waited = wait_for_first_paint(app_state, fs::canonical(path), [] { return true; });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        longest_tick = std::max(longest_tick, waited.longest_tick_ms);
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double mean = total / static_cast<double>(state.iterations());
    const double floor = component_load_seconds(path);
    state.counters["x_cat"] = mean / cat_seconds(path);
    state.counters["floor_ms"] = floor * 1e3;
    state.counters["x_floor"] = mean / floor;
    state.counters["max_tick_ms"] = longest_tick;
}

// Open a file, replace it on disk by a text of the same size that differs on every line, Reload.
// Timed: the reload to its first paint; `x_open` is that time over the open's of the same iteration.
void reload_to_first_paint(benchmark::State& state) {
    const fs::path first = sample(state.range(0), false);
    const fs::path second = sample(state.range(0), false, "-changed");
    const fs::path path =
        fs::temp_directory_path() / ("quillmark-open-bench-" + std::to_string(::getpid()) + "-reload.txt");
    double reload_total = 0;
    double open_total = 0;
    double longest_tick = 0;
    double open_longest_tick = 0;
    for (auto _ : state) {
        fs::copy_file(first, path, fs::copy_options::overwrite_existing);
        app::MainWindow window(main_window_config({}, Theme::light), bench_launch());
        window.show();
        while (!window.isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app::AppState& app_state = window.state();
        app::FileCommandState& commands = app::file_commands(app_state);
        const fs::path canonical = fs::canonical(path);

        QElapsedTimer timer;
        timer.start();
        open_path(commands.host(), commands.files, path, {});
        const Waited opened = wait_for_first_paint(app_state, canonical, [] { return true; });
        open_total += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        open_longest_tick = std::max(open_longest_tick, opened.longest_tick_ms);

        fs::copy_file(second, path, fs::copy_options::overwrite_existing);
        const DocumentId id = *app_state.handles.document_store.find_document_by_path(canonical);
        timer.restart();
        reload_from_disk(commands.host(), commands.files, id);
        const Waited reloaded = wait_for_first_paint(app_state, canonical, [&] {
            const DocumentEntry* entry = app_state.handles.document_store.find_document_entry(id);
            return entry != nullptr && entry->text.byte_at(0) == 'P';
        });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        longest_tick = std::max(longest_tick, reloaded.longest_tick_ms);
        reload_total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["x_open"] = reload_total / open_total;
    state.counters["max_tick_ms"] = longest_tick;
    state.counters["open_max_tick_ms"] = open_longest_tick;
}

void BM_OpenToFirstPaintUtf8(benchmark::State& state) { open_to_first_paint(state, false); }
void BM_OpenToFirstPaintCp1252(benchmark::State& state) { open_to_first_paint(state, true); }
void BM_ReloadChangedTextToFirstPaint(benchmark::State& state) { reload_to_first_paint(state); }

BENCHMARK(BM_OpenToFirstPaintUtf8)
    ->Arg(1)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_OpenToFirstPaintCp1252)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReloadChangedTextToFirstPaint)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    const int status = quillmark::bench::run_app_benchmarks(argc, argv);
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
        if (entry.path().filename().string().starts_with("quillmark-open-bench-" + std::to_string(::getpid()))) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
    return status;
}
