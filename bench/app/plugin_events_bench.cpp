// Window-thread cost of editor events for plugins per keystroke, with 100 open documents and 64
// plugins subscribed to text and selection changes: the observer's look at the editor and the
// queueing of its events, against one key press through the key path alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <fmt/format.h>

#include "app/main_window.hpp"
#include "app_bench_support.hpp"
#include "commands/key_dispatch.hpp"
#include "documents/document_commands.hpp"
#include "documents/document_views.hpp"
#include "plugins/plugin_events.hpp"
#include "quillmark/concurrency/clock.hpp"

namespace {

using namespace quillmark;
using Sci = QsciScintillaBase;

constexpr std::size_t document_count = 100;
constexpr std::size_t subscriber_count = 64;

LoadedPlugin subscriber(std::size_t i) {
    LoadedPlugin plugin;
    plugin.manifest.id = fmt::format("p{:02}", i);
    plugin.manifest.name = plugin.manifest.id;
    plugin.manifest.events = {{PluginEventKind::text_changed, "on_text", {}},
                              {PluginEventKind::selection_changed, "on_selection", {}}};
    return plugin;
}

struct Fixture {
    explicit Fixture(const Clock& clock) : window(main_window_config({}, Theme::light), launch(clock)) {
        app::AppState& state = window.state();
        for (std::size_t i = 1; i < document_count; ++i) {
            DocumentContent content;
            content.text = Rope(fmt::format("document {}\nsome text\n", i));
            (void)app::add_document_entry(state, std::move(content));
        }
        for (std::size_t i = 0; i < subscriber_count; ++i) {
            state.handles.plugins.discovery.plugins.push_back(subscriber(i));
        }
        window.show();
        QCoreApplication::processEvents();
        id = *state.handles.document_store.active_id();
        view = state.document_views().view(id, SplitPane::primary);
        // The openings are left behind: while typing, the queue holds what the last flush left,
        // the merged changes of the keys since.
        (void)app::plugin_events(state).queue.take(app::plugin_events(state).queue.size());
    }
    static app::LaunchState launch(const Clock& clock) {
        app::LaunchState state;
        state.profile.profile.settings = default_settings();
        state.clock = &clock;
        return state;
    }
    void type() {
        view->SendScintilla(Sci::SCI_REPLACESEL, 0ul, "x");
        window.state().document_views().buffer(id)->end_edit_step();
    }

    app::MainWindow window;
    DocumentId id = 0;
    app::EditorView* view = nullptr;
};

// A typed character with the observer and queue behind it. The manual clock never lets the
// flush run, so only the window thread's share is measured; the queue stays merged.
void keystroke_with_plugin_events(benchmark::State& state) {
    ManualClock clock;
    Fixture fixture(clock);
    for (auto _ : state) fixture.type();
    state.counters["queued"] = static_cast<double>(app::plugin_events(fixture.window.state()).queue.size());
}
BENCHMARK(keystroke_with_plugin_events)->Unit(benchmark::kMicrosecond);

// The observer's look and the queueing of one text change, without the editor's own work.
void observer_and_queue(benchmark::State& state) {
    ManualClock clock;
    Fixture fixture(clock);
    fixture.type();
    app::AppState& app_state = fixture.window.state();
    for (auto _ : state) {
        // The remembered revision falls behind, so every run finds a text change to queue.
        app::plugin_events(app_state).seen.documents[fixture.id].revision -= 1;
        app::note_plugin_document_change(app_state, fixture.id);
    }
}
BENCHMARK(observer_and_queue)->Unit(benchmark::kMicrosecond);

// The yardstick: a key press that walks the whole key order and is left to the editor.
void key_press_through_key_path(benchmark::State& state) {
    ManualClock clock;
    Fixture fixture(clock);
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::handle_editor_key_down(fixture.window.state(), SplitPane::primary, event));
    }
}
BENCHMARK(key_press_through_key_path)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
