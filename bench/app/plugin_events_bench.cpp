// Window-thread cost of editor events for plugins per keystroke, with 100 open documents and 64
// plugins subscribed to text and selection changes: the observer's look at the editor and the
// queueing of its events, against one key press through the key path alone. And the time from
// an edit until the delivery thread hands the event to the first and the last handler.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <pthread.h>
#include <wabt/binary-writer.h>
#include <wabt/ir.h>
#include <wabt/stream.h>
#include <wabt/wast-lexer.h>
#include <wabt/wast-parser.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "plugins/plugin_commands.hpp"
#include "plugins/plugin_events.hpp"
#include "plugins/plugin_service.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "shell/key_path.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;
using Sci = QsciScintillaBase;

constexpr std::size_t document_count = 100;
constexpr std::size_t subscriber_count = 64;

// Handlers that return at once, compiled by wabt's own parser.
std::string handler_module() {
    const std::string_view text = R"((module (memory (export "memory") 1)
  (func (export "on_text") (result i32) (i32.const 0))
  (func (export "on_selection") (result i32) (i32.const 0))))";
    wabt::Errors errors;
    const wabt::Features features;
    auto lexer = wabt::WastLexer::CreateBufferLexer("bench.wat", text.data(), text.size(), &errors);
    std::unique_ptr<wabt::Module> module;
    wabt::WastParseOptions options(features);
    if (wabt::Failed(wabt::ParseWatModule(lexer.get(), &module, &errors, &options))) std::abort();
    wabt::MemoryStream stream;
    if (wabt::Failed(
            wabt::WriteBinaryModule(&stream, module.get(), wabt::WriteBinaryOptions(features, true, false, false))))
        std::abort();
    const auto& data = stream.output_buffer().data;
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The machine's clock, which also notes when the delivery thread starts a handler (it reads the
// clock then): the first and the newest start since it was last reset.
class HandlerStartClock final : public Clock {
public:
    [[nodiscard]] Instant now() const override {
        const Instant time = system_clock().now();
        if (on_delivery_thread()) {
            const auto ticks = time.time_since_epoch().count();
            auto none = decltype(ticks){0};
            (void)first.compare_exchange_strong(none, ticks);
            last.store(ticks);
            starts.fetch_add(1);
        }
        return time;
    }
    [[nodiscard]] WallTime wall_now() const override { return system_clock().wall_now(); }
    [[nodiscard]] ClockWatch watch(std::mutex& mutex, std::condition_variable& cv) const override {
        return system_clock().watch(mutex, cv);
    }
    void wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline) const override {
        system_clock().wait_until(lock, cv, deadline);
    }
    void reset() const {
        first.store(0);
        last.store(0);
        starts.store(0);
    }

    mutable std::atomic<Instant::rep> first{0}, last{0};
    mutable std::atomic<std::size_t> starts{0};

private:
    static bool on_delivery_thread() {
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        return app::plugin_event_thread_name.substr(0, 15) == name;
    }
    void unwatch(std::uint64_t) const override {}
};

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
            app::plugin_registry(state).discovery.plugins.push_back(subscriber(i));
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
        app::note_plugin_document_change(app::plugin_events(app_state), fixture.id);
    }
}
BENCHMARK(observer_and_queue)->Unit(benchmark::kMicrosecond);

// From a typed character to the delivery thread's start of the first and of the last of the 64
// handlers, on the machine's clock: the observer queues the change, the 40 ms flush timer hands
// the batch to the delivery thread, which runs the handlers one after the other.
void edit_to_handler_latency(benchmark::State& state) {
    const std::filesystem::path module =
        std::filesystem::temp_directory_path() / fmt::format("quillmark-events-bench-{}.wasm", ::getpid());
    std::ofstream(module, std::ios::binary) << handler_module();
    HandlerStartClock clock;
    Fixture fixture(clock);
    for (LoadedPlugin& plugin : app::plugin_registry(fixture.window.state()).discovery.plugins)
        plugin.module_path = module;
    app::PluginEvents& events = app::plugin_events(fixture.window.state());
    const auto settle = [&] {
        while (events.delivery_running || events.flush_scheduled || !events.queue.empty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    settle();
    double first_ms = 0, last_ms = 0;
    std::size_t handlers = 0;
    for (auto _ : state) {
        clock.reset();
        const Instant edit = clock.now();
        fixture.type();
        settle();
        const auto since_edit = [&](Instant::rep ticks) {
            return std::chrono::duration<double, std::milli>(Instant(Instant::duration(ticks)) - edit).count();
        };
        first_ms += since_edit(clock.first.load());
        last_ms += since_edit(clock.last.load());
        handlers += clock.starts.load();
    }
    const auto per_edit = [&](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
    state.counters["edit_to_first_handler_ms"] = per_edit(first_ms);
    state.counters["edit_to_last_handler_ms"] = per_edit(last_ms);
    state.counters["handlers"] = per_edit(static_cast<double>(handlers));
    std::filesystem::remove(module);
}
BENCHMARK(edit_to_handler_latency)->Unit(benchmark::kMillisecond)->Iterations(20);

// The yardstick: a key press that walks the whole key order and is left to the editor.
void key_press_through_key_path(benchmark::State& state) {
    ManualClock clock;
    Fixture fixture(clock);
    app::EditorView* view = fixture.window.findChild<app::EditorView*>();
    if (view == nullptr) {
        state.SkipWithError("no editor view");
        return;
    }
    for (auto _ : state) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        benchmark::DoNotOptimize(QCoreApplication::sendEvent(view, &event));
    }
}
BENCHMARK(key_press_through_key_path)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
