// The Find commands on large documents, as ratios against yardsticks measured in the same run:
// the first F3 (searched on the search worker) against `qm-inspect find` of the same text written
// to a file (which reads it and finds every match), with the core's in-memory count of the query
// as an extra figure; ten more presses; ten presses with the Find dialog's counter following them,
// in processor time against one count by the core; Replace All of every "fox" (editor edit included) against
// `sed -i` on a copy of the same text; a keystroke with the Find dialog open against one with it
// closed; and the incremental bar's keystroke-to-highlight against the core's capped search.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <fmt/format.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../bench_inputs.hpp"
#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "search/find_window_commands.hpp"
#include "search/incremental_search.hpp"
#include "shell/main_window.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/document_syntax_requests.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::app;

std::string sample_text(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "The quick brown fox jumps over the lazy dog.\n";
    text.resize(size);
    return text;
}

struct Fixture {
    explicit Fixture(std::size_t size) : text(sample_text(size)) {
        DocumentContent content;
        content.text = Rope(text);
        id = *add_document_entry(window.state(), std::move(content));
        window.show();
        QCoreApplication::processEvents();
        view = window.state().document_views().view(id, SplitPane::primary);
        view->setFocus();
    }
    static LaunchState launch() {
        LaunchState state;
        state.profile.profile.settings = default_settings();
        state.profile.profile.settings.performance.large_file_restriction = false;
        // Smart highlighting scans the document for each new selection; its cost is not the
        // Find commands'.
        state.profile.profile.settings.highlighting.smart_enabled = false;
        return state;
    }
    AppState& state() { return window.state(); }
    // Waits for the status text the command sets when its worker result is applied, asleep
    // between events, so that the wait adds no processor time of its own to the figures.
    void wait_for_status_change(const std::string& before) {
        while (state().cells().status_text.peek() == before) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    DocumentSyntaxRequests& syntax_requests() { return window.state().document_views().find(id)->styling.requests; }
    // Whether the last analysis posted for the document has been applied.
    bool syntax_current() {
        const DocumentSyntaxRequests& requests = syntax_requests();
        return requests.applied_generation == requests.generation->load();
    }

    std::string text;
    MainWindow window{main_window_config({}, Theme::light), launch()};
    DocumentId id = 0;
    EditorView* view = nullptr;
};

double seconds_of(const std::function<void()>& run) {
    QElapsedTimer clock;
    clock.start();
    run();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void find_next_presses(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    find_cells(fixture.state()).find_text.set("lazy dog");
    const auto query = **build_find_query(find_dialog_values(find_cells(fixture.state())));
    const auto path = quillmark::bench::bench_dir() / "find-next-presses.txt";
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary) << fixture.text; }
    for (auto _ : state) {
        const auto inspect = quillmark::bench::run_process({QM_INSPECT_BINARY, "find", "lazy dog", path.string()});
        if (inspect.seconds < 0 || inspect.status != 0) {
            state.SkipWithError("qm-inspect find could not be run");
            break;
        }
        const double peer = inspect.seconds;
        const double in_memory = seconds_of([&] {
            benchmark::DoNotOptimize(
                tally_matches(query, TextSource(fixture.state().document_views().buffer(fixture.id)->rope())));
        });
        find_cells(fixture.state()).last_search_match.set(std::nullopt);
        fixture.state().cells().status_text.set("");
        const double first = seconds_of([&] {
            find_in_document(fixture.state(), SearchDirection::forward, false);
            fixture.wait_for_status_change("");
        });
        const double ten = seconds_of([&] {
            for (int i = 0; i < 10; ++i) {
                const std::string before = "-";
                fixture.state().cells().status_text.set(before);
                find_in_document(fixture.state(), SearchDirection::forward, false);
                fixture.wait_for_status_change(before);
            }
        });
        state.counters["first_vs_inspect"] = first / peer;
        state.counters["ten_more_vs_inspect"] = ten / peer;
        state.counters["first_vs_in_memory_count"] = first / in_memory;
    }
    std::filesystem::remove(path);
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB");
}
BENCHMARK(find_next_presses)->Arg(10 << 20)->Arg(100 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs the event loop for `milliseconds`, asleep between events.
void idle_for(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Ten F3 presses with the Find dialog open, whose counter follows each match: the processor time
// of the whole program (window thread and workers, the counter's work included) against the
// processor time of one count of the query by the core. Each press waits for its status text; the
// run then lets the counter's debounce pass so that any count it posted is paid for. The run starts
// once the analysis of the opened text is applied (that is the open's cost, not the presses'), and
// `syntax_jobs` counts the analyses posted during the presses, which change no text.
void ten_presses_with_counter(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    AppState& app = fixture.state();
    open_find_dialog(app, FindDialogTab::find);
    find_cells(app).find_text.set("lazy dog");
    const auto query = **build_find_query(find_dialog_values(find_cells(app)));
    const Rope rope = app.document_views().buffer(fixture.id)->rope();
    const auto settle = [&](const std::function<bool()>& done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        idle_for(300);
    };
    const std::string all = match_counter_text(tally_matches(query, TextSource(rope)));
    settle([&] { return find_cells(app).counter_text.peek() == all && fixture.syntax_current(); });
    for (auto _ : state) {
        const double core_start = thread_cpu_seconds();
        const MatchTally tally = tally_matches(query, TextSource(rope));
        const double core = thread_cpu_seconds() - core_start;
        find_cells(app).last_search_match.set(std::nullopt);
        settle([&] { return find_cells(app).counter_text.peek() == all; });
        const std::uint64_t generation = fixture.syntax_requests().generation->load();
        const double start = process_cpu_seconds();
        for (int i = 0; i < 10; ++i) {
            app.cells().status_text.set("-");
            find_in_document(app, SearchDirection::forward, false);
            fixture.wait_for_status_change("-");
        }
        const std::string tenth = fmt::format("10/{}", tally.count);
        settle([&] { return find_cells(app).counter_text.peek() == tenth; });
        state.counters["ten_presses_vs_core_count"] = (process_cpu_seconds() - start) / core;
        state.counters["core_count_ms"] = core * 1e3;
        state.counters["syntax_jobs"] = static_cast<double>(fixture.syntax_requests().generation->load() - generation);
    }
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB");
}
BENCHMARK(ten_presses_with_counter)->Arg(100 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

void replace_all_against_sed(benchmark::State& state) {
    for (auto _ : state) {
        Fixture fixture(static_cast<std::size_t>(state.range(0)));
        const auto path = std::filesystem::temp_directory_path() / "quillmark-find-bench.txt";
        { std::ofstream(path, std::ios::binary) << fixture.text; }
        const std::string command = "sed -i 's/fox/cat/g' " + path.string();
        const double sed = seconds_of([&] { benchmark::DoNotOptimize(std::system(command.c_str())); });
        std::filesystem::remove(path);
        find_cells(fixture.state()).find_text.set("fox");
        find_cells(fixture.state()).replace_text.set("cat");
        const double ours =
            seconds_of([&] { replace_all_in_document(fixture.state(), fixture.state(), fixture.state()); });
        state.counters["replace_all_vs_sed"] = ours / sed;
    }
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB");
}
BENCHMARK(replace_all_against_sed)->Arg(10 << 20)->Arg(50 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

void keystroke_with_dialog(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    find_cells(fixture.state()).find_text.set("lazy");
    const auto type = [&](int count) {
        return seconds_of([&] {
            for (int i = 0; i < count; ++i) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
                QApplication::sendEvent(fixture.view, &press);
            }
        });
    };
    for (auto _ : state) {
        const double closed = type(50);
        open_find_dialog(fixture.state(), FindDialogTab::find);
        fixture.view->setFocus();
        const double open = type(50);
        close_find_dialog(fixture.state());
        state.counters["open_vs_closed"] = open / closed;
    }
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB");
}
BENCHMARK(keystroke_with_dialog)->Arg(10 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

void incremental_keystroke_to_highlight(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    app::AppState& app_state = fixture.state();
    open_incremental_search(app_state);
    FindSignals& cells = find_cells(app_state);
    std::vector<double> ratios;
    for (auto _ : state) {
        const double core = seconds_of([&] {
            benchmark::DoNotOptimize(run_incremental_search(
                "lazy", TextSource(app_state.document_views().buffer(fixture.id)->rope()), 0, SearchOptions{}));
        });
        cells.incremental_text.set("");
        cells.incremental_text.set("lazy");
        // The bar waits its 90 ms pause before it searches: the clock starts when the pause is over, so
        // neither the pause nor a late timer wake-up counts. The loop polls rather than sleeps.
        const std::optional<Instant> due = app_state.deferred().actions().next_due();
        while (cells.incremental_busy.peek()) {
            app_state.deferred().run_due();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        const double bar = due ? std::chrono::duration<double>(app_state.clock().now() - *due).count() : 0.0;
        ratios.push_back(bar / core);
    }
    std::ranges::sort(ratios);
    state.counters["bar_vs_core"] = ratios[ratios.size() / 2];
    state.SetLabel(std::to_string(state.range(0) >> 20) + " MiB, median of the runs");
}
BENCHMARK(incremental_keystroke_to_highlight)->Arg(10 << 20)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
