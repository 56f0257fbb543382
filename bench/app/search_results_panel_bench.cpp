// Showing 100,000 hits in the Search Results panel against grouping them by path, in the same run
// (target: at most 3×). The panel's share is `show_search_results` of the grouped state with the
// window shown, up to the end of the events it causes; the yardstick groups the same hits.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "../search_result_hits.hpp"
#include "app_bench_support.hpp"
#include "quillmark/search/search_results.hpp"
#include "search/search_results_panel.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;

const std::vector<SearchResultHit>& hundred_thousand() {
    static const std::vector<SearchResultHit> source = quillmark::bench::search_result_hits(100'000);
    return source;
}

void group_results_yardstick(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SearchResultHit> copy = hundred_thousand();
        state.ResumeTiming();
        benchmark::DoNotOptimize(group_results_by_path("Find in Files", {}, std::move(copy)));
    }
}
BENCHMARK(group_results_yardstick)->Unit(benchmark::kMillisecond);

void show_search_results_panel(benchmark::State& state) {
    app::LaunchState launch;
    launch.profile.profile.settings = default_settings();
    app::MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    QCoreApplication::processEvents();
    const SearchResultsState grouped = group_results_by_path("Find in Files", {}, hundred_thousand());
    for (auto _ : state) {
        SearchResultsState copy = grouped;
        QElapsedTimer clock;
        clock.start();
        app::show_search_results(window.state(), std::move(copy));
        QCoreApplication::processEvents();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(show_search_results_panel)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
