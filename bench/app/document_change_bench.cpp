// Window-thread cost of one change of a document: the editor's insert, the rope update, the
// history revision and the change handler, on documents of 1 KiB, 10 MiB and 100 MiB; and a
// typed key up to the repainted view. The cost should grow at most logarithmically with size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <cstdlib>
#include <string>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "shell/main_window.hpp"

namespace {

using quillmark::app::EditorView;

struct Fixture {
    explicit Fixture(std::size_t size, bool warm = true) {
        std::string text;
        text.reserve(size);
        while (text.size() < size) text += "The quick brown fox jumps over the lazy dog.\n";
        text.resize(size);
        quillmark::DocumentContent content;
        content.text = quillmark::Rope(text);
        id = *quillmark::app::add_document_entry(window.state(), std::move(content));
        window.show();
        QCoreApplication::processEvents();
        view = window.state().document_views().view(id, quillmark::SplitPane::primary);
        view->setFocus();
        view->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(size / 2));
        if (!warm) return;
        // The first change moves the editor's gap to the caret and builds the history's first
        // revision: a one-time cost that the measured changes should not carry.
        view->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, "x");
        window.state().document_views().buffer(id)->end_edit_step();
        view->viewport()->repaint();
    }

    static quillmark::app::LaunchState launch() {
        quillmark::app::LaunchState state;
        state.profile.profile.settings = quillmark::default_settings();
        state.profile.profile.settings.performance.large_file_restriction = false;
        return state;
    }

    quillmark::app::MainWindow window{quillmark::main_window_config({}, quillmark::Theme::light), launch()};
    quillmark::DocumentId id = 0;
    EditorView* view = nullptr;
};

void one_change(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    auto& buffer = *fixture.window.state().document_views().buffer(fixture.id);
    for (auto _ : state) {
        fixture.view->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, "x");
        buffer.end_edit_step();
    }
    state.SetLabel(std::to_string(state.range(0) >> 10) + " KiB");
}
BENCHMARK(one_change)->Arg(1 << 10)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

// The editor component alone: no change handler and no notifications of the buffer's owner.
void editor_component_alone(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    auto& buffer = *fixture.window.state().document_views().buffer(fixture.id);
    buffer.on_change = nullptr;
    buffer.owner().SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0ul);
    for (auto _ : state) {
        fixture.view->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, "x");
    }
    state.SetLabel(std::to_string(state.range(0) >> 10) + " KiB");
}
// The owner's notifications and the rope on, the change handler off.
void editor_reports_without_handler(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    auto& buffer = *fixture.window.state().document_views().buffer(fixture.id);
    buffer.on_change = nullptr;
    for (auto _ : state) {
        fixture.view->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1ul, "x");
        buffer.end_edit_step();
    }
    state.SetLabel(std::to_string(state.range(0) >> 10) + " KiB");
}
BENCHMARK(editor_reports_without_handler)->Arg(1 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

BENCHMARK(editor_component_alone)->Arg(1 << 10)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void keystroke_to_repaint(benchmark::State& state) {
    Fixture fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(fixture.view, &press);
        fixture.view->viewport()->repaint();
    }
    state.SetLabel(std::to_string(state.range(0) >> 10) + " KiB");
}
BENCHMARK(keystroke_to_repaint)->Arg(1 << 10)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

// The first key typed into a freshly opened document, up to its repaint: it carries the one-time
// costs (the editor's gap moving to the caret, the history's first revision or its limit), which
// should stay those of a copy at most, not of a walk over the text per step.
void first_keystroke_to_repaint(benchmark::State& state) {
    for (auto _ : state) {
        Fixture fixture(static_cast<std::size_t>(state.range(0)), false);
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(fixture.view, &press);
        fixture.view->viewport()->repaint();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(std::to_string(state.range(0) >> 10) + " KiB");
}
BENCHMARK(first_keystroke_to_repaint)
    ->Arg(1 << 20)
    ->Arg(100 << 20)
    ->Arg(200 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
