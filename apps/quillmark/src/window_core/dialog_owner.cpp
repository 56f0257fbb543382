/*
 * Searches one list of tool windows twice, first for keyboard focus and then for mere visibility,
 * and falls back to the main window.
 */
#include "window_core/dialog_owner.hpp"

#include <QApplication>
#include <QWidget>

#include <array>

namespace quillmark::app {

QWidget* dialog_parent_window(WindowAccess window) {
    AppSignals& cells = window.cells;
    // The fixed search order of the tool windows.
    const std::array<const WindowSignal*, 20> windows = {
        &cells.run_window,
        &cells.agent_plan_window,
        &cells.alert_window,
        &cells.page_setup_window,
        &cells.style_configurator_window,
        &cells.preferences_window,
        &cells.go_to_window,
        &cells.windows_dialog_window,
        &cells.summary_window,
        &cells.about_window,
        &cells.debug_info_window,
        &cells.plugin_admin_window,
        &cells.plugin_result_window,
        &cells.run_macro_window,
        &cells.save_macro_window,
        &cells.modify_macro_window,
        &cells.shortcut_mapper_window,
        &cells.column_editor_window,
        &cells.context_menu_window,
        &cells.find_window,
    };
    for (const WindowSignal* tool : windows) {
        QWidget* widget = tool->peek().data();
        const QWidget* focus = QApplication::focusWidget();
        // An active window is not enough: the focused widget must also sit in the same top-level
        // window. A null widget is skipped.
        if (widget && widget->isActiveWindow() && focus && focus->window() == widget->window()) return widget;
    }
    // No tool window has the focus. The first visible one in list order wins: with Go To and Find
    // both showing, Go To is returned.
    for (const WindowSignal* tool : windows) {
        QWidget* widget = tool->peek().data();
        if (widget && widget->isVisible()) return widget;
    }
    return window.main_window.data();
}

}  // namespace quillmark::app
