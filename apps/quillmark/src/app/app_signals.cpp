/*
 * Builds the start state of the main window's signals from the settings, the launch options and
 * the caller's start-up values. make_app_signals allocates the cells with the defaults written in
 * the struct, then overwrites those that have a stored or launched value; the rest keep their
 * defaults. Order matters near the end, because the side page and the left dock page are derived
 * from panel flags set a few lines earlier. focus_held_by_dialog later reads four of the window
 * cells to tell whether a dialog is open.
 */
#include "app/app_signals.hpp"

#include <algorithm>

namespace quillmark::app {

std::unique_ptr<AppSignals> make_app_signals(const SignalStart& start) {
    auto cells = std::make_unique<AppSignals>();
    AppSignals& s = *cells;
    const Settings& settings = start.settings;
    for (std::size_t i = 0; i < shortcut_command_count; ++i) {
        // The cell index is the index in shortcut_commands, so both arrays must keep the same
        // order and length.
        s.shortcut_chord_texts[i].set(std::string(shortcut_commands[i].default_chord));
    }
    s.file_search_folder.set(start.current_folder);
    // Without a notice the cell keeps its default, "Ready".
    if (start.startup_status) s.status_text.set(*start.startup_status);

    const auto& transparency = settings.search_transparency;
    // Packs two values into one number: enabled with mode 2 gives 1 | (2 << 8) = 513.
    s.find_transparency.set(FindTransparency{
        static_cast<std::uint16_t>((transparency.enabled ? 1 : 0) | (static_cast<unsigned>(transparency.mode) << 8)),
        transparency.alpha});

    // The preference wins; without it the launch option decides.
    s.always_on_top.set(settings.interface.always_on_top || start.options.always_on_top);
    s.tab_bar_hidden.set(start.options.no_tab_bar);

    s.interface_flag_a.set(settings.interface.synchronize_vertical_scrolling);
    s.interface_flag_b.set(settings.interface.synchronize_horizontal_scrolling);
    s.left_dock_width.set(settings.interface.left_dock_width);
    s.right_dock_width.set(settings.interface.right_dock_width);
    s.bottom_dock_height.set(settings.interface.bottom_dock_height);

    s.find_history.set(settings.search_history.find);
    s.replace_history.set(settings.search_history.replace);
    s.file_search_filters.set(settings.file_search.excluded_folders);
    s.file_search_respect_gitignore.set(settings.file_search.respect_gitignore);
    s.file_search_skip_binary.set(settings.file_search.skip_binary_files);

    // Panels come back open only when both their carry-over preference and their state say so.
    const auto& carry = settings.multi_instance.panel_state;
    s.document_list_shown.set(carry.document_list && settings.document_list.visible);
    s.workspace_panel_shown.set(carry.folder_as_workspace && settings.multi_instance.workspace_visible);
    s.document_map_shown.set(carry.document_map && settings.multi_instance.document_map_visible);
    s.function_list_shown.set(carry.function_list && settings.multi_instance.function_list_visible);

    // Position in this array is the page number, so reordering it changes what side_panel_page
    // means. The last three flags are still at their defaults here.
    const std::array<bool, 6> pages = {s.document_list_shown.peek(),   s.function_list_shown.peek(),
                                       s.document_map_shown.peek(),    s.markdown_preview_shown.peek(),
                                       s.character_panel_shown.peek(), s.clipboard_history_shown.peek()};
    const auto first_shown = std::ranges::find(pages, true);
    // With the function list and the document map both shown, the first match is index 1. Page 0
    // also stands for no panel shown.
    s.side_panel_page.set(first_shown == pages.end() ? 0 : static_cast<std::uint8_t>(first_shown - pages.begin()));

    s.document_list_sort.set(static_cast<std::uint8_t>(settings.document_list.sort));
    s.document_list_descending.set(settings.document_list.descending);
    s.document_list_option_a.set(settings.document_list.show_extension);
    s.document_list_option_b.set(settings.document_list.show_path);

    bool any_project_panel = false;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool shown = carry.project_panels && settings.project_panel_visible[i];
        s.project_panel_shown[i].set(shown);
        any_project_panel = any_project_panel || shown;
    }
    // The workspace panel wins the left dock when both it and a project panel come back.
    s.left_dock_project_page.set(!s.workspace_panel_shown.peek() && any_project_panel);
    // Limits a stored index to the three panels: 7 becomes 2.
    s.active_project_panel.set(std::min<std::uint64_t>(settings.active_project_panel, 2));
    return cells;
}

// A QPointer turns null when its widget is destroyed, so a deleted dialog stops counting by
// itself, while one that is merely hidden still counts.
bool focus_held_by_dialog(const AppSignals& cells) {
    return !cells.preferences_window.peek().isNull() || !cells.style_configurator_window.peek().isNull() ||
           !cells.context_menu_window.peek().isNull() || !cells.windows_dialog_window.peek().isNull();
}

}  // namespace quillmark::app
