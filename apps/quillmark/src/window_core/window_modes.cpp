/*
 * Switches the window between its modes. set_window_mode resolves the toggle and hands over to
 * apply_window_mode, which stores the mode, adjusts the widget if there is one, then sets the
 * status text and refocuses the editor.
 */
#include "window_core/window_modes.hpp"

#include <QWidget>

namespace quillmark::app {

namespace {

std::string mode_status_text(WindowMode mode) {
    switch (mode) {
        case WindowMode::normal:
            return "Normal window mode restored";
        case WindowMode::full_screen:
            return "Full screen mode \u00b7 Press F11 or use + to exit";
        case WindowMode::post_it:
            return "Post-It mode \u00b7 Press F12 or use + to exit";
        case WindowMode::distraction_free:
            return "Distraction Free Mode \u00b7 Use + to restore the workspace";
    }
    return {};
}

}  // namespace

void set_window_mode(WindowAccess window, WindowMode requested) {
    // Asking for full screen while in Post-It mode goes straight there; only a repeat of the
    // current mode returns to normal.
    apply_window_mode(window, window.cells.window_mode.peek() == requested ? WindowMode::normal : requested);
}

void apply_window_mode(WindowAccess window, WindowMode mode) {
    window.cells.window_mode.set(mode);
    if (QWidget* widget = window.main_window.data()) {
        const bool on_top = mode == WindowMode::post_it || window.cells.always_on_top.peek();
        const bool was_on_top = widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Read before the flag changes, since that change hides the window and a later reading
        // would be false.
        const bool was_visible = widget->isVisible();
        // Changing a window flag hides the window; show it again in the state it should have.
        if (on_top != was_on_top) widget->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
        if (mode == WindowMode::normal) {
            // With nothing to undo, showNormal is skipped, because it would also restore a
            // maximized window.
            if (widget->isFullScreen() || on_top != was_on_top) {
                if (was_visible) widget->showNormal();
            }
        } else if (was_visible) {
            widget->showFullScreen();
        }
    }
    set_status_text(window.cells, mode_status_text(mode));
    refocus_active_editor(window.focus);
}

}  // namespace quillmark::app
