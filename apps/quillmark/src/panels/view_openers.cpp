/*
 * Flips the always-on-top signal, brings the native window flag into line with it, then hands the
 * settings store the change together with the message to report.
 */
#include "panels/view_openers.hpp"

#include <QWidget>

namespace quillmark::app {

void toggle_always_on_top(PanelAccess panels) {
    AppSignals& cells = panels.window.cells;
    const bool on = !cells.always_on_top.peek();
    cells.always_on_top.set(on);
    if (QWidget* window = panels.window.main_window.data()) {
        const bool above = on || cells.window_mode.peek() == WindowMode::post_it;
        // In Post-It mode switching off gives false || true = true, so a window already on top is
        // not hidden and shown again.
        if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != above) {
            const bool was_visible = window->isVisible();
            // Changing the flag hides the window; it comes back as it was.
            window->setWindowFlag(Qt::WindowStaysOnTopHint, above);
            if (was_visible) window->show();
        }
    }
    update_settings_and_report(
        panels.settings, [on](Settings& settings) { settings.interface.always_on_top = on; },
        on ? "Always on top enabled" : "Always on top disabled");
}

}  // namespace quillmark::app
