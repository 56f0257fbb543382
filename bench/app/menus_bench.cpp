// Window-thread cost of the document tables and of the menus built at each click: Windows dialog
// and Document List rows for 2,000 open documents after a revision bump, against building the
// unsorted Windows dialog rows alone (the sort should stay within twice that); and building the
// View menu against building the File menu.
#include <benchmark/benchmark.h>

#include <QMenu>

#include "app_bench_support.hpp"
#include "editor/document_commands.hpp"
#include "editor_area/windows_dialog.hpp"
#include "menus/file_menu.hpp"
#include "menus/view_menu.hpp"
#include "panels/document_list_panel.hpp"
#include "shell/main_window.hpp"

namespace {

using namespace quillmark;
using namespace quillmark::app;

// An empty command line has to parse to `LaunchOptions`; with another alternative in the variant,
// `std::get` throws.
MainWindowConfig config() { return main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light); }

struct Window {
    Window() : window(config(), LaunchState{}) {
        for (int i = 0; i < 2000; ++i) {
            DocumentContent content;
            // 7919 shares no factor with 2000, so the products modulo 2000 hit each number from 0
            // to 1999 once, out of order: i = 0, 1, 2, 3 give 0, 1919, 1838, 1757. Names are thus
            // unique and the sorts get shuffled input. The largest product, 1999 * 7919, still
            // fits an int.
            content.text = Rope("document " + std::to_string((i * 7919) % 2000) + "\n");
            content.path = std::filesystem::path("/bench") / ("file" + std::to_string((i * 7919) % 2000) + ".txt");
            (void)add_document_entry(window.state(), std::move(content));
        }
    }
    MainWindow window;
};

// Built on the first call, which each benchmark makes ahead of its timed loop, then shared, so
// state one benchmark changes is seen by those after it.
Window& shared_window() {
    static Window window;
    return window;
}

// Called inside the timed loops, so each pass asks for its rows at a new revision.
void bump(AppState& state) {
    state.cells().editor_revision.update([](std::uint64_t& r) { ++r; });
}

void BM_WindowsDialogRowsUnsorted(benchmark::State& run) {
    AppState& state = shared_window().window.state();
    for (auto _ : run) {
        bump(state);
        benchmark::DoNotOptimize(windows_dialog_entries(state));
    }
}
BENCHMARK(BM_WindowsDialogRowsUnsorted)->Unit(benchmark::kMillisecond);

void BM_WindowsDialogRowsSortedByName(benchmark::State& run) {
    AppState& state = shared_window().window.state();
    for (auto _ : run) {
        bump(state);
        benchmark::DoNotOptimize(sorted_windows_dialog_entries(state, WindowsDialogColumn::name, false));
    }
}
BENCHMARK(BM_WindowsDialogRowsSortedByName)->Unit(benchmark::kMillisecond);

void BM_DocumentListRowsSortedByName(benchmark::State& run) {
    AppState& state = shared_window().window.state();
    // Stays set on the shared window after this benchmark ends.
    state.handles.settings.settings.document_list.sort = DocumentListSort::name;
    for (auto _ : run) {
        bump(state);
        benchmark::DoNotOptimize(document_list_rows(state));
    }
}
BENCHMARK(BM_DocumentListRowsSortedByName)->Unit(benchmark::kMillisecond);

template <void (*Build)(QMenu&, AppState&)>
void BM_BuildMenu(benchmark::State& run) {
    AppState& state = shared_window().window.state();
    QMenu menu;
    for (auto _ : run) {
        // `clear()` deletes the menu's own actions but not child submenus, which would pile up
        // from pass to pass. `findChildren` returns a separate list, so deleting does not disturb
        // the loop. This teardown counts in the measured time.
        for (QMenu* child : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete child;
        menu.clear();
        Build(menu, state);
    }
}
BENCHMARK(BM_BuildMenu<build_view_menu>)->Name("BM_BuildViewMenu")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildMenu<build_file_menu>)->Name("BM_BuildFileMenu")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return quillmark::bench::run_app_benchmarks(argc, argv); }
