// Time from building the main window (state, root view, theme) to its first painted frame,
// with an empty profile, offscreen. Run with --benchmark_repetitions=9 for the median.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cstdlib>

#include "app_bench_support.hpp"
#include "shell/main_window.hpp"

namespace {

using quillmark::bench::PaintProbe;

void main_window_to_first_frame(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        quillmark::app::LaunchState launch;
        launch.profile.profile.settings = quillmark::default_settings();
        quillmark::app::MainWindow window(quillmark::main_window_config({}, quillmark::Theme::light),
                                          std::move(launch));
        PaintProbe probe;
        window.installEventFilter(&probe);
        window.show();
        while (!probe.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(main_window_to_first_frame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
