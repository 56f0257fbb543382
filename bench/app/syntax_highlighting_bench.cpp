// Syntax highlighting as the window thread sees it: a keystroke up to restyled text (the 180 ms
// debounce skipped on a manual clock, so the figure is the analysis, the hand-over and the
// restyle) on C++ and JSON documents of 10 KiB, 1 MiB and 10 MiB; the window-thread cost of
// applying one result; a comment opened at the top of a 5.8 MiB XML file while the other split
// view shows its end; and "/*" typed at the top of a 10 MiB C file and "<!--" at the top of a
// 20 MiB XML file until the view shows the final colours (and, `whole_ms`, until the whole text
// has them), against tree-sitter's bare reparse of the same edit measured in the same run
// (`x_bare_reparse`).
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../syntax_inputs.hpp"
#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"

namespace {

using quillmark::app::DocumentWindowParts;
using Sci = QsciScintillaBase;

std::string cpp_text(std::size_t size) {
    const std::string unit =
        "// Adds the parts of one record.\nstatic int total(const Record& r) {\n    int sum = 0; /* running */\n"
        "    for (int i = 0; i < r.count; ++i) sum += r.values[i] * 2;\n    return sum + \"tail\"[0];\n}\n";
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text;
}

std::string json_text(std::size_t size) {
    const std::string unit =
        "  {\"name\": \"record\", \"count\": 12, \"ratio\": 0.5, \"on\": true, \"tags\": [\"a\", null]},\n";
    std::string text = "[\n";
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text + "  {}\n]\n";
}

std::string xml_text(std::size_t size) {
    const std::string unit =
        "  <item id=\"42\" kind=\"part\">\n    <name>Bracket</name>\n    <note>Steel &amp; zinc</note>\n  </item>\n";
    std::string text = "<?xml version=\"1.0\"?>\n<catalog>\n";
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text + "</catalog>\n";
}

struct Fixture {
    Fixture(std::string text, const char* name) {
        quillmark::DocumentContent content;
        content.text = quillmark::Rope(text);
        content.path = std::filesystem::temp_directory_path() / name;
        window.show();
        id = *quillmark::app::add_document_entry(window.state(), std::move(content));
        QCoreApplication::processEvents();
        wait_current();
    }

    static quillmark::app::LaunchState launch(const quillmark::ManualClock& clock) {
        quillmark::app::LaunchState state;
        state.profile.profile.settings = quillmark::default_settings();
        state.profile.profile.settings.performance.large_file_restriction = false;
        state.clock = &clock;
        return state;
    }

    DocumentWindowParts& parts() { return *window.state().document_views().find(id); }
    bool current() {
        const auto& requests = parts().styling.requests;
        return requests.applied_generation == requests.generation->load();
    }
    void wait_current() {
        while (!current()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // An edit, its debounce passed at once, and the wait for the restyled view.
    void edit_and_wait(std::size_t position, const char* text) {
        parts().buffer->owner().SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(position), text);
        parts().buffer->end_edit_step();
        clock.advance(std::chrono::milliseconds(180));
        wait_current();
    }

    quillmark::ManualClock clock;
    quillmark::app::MainWindow window{quillmark::main_window_config({}, quillmark::Theme::light), launch(clock)};
    quillmark::DocumentId id = 0;
};

std::string label(std::int64_t size, const char* kind) {
    return std::string(kind) + " " +
           (size >= (1 << 20) ? std::to_string(size >> 20) + " MiB" : std::to_string(size >> 10) + " KiB");
}

void keystroke_to_restyled(benchmark::State& state, bool json) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fixture fixture(json ? json_text(size) : cpp_text(size), json ? "bench.json" : "bench.cpp");
    // Typing in the middle of the text: a value inside a record, or a space in the code.
    const std::size_t middle =
        fixture.parts().buffer->rope().line_start(fixture.parts().buffer->rope().line_count() / 2);
    for (auto _ : state) fixture.edit_and_wait(middle, json ? " " : " ");
    state.SetLabel(label(state.range(0), json ? "JSON" : "C++"));
}
void keystroke_to_restyled_cpp(benchmark::State& state) { keystroke_to_restyled(state, false); }
void keystroke_to_restyled_json(benchmark::State& state) { keystroke_to_restyled(state, true); }
BENCHMARK(keystroke_to_restyled_cpp)
    ->Arg(10 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(keystroke_to_restyled_json)
    ->Arg(10 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The result handler alone: one current result applied to the state and restyled.
void apply_one_result(benchmark::State& state, bool json) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Fixture fixture(json ? json_text(size) : cpp_text(size), json ? "apply.json" : "apply.cpp");
    DocumentWindowParts& parts = fixture.parts();
    quillmark::SyntaxEngine engine;
    quillmark::SyntaxJob job;
    job.link_options = parts.styling.syntax.clone_link_options();
    job.generation_counter = parts.styling.requests.generation;
    job.generation = parts.styling.requests.generation->load();
    job.text = parts.buffer->rope();
    job.link_cache = std::make_shared<quillmark::LinkScanCache>();
    job.document = fixture.id;
    job.language = parts.styling.syntax.document_language().language;
    const quillmark::SyntaxResult result = *quillmark::process_syntax_job(engine, job);
    for (auto _ : state) {
        state.PauseTiming();
        quillmark::SyntaxResult copy = result;
        state.ResumeTiming();
        quillmark::app::syntax_results_effect(fixture.window.state(), std::move(copy));
    }
    state.SetLabel(label(state.range(0), json ? "JSON" : "C++") + ", " +
                   std::to_string(result.split->lines.span_count()) + " line spans");
}
void apply_one_result_cpp(benchmark::State& state) { apply_one_result(state, false); }
void apply_one_result_json(benchmark::State& state) { apply_one_result(state, true); }
BENCHMARK(apply_one_result_cpp)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(apply_one_result_json)->Arg(10 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// A 5.8 MiB XML file shown in both views, the secondary one at the end; "<!--" typed at the top
// of the primary view, until the end is restyled.
void rehighlight_xml_comment(benchmark::State& state) {
    Fixture fixture(xml_text(5'800 << 10), "rehighlight.xml");
    quillmark::app::AppState& app = fixture.window.state();
    // Splitting shows the active document in the other view as well.
    quillmark::app::set_split_orientation(app, quillmark::SplitOrientation::side_by_side);
    QCoreApplication::processEvents();
    quillmark::app::EditorView* secondary = app.document_views().view(fixture.id, quillmark::SplitPane::secondary);
    const long end = secondary->SendScintilla(Sci::SCI_GETTEXTLENGTH);
    secondary->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(end));
    QCoreApplication::processEvents();
    bool open = false;
    for (auto _ : state) {
        // Opens the comment, then closes it again, so every round restyles the end.
        if (!open) {
            fixture.edit_and_wait(0, "<!--");
        } else {
            fixture.parts().buffer->owner().SendScintilla(Sci::SCI_DELETERANGE, 0ul, 4L);
            fixture.parts().buffer->end_edit_step();
            fixture.clock.advance(std::chrono::milliseconds(180));
            fixture.wait_current();
        }
        secondary->viewport()->repaint();
        const auto& styled = fixture.parts().styling.requests.styled_lines;
        if (styled.empty() || !styled.back()) state.SkipWithError("the end of the text was not restyled");
        open = !open;
    }
    state.SetLabel("5.8 MiB XML, split");
}
BENCHMARK(rehighlight_xml_comment)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

// A comment opener typed at the top of a large file, from the end of the edit's debounce until the
// view shows the colours of the new text; the opener is taken back between rounds, untimed.
void comment_opener_settled(benchmark::State& state, bool xml) {
    const std::string text = xml ? quillmark::bench::xml_source(20 << 20) : quillmark::bench::c_source(10 << 20);
    const std::string opener = xml ? "<!--" : "/*";
    // At the start of the second line: after the XML declaration, before the first C function.
    const std::size_t at = text.find('\n') + 1;
    Fixture fixture(text, xml ? "opener.xml" : "opener.c");
    std::vector<double> rounds, whole_rounds;
    const auto whole = [&] {
        const auto& requests = fixture.parts().styling.requests;
        return requests.whole_generation == requests.generation->load();
    };
    for (auto _ : state) {
        Sci& editor = fixture.parts().buffer->owner();
        editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), opener.c_str());
        fixture.parts().buffer->end_edit_step();
        const auto start = std::chrono::steady_clock::now();
        fixture.clock.advance(std::chrono::milliseconds(180));
        fixture.wait_current();
        for (const auto& view : fixture.parts().views) {
            if (view) view->viewport()->repaint();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        rounds.push_back(seconds);
        // The rest of the text settles with the whole result.
        while (!whole()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        whole_rounds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        editor.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), static_cast<long>(opener.size()));
        fixture.parts().buffer->end_edit_step();
        fixture.clock.advance(std::chrono::milliseconds(180));
        // The next round starts once the whole text has the colours of the opener taken back: its
        // analysis does not run behind the rest of this one.
        fixture.wait_current();
        while (!whole()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    double fresh_tree = 0;
    const double bare = quillmark::bench::bare_reparse_seconds(
        xml ? quillmark::bench::xml_grammar() : quillmark::bench::c_grammar(), text, at, opener, &fresh_tree);
    std::ranges::sort(rounds);
    state.counters["bare_reparse_ms"] = bare * 1e3;
    state.counters["bare_from_fresh_tree_ms"] = fresh_tree * 1e3;
    state.counters["x_bare_reparse"] = rounds[rounds.size() / 2] / bare;
    std::ranges::sort(whole_rounds);
    state.counters["whole_ms"] = whole_rounds[whole_rounds.size() / 2] * 1e3;
    state.SetLabel(xml ? "<!-- atop 20 MiB XML" : "/* atop 10 MiB C");
}
void comment_opener_settled_c(benchmark::State& state) { comment_opener_settled(state, false); }
void comment_opener_settled_xml(benchmark::State& state) { comment_opener_settled(state, true); }
BENCHMARK(comment_opener_settled_c)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(comment_opener_settled_xml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
