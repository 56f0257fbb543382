#include "panels/view_openers.hpp"

#include <QMenu>
#include <QWidget>

#include "commands/menu_items.hpp"
#include "panels/side_panel.hpp"

namespace quillmark::app {

void toggle_always_on_top(AppState& state) {
    AppSignals& cells = state.cells();
    const bool on = !cells.always_on_top.peek();
    cells.always_on_top.set(on);
    if (QWidget* window = state.main_window.data()) {
        const bool above = on || cells.window_mode.peek() == WindowMode::post_it;
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above) {
            const bool was_visible = window->isVisible();
            // Changing the flag hides the window; it comes back as it was.
            window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
            if (was_visible) window->show();
        }
    }
    update_settings_and_report(
        state, [on](Settings& settings) { settings.interface.always_on_top = on; },
        on ? "Always on top enabled" : "Always on top disabled");
}

void add_always_on_top_item(QMenu& menu, AppState& state) {
    add_checked_menu_item(menu, "Always on Top", state.cells().always_on_top.peek(), true,
                          [&state] { toggle_always_on_top(state); });
}

void add_side_panel_items(QMenu& menu, AppState& state) {
    AppSignals& cells = state.cells();
    add_checked_menu_item(menu, "Document Map", cells.document_map_shown.peek(), true, [&state] {
        (void)set_document_map_visible(state, !state.cells().document_map_shown.peek());
    });
    add_checked_menu_item(menu, "Function List", cells.function_list_shown.peek(), true, [&state] {
        (void)set_function_list_visible(state, !state.cells().function_list_shown.peek());
    });
}

}  // namespace quillmark::app
