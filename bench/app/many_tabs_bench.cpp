// Many tabs at once: a launch that names N small files, timed until every one is open, and Close
// All of those N clean tabs, timed until the window holds only its new blank document and every
// closed view is gone. Each reports `max_tick_ms`, the longest the window thread went without
// turning its event loop (how long the window froze; for Close All `command_ms` is the command's
// own turn), and `x_floor`, the time over the editor
// component's own cost for as many documents: making N hidden editors with their documents (for the
// open) or deleting them (for Close All), which no open or close can go below. Offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_bench_support.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "menus/file_menu.hpp"
#include "shell/main_window.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillmark;

std::vector<fs::path> small_files(std::int64_t count) {
    const fs::path folder = fs::temp_directory_path() / ("quillmark-many-tabs-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (std::int64_t i = 0; i < count; ++i) {
        const fs::path file = folder / ("file-" + std::to_string(i) + ".txt");
        if (!fs::exists(file)) std::ofstream(file) << "line " << i << "\n";
        files.push_back(fs::canonical(file));
    }
    return files;
}

app::LaunchState launch_with(std::vector<fs::path> files) {
    app::LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

struct Waited {
    double seconds = 0;
    double longest_tick_ms = 0;
};

// Turns the event loop until `done` holds, timing the longest turn.
template <class Done>
Waited turn_until(Done done) {
    QElapsedTimer timer;
    timer.start();
    Waited waited;
    qint64 tick = timer.nsecsElapsed();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 now = timer.nsecsElapsed();
        waited.longest_tick_ms = std::max(waited.longest_tick_ms, static_cast<double>(now - tick) / 1e6);
        tick = now;
    }
    waited.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return waited;
}

bool all_open(app::AppState& state, std::size_t count) {
    const app::FileCommandState& commands = app::file_commands(state);
    return state.handles.document_store.documents().size() == count && commands.files.pending.empty() &&
           commands.files.waiting_opens.empty();
}

// The component's own part: N hidden editors, each with a document of one short line.
struct ComponentFloor {
    double make_seconds = 0;
    double delete_seconds = 0;
};
ComponentFloor component_floor(std::int64_t count) {
    QWidget parent;
    std::vector<std::unique_ptr<QsciScintilla>> editors;
    QElapsedTimer timer;
    timer.start();
    for (std::int64_t i = 0; i < count; ++i) {
        auto editor = std::make_unique<QsciScintilla>(&parent);
        editor->hide();
        editor->setText(QStringLiteral("line %1\n").arg(i));
        editors.push_back(std::move(editor));
    }
    ComponentFloor floor;
    floor.make_seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    editors.clear();
    floor.delete_seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return floor;
}

void BM_OpenManyFilesFromTheLaunch(benchmark::State& state) {
    const auto files = small_files(state.range(0));
    double total = 0;
    double longest_tick = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        app::MainWindow window(main_window_config({}, Theme::light), launch_with(files));
        window.show();
        const Waited waited = turn_until([&] { return all_open(window.state(), files.size()); });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        longest_tick = std::max(longest_tick, waited.longest_tick_ms);
        state.SetIterationTime(seconds);
    }
    state.counters["max_tick_ms"] = longest_tick;
    state.counters["x_floor"] =
        total / static_cast<double>(state.iterations()) / component_floor(state.range(0)).make_seconds;
}

void BM_CloseAllOfManyCleanTabs(benchmark::State& state) {
    const auto files = small_files(state.range(0));
    double total = 0;
    double longest_tick = 0;
    double longest_command = 0;
    for (auto _ : state) {
        app::MainWindow window(main_window_config({}, Theme::light), launch_with(files));
        window.show();
        app::AppState& app_state = window.state();
        turn_until([&] { return all_open(app_state, files.size()); });

        QElapsedTimer timer;
        timer.start();
        qint64 before = timer.nsecsElapsed();
        app::close_all_command(app_state);
        const double command_ms = static_cast<double>(timer.nsecsElapsed() - before) / 1e6;
        const Waited waited = turn_until([&] {
            const auto& documents = app_state.handles.document_store.documents();
            return documents.size() == 1 && !documents.front().path &&
                   app_state.cells().split_layout.peek().view(SplitPane::primary).tabs.size() == 1 &&
                   app_state.document_views().parts().size() == 1 && app_state.document_views().retired_buffers() == 0;
        });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        longest_tick = std::max({longest_tick, command_ms, waited.longest_tick_ms});
        longest_command = std::max(longest_command, command_ms);
        state.SetIterationTime(seconds);
    }
    state.counters["max_tick_ms"] = longest_tick;
    state.counters["command_ms"] = longest_command;
    state.counters["x_floor"] =
        total / static_cast<double>(state.iterations()) / component_floor(state.range(0)).delete_seconds;
}

BENCHMARK(BM_OpenManyFilesFromTheLaunch)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CloseAllOfManyCleanTabs)
    ->Arg(500)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
