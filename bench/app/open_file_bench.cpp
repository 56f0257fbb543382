// Open to first paint: a window is up with its blank document, a file is opened through the file
// I/O worker, and the clock stops at the first paint of the editor view that shows its text.
// Reported with `x_cat`, the time over reading the same file to nowhere (cat FILE > /dev/null), and
// `max_tick_ms`, the longest the window thread went without turning its event loop meanwhile (how
// long the window froze). Offscreen.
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

#include "app/main_window.hpp"
#include "app_bench_support.hpp"
#include "documents/document_views.hpp"
#include "files/file_commands.hpp"

// The component's document loader, which its headers do not declare. Named as the component names
// it and outside an unnamed namespace: the compiler must not take it for a type with no objects.
class ILoader {
public:
    virtual int Release() = 0;
    virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
    virtual void* ConvertToDocument() = 0;

protected:
    ~ILoader() = default;
};

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

using quillmark::bench::cat_seconds;
using quillmark::bench::PaintProbe;

fs::path sample(std::int64_t mib, bool cp1252) {
    const fs::path path = fs::temp_directory_path() / ("quillmark-open-bench-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(mib) + (cp1252 ? "-cp1252.txt" : ".txt"));
    if (!fs::exists(path)) {
        const std::string line = cp1252 ? "Le caf\xE9 cr\xE8me br\xFBl\xE9\x65 na\xEFve, \xE0 la fran\xE7\x61ise.\r\n"
                                        : "The quick brown fox jumps over the lazy dog, 0123456789.\n";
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

void open_to_first_paint(benchmark::State& state, bool cp1252) {
    const fs::path path = sample(state.range(0), cp1252);
    double total = 0;
    double longest_tick = 0;
    for (auto _ : state) {
        app::LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.profile.profile.settings.performance.large_file_restriction = false;
        app::MainWindow window(main_window_config({}, Theme::light), std::move(launch));
        window.show();
        while (!window.isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        app::AppState& app_state = window.state();

        QElapsedTimer timer;
        timer.start();
        app::FileCommandState& commands = app::file_commands(app_state);
        open_path(commands.host(), commands.files, path, {});
        PaintProbe probe;
        bool watching = false;
        qint64 tick = timer.nsecsElapsed();
        while (!probe.painted) {
            if (!watching) {
                if (const auto id = app_state.handles.document_store.find_document_by_path(fs::canonical(path))) {
                    app::EditorBuffer* buffer = app_state.document_views().buffer(*id);
                    auto* view = app_state.document_views().view(*id, SplitPane::primary);
                    if (view && buffer && !buffer->loading()) {
                        view->viewport()->installEventFilter(&probe);
                        view->viewport()->update();
                        watching = true;
                    }
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = timer.nsecsElapsed();
            longest_tick = std::max(longest_tick, static_cast<double>(now - tick) / 1e6);
            tick = now;
        }
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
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

void BM_OpenToFirstPaintUtf8(benchmark::State& state) { open_to_first_paint(state, false); }
void BM_OpenToFirstPaintCp1252(benchmark::State& state) { open_to_first_paint(state, true); }

BENCHMARK(BM_OpenToFirstPaintUtf8)
    ->Arg(1)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_OpenToFirstPaintCp1252)->Arg(50)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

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
