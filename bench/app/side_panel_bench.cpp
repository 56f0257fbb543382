// The side panel's per-keystroke and per-document costs, each beside its yardstick in the same
// run: the Function List's filter over 50,000 symbols against a bare substring scan of the same
// names (target: at most 3×), the Document Map's model of a 200 MiB text against counting its
// line feeds with memchr (at most 3×), and how much of the map's work stays on the window thread
// when the page shows a 200 MiB document (the pass itself runs on a snapshot elsewhere).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstring>
#include <string>
#include <vector>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "panels/document_map_panel.hpp"
#include "panels/side_panel.hpp"
#include "quillmark/panels/document_map.hpp"
#include "quillmark/panels/function_list.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;

std::vector<OutlineSymbol> outline_of(std::size_t count) {
    std::vector<OutlineSymbol> outline;
    outline.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        OutlineSymbol symbol;
        symbol.name = "Handler_" + std::to_string(i * 7919 % 100000) + "_parse_Request";
        symbol.line = i;
        symbol.kind = static_cast<OutlineSymbolKind>(i % outline_symbol_kind_count);
        outline.push_back(std::move(symbol));
    }
    return outline;
}

void function_list_filter(benchmark::State& state) {
    const auto outline = outline_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(function_list_entries(outline, "PARSE_r", FunctionListOrder::line));
}
BENCHMARK(function_list_filter)->Arg(50'000)->Unit(benchmark::kMillisecond);

// The yardstick: names already lower-cased, one find each.
void bare_substring_scan(benchmark::State& state) {
    const auto outline = outline_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < outline.size(); ++i) {
            if (outline[i].name.find("parse_r") != std::string::npos) kept.push_back(i);
        }
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(bare_substring_scan)->Arg(50'000)->Unit(benchmark::kMillisecond);

const std::string& source_text(std::size_t size) {
    static std::string text;
    if (text.size() != size) {
        text.clear();
        text.reserve(size);
        while (text.size() < size) text += "    if (value > limit) { return clamp(value, 0, limit); }\n\n\tdone();\n";
        text.resize(size);
    }
    return text;
}

void document_map_model_of_text(benchmark::State& state) {
    const Rope rope(source_text(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(document_map_model(TextSource(rope)));
}
BENCHMARK(document_map_model_of_text)->Arg(200 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void memchr_line_feeds(benchmark::State& state) {
    const Rope rope(source_text(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        std::size_t count = 0;
        rope.for_each_chunk([&](std::string_view chunk) {
            const char* at = chunk.data();
            const char* end = at + chunk.size();
            while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
                ++count;
                at = static_cast<const char*>(found) + 1;
            }
        });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(memchr_line_feeds)->Arg(200 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// Window thread: the page's effect for a new text of the document (snapshot, job start, frame).
void document_map_window_share(benchmark::State& state) {
    app::LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings.performance.large_file_restriction = false;
    app::MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    DocumentContent content;
    content.text = Rope(source_text(static_cast<std::size_t>(state.range(0))));
    (void)app::add_document_entry(window.state(), std::move(content));
    window.show();
    QCoreApplication::processEvents();
    (void)app::set_document_map_visible(window.state(), true);
    auto* map = window.findChild<app::DocumentMap*>(QStringLiteral("document_map"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        window.state().cells().editor_state_trigger.update([](std::uint64_t& r) { ++r; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        map->set_model(DocumentMapModel{});
        while (map->model().line_count <= 1) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}
BENCHMARK(document_map_window_share)->Arg(200 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
