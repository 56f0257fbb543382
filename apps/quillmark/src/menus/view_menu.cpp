#include "menus/view_menu.hpp"

#include <QMenu>

#include <array>

#include <fmt/format.h>

#include "commands/menu_items.hpp"
#include "documents/tab_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/split_commands.hpp"
#include "files/file_commands.hpp"
#include "instance/tray.hpp"
#include "panels/document_list_panel.hpp"
#include "panels/summary_window.hpp"
#include "panels/view_openers.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/files/file_modes.hpp"
#include "sessions/workspace_panel.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

// "+2 pt", "+0 pt", "-3 pt": the sign is always shown.
std::string zoom_text(std::int8_t step) { return fmt::format("Current zoom: {:+} pt", static_cast<int>(step)); }

void build_show_symbol(QMenu& menu, AppState& state) {
    const EditorPreferences& editor = state.handles.settings.settings.editor;
    const bool spaces = editor.show_whitespace, ends = editor.show_end_of_line;
    add_checked_menu_item(menu, "Show Space and Tab", spaces && !ends, true,
                          [&state] { show_space_and_tab_symbols(state); });
    add_checked_menu_item(menu, "Show End of Line", ends && !spaces, true,
                          [&state] { show_end_of_line_symbols(state); });
    add_checked_command_item(menu, state, "Show All Characters", WindowCommand::show_all_characters, spaces && ends);
    menu.addSeparator();
    add_checked_menu_item(menu, "Show Indent Guide", editor.show_indent_guides, true,
                          [&state] { toggle_indent_guides(state); });
    add_checked_menu_item(menu, "Show Wrap Symbol", editor.show_wrap_symbols, true,
                          [&state] { toggle_wrap_symbols(state); });
}

void build_zoom(QMenu& menu, AppState& state) {
    add_menu_note(menu, zoom_text(state.cells().editor_zoom.peek()));
    menu.addSeparator();
    for (const WindowCommand command : {WindowCommand::zoom_in, WindowCommand::zoom_out, WindowCommand::zoom_restore}) {
        add_command_item(menu, state, command);
    }
}

void build_tab(QMenu& menu, AppState& state) {
    const SplitLayout& layout = state.cells().split_layout.peek();
    const SplitView& view = layout.view(layout.active_view);
    const std::size_t count = view.tabs.size();
    const bool has_active = view.active.has_value();
    static constexpr std::array<const char*, 9> ordinals = {"1st Tab", "2nd Tab", "3rd Tab", "4th Tab", "5th Tab",
                                                            "6th Tab", "7th Tab", "8th Tab", "9th Tab"};
    for (std::size_t i = 0; i < ordinals.size(); ++i) {
        add_menu_item(menu, ordinals[i], i < count,
                      [&state, i] { navigate_tabs_in_active_pane(state, TabNavigation::by_index, i); });
    }
    menu.addSeparator();
    const std::pair<const char*, TabNavigation> steps[] = {{"First Tab", TabNavigation::first},
                                                           {"Last Tab", TabNavigation::last},
                                                           {"Next Tab", TabNavigation::next},
                                                           {"Previous Tab", TabNavigation::previous}};
    for (const auto& [label, kind] : steps) {
        add_menu_item(menu, label, count > 0, [&state, kind] { navigate_tabs_in_active_pane(state, kind); });
    }
    menu.addSeparator();
    const std::pair<const char*, TabMove> moves[] = {{"Move to Start", TabMove::to_start},
                                                     {"Move to End", TabMove::to_end},
                                                     {"Move Tab Forward", TabMove::forward},
                                                     {"Move Tab Backward", TabMove::backward}};
    for (const auto& [label, move] : moves) {
        add_menu_item(menu, label, count >= 2 && has_active, [&state, move] { move_active_tab(state, move); });
    }
    menu.addSeparator();
    const auto colour = [&state](std::uint8_t value) {
        // Read again when chosen: the active tab of that moment.
        const SplitLayout& now = state.cells().split_layout.peek();
        if (const auto id = now.view(now.active_view).active) set_tab_color(state, *id, value);
    };
    for (std::uint8_t c = 0; c < 5; ++c) {
        add_menu_item(menu, fmt::format("Apply Color {}", c + 1), has_active, [colour, c] { colour(c); });
    }
    add_menu_item(menu, "Remove Color", has_active, [colour] { colour(no_tab_color); });
}

void build_fold(QMenu& menu, AppState& state) {
    const std::pair<const char*, ShortcutCommand> items[] = {
        {"Toggle fold at caret", ShortcutCommand::toggle_fold},
        {"Collapse all folds", ShortcutCommand::collapse_all_folds},
        {"Expand all folds", ShortcutCommand::expand_all_folds},
    };
    bool first = true;
    for (const auto& [label, command] : items) {
        add_command_item(menu, state, label, command);
        if (first) menu.addSeparator();
        first = false;
    }
}

}  // namespace

void build_view_menu(QMenu& menu, AppState& state) {
    AppSignals& cells = state.cells();
    const SplitLayout& layout = cells.split_layout.peek();
    const bool is_split = layout.is_split();
    const SplitPane active_view = layout.active_view;
    const std::optional<DocumentId> active_tab = layout.view(active_view).active;

    add_always_on_top_item(menu, state);
    add_command_item(menu, state, "Toggle Full Screen Mode", ShortcutCommand::toggle_full_screen);
    add_command_item(menu, state, "Post-It", ShortcutCommand::toggle_post_it);
    add_command_item(menu, state, "Distraction Free Mode", ShortcutCommand::toggle_distraction_free);
    add_menu_item(menu, "Move to System Tray", true, [&state] { move_to_system_tray(state); });
    const DocumentEntry* active_entry = state.handles.document_store.active_document_entry();
    const bool monitoring_on = active_entry != nullptr && active_entry->monitoring;
    const bool monitoring_available = monitoring_on || (active_entry != nullptr && active_entry->path.has_value() &&
                                                        !active_entry->dirty && !active_entry->read_only);
    add_checked_menu_item(menu, "Monitoring (tail -f)", monitoring_on, monitoring_available,
                          [&state] { toggle_monitoring(file_commands(state).host()); });
    menu.addSeparator();
    build_show_symbol(*add_submenu(menu, "Show Symbol"), state);
    build_zoom(*add_submenu(menu, "Zoom"), state);
    QMenu* move_clone = add_submenu(menu, "Move/Clone Current Document");
    const bool can_move = is_split && active_tab.has_value();
    add_menu_item(*move_clone, "Move to Other View", can_move, [&state, active_view, active_tab] {
        if (active_tab) move_tab_to_other_view(state, active_view, *active_tab);
    });
    add_menu_item(*move_clone, "Clone to Other View", can_move, [&state, active_view, active_tab] {
        if (active_tab) clone_tab_to_other_view(state, active_view, *active_tab);
    });
    build_tab(*add_submenu(menu, "Tab"), state);
    add_checked_command_item(menu, state, "Word wrap", WindowCommand::word_wrap,
                             state.handles.settings.settings.editor.word_wrap);
    add_command_item(menu, state, "Focus on Another View", ShortcutCommand::focus_other_view);
    add_command_item(menu, state, "Hide Lines", ShortcutCommand::hide_lines);
    build_fold(*add_submenu(menu, "Fold"), state);
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::summary);
    add_workspace_view_items(menu, state);
    add_checked_menu_item(menu, "Document List", cells.document_list_shown.peek(), true,
                          [&state] { set_document_list_visible(state, !state.cells().document_list_shown.peek()); });
    add_side_panel_items(menu, state);
    menu.addSeparator();
    add_checked_menu_item(menu, "Synchronize Vertical Scrolling", cells.synchronize_vertical_scrolling.peek(), is_split,
                          [&state] { toggle_synchronized_scrolling(state, ScrollAxis::vertical); });
    add_checked_menu_item(menu, "Synchronize Horizontal Scrolling", cells.synchronize_horizontal_scrolling.peek(),
                          is_split, [&state] { toggle_synchronized_scrolling(state, ScrollAxis::horizontal); });
    menu.addSeparator();
    QMenu* split = add_submenu(menu, "Split View");
    add_menu_item(*split, "Split Side by Side", true,
                  [&state] { set_split_orientation(state, SplitOrientation::side_by_side); });
    add_menu_item(*split, "Split Stacked", true, [&state] { set_split_orientation(state, SplitOrientation::stacked); });
    add_menu_item(*split, "Close Split", is_split, [&state] { close_split(state); });
}

void install_view_menu(QMenu& menu, AppState& state) { rebuild_on_open(menu, state, build_view_menu); }

}  // namespace quillmark::app
