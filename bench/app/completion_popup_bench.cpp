// Key-to-popup latency of word completion in a 4 MiB document: from the Ctrl+Enter press on the
// editor until the completion list shows, then Escape closes it again for the next round.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QKeyEvent>

#include <fstream>
#include <functional>

#include "../completion_text.hpp"
#include "app_bench_support.hpp"
#include "editor/document_views.hpp"
#include "quillmark/editing/completion_lists.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::app;
using Sci = QsciScintillaBase;

// Runs the event loop until the condition holds or the time is up; answers whether it held.
bool wait_for(const std::function<bool()>& condition, qint64 milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition that came true in the last turn counts even when the time is
    // up.
    return condition();
}

// The events can live on the stack because sendEvent runs the handlers before it returns.
void press(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&target, &up);
}

// Searches the whole child tree by object name on each call; a box that exists but is hidden does
// not count.
bool popup_shown(MainWindow& window) {
    for (QFrame* box : window.findChildren<QFrame*>(QStringLiteral("completion_box"))) {
        if (box->isVisible()) return true;
    }
    return false;
}

void BM_WordCompletionKeyToPopup4MiB(benchmark::State& run) {
    const auto file = std::filesystem::temp_directory_path() / "quillmark-completion-bench.txt";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the window gets the path.
    std::ofstream(file, std::ios::binary) << quillmark::bench::completion_document_text();
    LaunchState launch;
    launch.launch_targets = DocumentLaunchTargets{{file}, {}};
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    AppState& state = window.state();
    if (!wait_for([&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 60'000)) {
        run.SkipWithError("the document did not open");
        return;
    }
    // Dereferenced without a check, since the wait above ended with the path in the store.
    const DocumentId id = *state.handles.document_store.find_document_by_path(file);
    EditorView& view = *state.document_views().view(id, SplitPane::primary);
    (void)wait_for([&] { return view.SendScintilla(Sci::SCI_GETLENGTH) > 0; }, 60'000);
    view.setFocus();
    for (auto _ : run) {
        // Each round starts from the document's end, and the jump there comes before the clock
        // starts.
        view.SendScintilla(Sci::SCI_DOCUMENTEND);
        QElapsedTimer timer;
        timer.start();
        press(view, Qt::Key_Return, Qt::ControlModifier);
        // The condition is tested before the first turn of the loop, so a list shown during the
        // key press itself adds no event processing to the time.
        if (!wait_for([&] { return popup_shown(window); }, 60'000)) {
            run.SkipWithError("the completion list did not show");
            break;
        }
        // Nanoseconds become seconds: 25,000,000 ns is passed on as 0.025 and printed as 25 ms.
        run.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Closing is not timed, but the next round needs it: a list still visible would end that
        // wait at once.
        press(view, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_WordCompletionKeyToPopup4MiB)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
