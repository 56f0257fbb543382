// What the window thread spends from a typed key, a Page Down or a caret blink until the editor's
// view is repainted, in a 1 KiB file, a 100 MiB file of short lines and a 100 MiB file of 100 KiB
// lines, against the editor component alone (a bare QsciScintilla of the same size, text and
// font, with nothing of ours around it): `x_floor` is the ratio. The counters `paints` and
// `painted_kpx` say how many paint events the key caused and how many thousand pixels they
// covered, over every widget of the window. `BM_KeyWorkToStill` is the window thread's CPU time
// for one typed key in a file of long lines from the key until the view is still again (the
// key's own repaint, the syntax result that follows it and what the editor component does after
// its paint), against the same key in a file of short lines of the same size (`x_short_lines`),
// with the bytes the key restyled (`styled_kb`). Offscreen.
#include <benchmark/benchmark.h>
#include <time.h>

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"

namespace {

using quillmark::app::EditorView;
using Sci = QsciScintillaBase;

std::string sample_text(std::size_t size, std::size_t line_bytes) {
    std::string line;
    while (line.size() + 1 < line_bytes) line += "The quick brown fox jumps over the lazy dog, 0123456789. ";
    line.resize(line_bytes - 1);
    line += '\n';
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += line;
    text.resize(size);
    return text;
}

// Counts the paint events of every widget and the area they cover; with QM_PAINT_TRACE set, by
// widget too (class and object name), printed at the end.
class PaintCounter : public QObject {
public:
    long paints = 0;
    long pixels = 0;
    std::map<std::string, std::pair<long, long>> by_widget;
    bool report = false;

    ~PaintCounter() override {
        if (!report || std::getenv("QM_PAINT_TRACE") == nullptr) return;
        for (const auto& [name, counts] : by_widget) {
            std::fprintf(stderr, "%8ld paints %10ld px  %s\n", counts.first, counts.second, name.c_str());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (std::getenv("QM_PAINT_TRACE") != nullptr &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
             event->type() == QEvent::LayoutRequest || event->type() == QEvent::UpdateRequest)) {
            auto& entry = by_widget[std::string("event ") + std::to_string(event->type()) + " " +
                                    watched->metaObject()->className() + " " + watched->objectName().toStdString()];
            ++entry.first;
        }
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            const long area = static_cast<long>(r.width()) * r.height();
            pixels += area;
            if (std::getenv("QM_PAINT_TRACE") != nullptr) {
                auto& entry = by_widget[std::string(watched->metaObject()->className()) + " " +
                                        watched->objectName().toStdString()];
                ++entry.first;
                entry.second += area;
            }
        }
        return false;
    }
};

// Turns the event loop until nothing is left to do (repaints included).
void settle() {
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Turns it until a round of turns paints nothing more: rows painted a few at a time have all come.
void settle_until_still() {
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    for (int round = 0; round < 100000; ++round) {
        counter.paints = 0;
        settle();
        if (counter.paints == 0) break;
    }
    qApp->removeEventFilter(&counter);
}

void press(QWidget& target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &up);
}

struct Window {
    explicit Window(const std::string& text) {
        quillmark::DocumentContent content;
        content.text = quillmark::Rope(text);
        id = *quillmark::app::add_document_entry(window.state(), std::move(content));
        window.resize(1280, 900);
        window.show();
        settle();
        buffer = window.state().document_views().buffer(id);
        while (buffer->loading()) settle();
        view = window.state().document_views().view(id, quillmark::SplitPane::primary);
        view->setFocus();
        // Every row painted once: the screen's layouts are made before anything is timed.
        settle_until_still();
    }

    static quillmark::app::LaunchState launch() {
        quillmark::app::LaunchState state;
        state.profile.profile.settings = quillmark::default_settings();
        state.profile.profile.settings.performance.large_file_restriction = false;
        return state;
    }

    quillmark::app::MainWindow window{quillmark::main_window_config({}, quillmark::Theme::light), launch()};
    quillmark::DocumentId id = 0;
    quillmark::app::EditorBuffer* buffer = nullptr;
    EditorView* view = nullptr;
};

// The component alone, with the editor view's font and size.
struct Bare {
    Bare(const std::string& text, const QsciScintilla& like) {
        editor.resize(like.size());
        editor.setFont(like.font());
        editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
        editor.SendScintilla(Sci::SCI_SETLAYOUTCACHE, static_cast<unsigned long>(Sci::SC_CACHE_PAGE));
        editor.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
        editor.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        editor.show();
        editor.setFocus();
        settle_until_still();
    }
    QsciScintilla editor;
};

template <class Action>
double timed_ms(Action action) {
    QElapsedTimer clock;
    clock.start();
    action();
    settle();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

enum class Input { key, page_down };

void repaint_after(benchmark::State& state, std::size_t size, std::size_t line_bytes, Input input) {
    const std::string text = sample_text(size, line_bytes);
    Window window(text);
    Bare bare(text, *window.view);
    const auto act = [&](QWidget& target) {
        if (input == Input::key) {
            press(target, Qt::Key_X, QStringLiteral("x"));
        } else {
            press(target, Qt::Key_PageDown);
        }
    };
    PaintCounter counter;
    counter.report = true;
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        window.view->window()->activateWindow();
        window.view->setFocus();
        // The focus's own repaints come before the clock starts.
        settle_until_still();
        qApp->installEventFilter(&counter);
        const double seconds = timed_ms([&] { act(*window.view); }) / 1e3;
        qApp->removeEventFilter(&counter);
        ours += seconds;
        state.SetIterationTime(seconds);
        bare.editor.activateWindow();
        bare.editor.setFocus();
        settle_until_still();
        floor += timed_ms([&] { act(bare.editor); }) / 1e3;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["x_floor"] = ours / floor;
    state.counters["paints"] = static_cast<double>(counter.paints) / n;
    state.counters["painted_kpx"] = static_cast<double>(counter.pixels) / n / 1e3;
}

void BM_KeyToRepaint(benchmark::State& state) {
    repaint_after(state, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                  Input::key);
}
void BM_PageDownToRepaint(benchmark::State& state) {
    repaint_after(state, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)),
                  Input::page_down);
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One turn of the event loop that sleeps until something arrives (at most 10 ms), so that
// waiting costs the thread no CPU time.
void wait_for_events() {
    QTimer::singleShot(10, qApp, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Turns the event loop until `quiet` passes without a paint: rows painted a few at a time, and
// the component's own timers after a paint, have all come.
void run_until_still(std::chrono::milliseconds quiet) {
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    QElapsedTimer since;
    since.start();
    long seen = 0;
    while (since.elapsed() < quiet.count()) {
        wait_for_events();
        if (counter.paints != seen) {
            seen = counter.paints;
            since.restart();
        }
    }
    qApp->removeEventFilter(&counter);
}

constexpr std::chrono::milliseconds still_after{300};

// The window with its first syntax result applied and every row painted.
void settle_syntax(Window& window) {
    const auto& syntax = *window.window.state().syntax;
    while (syntax.applied_results == 0) wait_for_events();
    run_until_still(still_after);
}

// One key at the caret, then the event loop until the syntax result for it is in and the view is
// still: the window thread's CPU time for all of it.
double key_work_ms(Window& window, PaintCounter& counter) {
    const auto& syntax = *window.window.state().syntax;
    const std::size_t applied = syntax.applied_results;
    const double start = thread_cpu_ms();
    qApp->installEventFilter(&counter);
    press(*window.view, Qt::Key_X, QStringLiteral("x"));
    while (syntax.applied_results == applied) wait_for_events();
    run_until_still(still_after);
    qApp->removeEventFilter(&counter);
    return thread_cpu_ms() - start;
}

void BM_KeyWorkToStill(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    double floor = 0;
    {
        Window short_lines(sample_text(size, 58));
        settle_syntax(short_lines);
        PaintCounter ignored;
        constexpr int keys = 3;
        for (int key = 0; key < keys; ++key) floor += key_work_ms(short_lines, ignored);
        floor /= keys;
    }
    Window long_lines(sample_text(size, static_cast<std::size_t>(state.range(1))));
    settle_syntax(long_lines);
    const auto& syntax = *long_lines.window.state().syntax;
    const std::size_t styled_before = syntax.styled_bytes;
    PaintCounter counter;
    double ours = 0;
    for (auto _ : state) {
        const double spent = key_work_ms(long_lines, counter);
        ours += spent;
        state.SetIterationTime(spent / 1e3);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = ours / n;
    state.counters["floor_cpu_ms"] = floor;
    state.counters["x_short_lines"] = ours / n / floor;
    state.counters["styled_kb"] = static_cast<double>(syntax.styled_bytes - styled_before) / n / 1e3;
    state.counters["paints"] = static_cast<double>(counter.paints) / n;
    state.counters["painted_kpx"] = static_cast<double>(counter.pixels) / n / 1e3;
}

BENCHMARK(BM_KeyToRepaint)
    ->Args({1 << 10, 58})
    ->Args({100 << 20, 58})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(BM_KeyToRepaint)->Args({100 << 20, 100 << 10})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageDownToRepaint)->Args({100 << 20, 58})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_KeyWorkToStill)
    ->Args({100 << 20, 100 << 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
