#include "window_core/app_signals.hpp"

namespace quillmark::app {

std::unique_ptr<AppSignals> make_app_signals(const SignalStart& start) {
    auto cells = std::make_unique<AppSignals>();
    AppSignals& s = *cells;
    const Settings& settings = start.settings;
    if (start.startup_status) s.status_text.set(*start.startup_status);

    // The preference wins; without it the launch option decides.
    s.always_on_top.set(settings.interface.always_on_top || start.options.always_on_top);
    s.tab_bar_hidden.set(start.options.no_tab_bar);
    s.title_suffix.set(start.options.title_suffix);

    s.synchronize_vertical_scrolling.set(settings.interface.synchronize_vertical_scrolling);
    s.synchronize_horizontal_scrolling.set(settings.interface.synchronize_horizontal_scrolling);
    s.left_dock_width.set(settings.interface.left_dock_width);
    s.right_dock_width.set(settings.interface.right_dock_width);
    s.bottom_dock_height.set(settings.interface.bottom_dock_height);

    // Panels come back open only when both their carry-over preference and their state say so.
    const auto& carry = settings.multi_instance.panel_state;
    s.document_list_shown.set(carry.document_list && settings.document_list.visible);
    // Folder as Workspace shows once a run indexes roots; the saved flag is only written.
    s.workspace_panel_shown.set(false);
    s.document_map_shown.set(carry.document_map && settings.multi_instance.document_map_visible);
    s.function_list_shown.set(carry.function_list && settings.multi_instance.function_list_visible);

    bool any_project_panel = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool shown = carry.project_panels && settings.project_panel_visible[i];
        s.project_panel_shown[i].set(shown);
        any_project_panel = any_project_panel || shown;
    }
    // Folder as Workspace wins the left dock when both are shown.
    s.left_dock_project_page.set(!s.workspace_panel_shown.peek() && any_project_panel);
    return cells;
}

bool focus_held_by_dialog(const AppSignals& cells) {
    return !cells.preferences_window.peek().isNull() || !cells.style_configurator_window.peek().isNull() ||
           !cells.context_menu_window.peek().isNull() || !cells.windows_dialog_window.peek().isNull();
}

}  // namespace quillmark::app
