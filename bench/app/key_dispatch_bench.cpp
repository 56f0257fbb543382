// Cost of one key press through the editor's full key order with every chord in use: all 52
// shortcut commands bound, plus saved macros and saved external commands with chords. The press
// matches nothing, so every step is tried before the editor would get the key. Also the cost of
// compiling the chords again, which happens once per settings change.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include <fmt/format.h>

#include "app_bench_support.hpp"
#include "editor/document_views.hpp"
#include "quillmark/commands/key_dispatch.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;

constexpr std::size_t saved_count = 20;

Settings every_chord_bound() {
    Settings settings = default_settings();
    // The five commands without a default chord get one, so all 52 are compared.
    set_shortcut_text(settings.shortcuts, ShortcutCommand::toggle_distraction_free, "Ctrl+Alt+F5");
    for (std::size_t i = 0; i < 4; ++i) {
        const auto command =
            static_cast<ShortcutCommand>(static_cast<std::size_t>(ShortcutCommand::insert_date_time_short) + i);
        set_shortcut_text(settings.shortcuts, command, fmt::format("Ctrl+Alt+F{}", i + 1));
    }
    for (std::size_t i = 0; i < saved_count; ++i) {
        settings.saved_macros.push_back(
            NamedMacro{fmt::format("macro {}", i), fmt::format("Alt+Shift+F{}", i + 1), {}});
        settings.external_commands.push_back(
            ExternalCommand{fmt::format("command {}", i), fmt::format("Ctrl+Shift+F{}", i + 1), "true"});
    }
    return settings;
}

struct Fixture {
    Fixture() {
        window.show();
        QCoreApplication::processEvents();
    }
    static app::LaunchState launch() {
        app::LaunchState state;
        state.profile.profile.settings = every_chord_bound();
        return state;
    }
    app::MainWindow window{main_window_config({}, Theme::light), launch()};
};

// Ctrl+Alt+Shift+M is bound nowhere: the press walks the whole order and is left to the editor.
// The shell has registered every entry, so the saved chords are compared as in a complete program.
void full_key_order_miss(benchmark::State& state) {
    Fixture fixture;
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
BENCHMARK(full_key_order_miss)->Unit(benchmark::kNanosecond);

// The compiled table alone: saved commands, saved macros and the 52 shortcuts compared.
void chord_table_lookup(benchmark::State& state) {
    const Settings settings = every_chord_bound();
    const KeyChordTable table(chord_bindings(settings));
    const KeyPress press{"M", true, true, true};
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.find_external_command(press));
        benchmark::DoNotOptimize(table.find_saved_macro(press));
        benchmark::DoNotOptimize(table.shortcuts().find(press));
    }
}
BENCHMARK(chord_table_lookup)->Unit(benchmark::kNanosecond);

// What caching saves: compiling every chord text again, as a press after a settings change does.
void chord_table_compile(benchmark::State& state) {
    const Settings settings = every_chord_bound();
    for (auto _ : state) benchmark::DoNotOptimize(KeyChordTable(chord_bindings(settings)));
}
BENCHMARK(chord_table_compile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
