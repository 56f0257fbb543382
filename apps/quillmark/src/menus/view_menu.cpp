#include "menus/view_menu.hpp"

#include <QMenu>

#include <array>

#include <fmt/format.h>

#include "commands/menu_items.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_commands.hpp"
#include "files/file_commands.hpp"
#include "instance/tray.hpp"
#include "panels/document_list_panel.hpp"
#include "panels/side_panel.hpp"
#include "panels/summary_window.hpp"
#include "panels/view_openers.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/files/file_modes.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/workspace_commands.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

// "+2 pt", "+0 pt", "−3 pt": the sign is always shown, a minus sign (U+2212) below 0.
std::string zoom_text(std::int8_t step) {
    const int points = step;
    return fmt::format("Current zoom: {}{} pt", points < 0 ? "\u2212" : "+", points < 0 ? -points : points);
}

void build_show_symbol(QMenu& menu, AppState& state) {
    add_command_items(menu, state, {WindowCommand::show_space_and_tab, WindowCommand::show_end_of_line});
    add_command_item(menu, state, "Show All Characters", WindowCommand::show_all_characters);
    menu.addSeparator();
    add_command_items(menu, state, {WindowCommand::show_indent_guide, WindowCommand::show_wrap_symbol});
}

void build_zoom(QMenu& menu, AppState& state) {
    add_menu_note(menu, zoom_text(state.cells().editor_zoom.peek()));
    menu.addSeparator();
    add_command_items(menu, state, {WindowCommand::zoom_in, WindowCommand::zoom_out, WindowCommand::zoom_restore});
}

void build_tab(QMenu& menu, AppState& state) {
    static constexpr std::array<const char*, 9> ordinals = {"1st Tab", "2nd Tab", "3rd Tab", "4th Tab", "5th Tab",
                                                            "6th Tab", "7th Tab", "8th Tab", "9th Tab"};
    for (std::size_t i = 0; i < ordinals.size(); ++i) {
        add_item_command(menu, state, ordinals[i], WindowCommand::go_to_tab, i);
    }
    menu.addSeparator();
    add_command_items(
        menu, state,
        {WindowCommand::first_tab, WindowCommand::last_tab, WindowCommand::next_tab, WindowCommand::previous_tab});
    menu.addSeparator();
    add_command_items(menu, state,
                      {WindowCommand::move_tab_to_start, WindowCommand::move_tab_to_end,
                       WindowCommand::move_tab_forward, WindowCommand::move_tab_backward});
    menu.addSeparator();
    for (std::size_t c = 0; c < 5; ++c) {
        add_item_command(menu, state, fmt::format("Apply Color {}", c + 1), WindowCommand::color_active_tab, c);
    }
    add_item_command(menu, state, "Remove Color", WindowCommand::color_active_tab, std::size_t{no_tab_color});
}

void build_fold(QMenu& menu, AppState& state) {
    const std::pair<const char*, ShortcutCommand> items[] = {
        {"Toggle fold at caret", ShortcutCommand::toggle_fold},
        {"Collapse all folds", ShortcutCommand::collapse_all_folds},
        {"Expand all folds", ShortcutCommand::expand_all_folds},
    };
    bool first = true;
    for (const auto& [label, command] : items) {
        // The four blanks stay when the command has no chord, as in the File menu.
        add_command_item(menu, state, label, command, ChordColumn::padded);
        if (first) menu.addSeparator();
        first = false;
    }
}

void build_workspace_items(QMenu& menu, AppState& state) {
    QMenu* projects = add_submenu(menu, "Project Panels");
    for (std::size_t i = 0; i < 3; ++i) {
        add_item_command(*projects, state, "Project Panel " + std::to_string(i + 1), WindowCommand::project_panel, i);
    }
    QMenu* workspace = add_submenu(menu, "Folder as Workspace");
    add_command_item(*workspace, state, "Add Folder…", WindowCommand::open_folder_as_workspace);
    add_command_items(*workspace, state, {WindowCommand::show_workspace_panel, WindowCommand::close_workspace});
}

// The rows' active tab is read when chosen: the one of that moment.
std::optional<DocumentId> active_tab(AppState& state) {
    const SplitLayout& layout = state.cells().split_layout.peek();
    return layout.view(layout.active_view).active;
}

std::size_t active_view_tab_count(AppState& state) {
    const SplitLayout& layout = state.cells().split_layout.peek();
    return layout.view(layout.active_view).tabs.size();
}

void install_tab_rows(AppState& state) {
    CommandTable& commands = state.commands;
    commands.set_for<std::size_t>(
        WindowCommand::go_to_tab,
        [&state](std::size_t i) { navigate_tabs_in_active_pane(state, TabNavigation::by_index, i); },
        [&state](std::size_t i) { return i < active_view_tab_count(state); });
    const std::pair<WindowCommand, TabNavigation> steps[] = {{WindowCommand::first_tab, TabNavigation::first},
                                                             {WindowCommand::last_tab, TabNavigation::last},
                                                             {WindowCommand::next_tab, TabNavigation::next},
                                                             {WindowCommand::previous_tab, TabNavigation::previous}};
    for (const auto& [command, kind] : steps) {
        commands.set(
            command, [&state, kind] { navigate_tabs_in_active_pane(state, kind); },
            [&state] { return active_view_tab_count(state) > 0; });
    }
    const std::pair<WindowCommand, TabMove> moves[] = {{WindowCommand::move_tab_to_start, TabMove::to_start},
                                                       {WindowCommand::move_tab_to_end, TabMove::to_end},
                                                       {WindowCommand::move_tab_forward, TabMove::forward},
                                                       {WindowCommand::move_tab_backward, TabMove::backward}};
    for (const auto& [command, move] : moves) {
        commands.set(
            command, [&state, move] { move_active_tab(state, move); },
            [&state] { return active_view_tab_count(state) >= 2 && active_tab(state).has_value(); });
    }
    commands.set_for<std::size_t>(
        WindowCommand::color_active_tab,
        [&state](std::size_t color) {
            if (const auto id = active_tab(state)) set_tab_color(state, *id, static_cast<std::uint8_t>(color));
        },
        [&state](std::size_t) { return active_tab(state).has_value(); });
}

void install_view_menu_rows(AppState& state) {
    CommandTable& commands = state.commands;
    AppSignals& cells = state.cells();
    const auto editor = [&state]() -> const EditorPreferences& { return state.handles.settings.settings.editor; };
    commands.set(
        WindowCommand::always_on_top, [&state] { toggle_always_on_top(state); }, {},
        [&cells] { return cells.always_on_top.peek(); });
    commands.set(WindowCommand::move_to_system_tray, [&state] { (void)move_to_system_tray(state); });
    commands.set(
        WindowCommand::monitoring, [&state] { toggle_monitoring(file_commands(state).host()); },
        [&state] {
            const DocumentEntry* active = state.handles.document_store.active_document_entry();
            return active != nullptr &&
                   (active->monitoring || (active->path.has_value() && !active->dirty && !active->read_only));
        },
        [&state] {
            const DocumentEntry* active = state.handles.document_store.active_document_entry();
            return active != nullptr && active->monitoring;
        });
    commands.set(
        WindowCommand::show_space_and_tab, [&state] { show_space_and_tab_symbols(state); }, {},
        [editor] { return editor().show_whitespace && !editor().show_end_of_line; });
    commands.set(
        WindowCommand::show_end_of_line, [&state] { show_end_of_line_symbols(state); }, {},
        [editor] { return editor().show_end_of_line && !editor().show_whitespace; });
    commands.set(
        WindowCommand::show_indent_guide, [&state] { toggle_indent_guides(state); }, {},
        [editor] { return editor().show_indent_guides; });
    commands.set(
        WindowCommand::show_wrap_symbol, [&state] { toggle_wrap_symbols(state); }, {},
        [editor] { return editor().show_wrap_symbols; });
    // Both need a split and an active tab in the active view, as the menu opened.
    const auto can_move = [&state] { return state.cells().split_layout.peek().is_split() && active_tab(state); };
    // Each runs on the active view's active tab of the moment it is chosen.
    const auto on_active_tab = [&state](void (*run)(AppState&, SplitPane, DocumentId)) {
        return [&state, run] {
            if (const auto id = active_tab(state)) run(state, state.cells().split_layout.peek().active_view, *id);
        };
    };
    commands.set(WindowCommand::move_to_other_view, on_active_tab(move_tab_to_other_view), can_move);
    commands.set(WindowCommand::clone_to_other_view, on_active_tab(clone_tab_to_other_view), can_move);
    install_tab_rows(state);
    commands.set_for<std::size_t>(
        WindowCommand::project_panel, [&state](std::size_t i) { toggle_project_panel(state, i); },
        [&state](std::size_t) { return static_cast<bool>(state.projects); },
        [&cells](std::size_t i) {
            return i < cells.project_panel_shown.size() && cells.project_panel_shown[i].peek();
        });
    const auto workspace_ready = [&state] { return static_cast<bool>(state.workspace); };
    commands.set(
        WindowCommand::show_workspace_panel, [&state] { toggle_workspace_panel(state); }, workspace_ready,
        [&cells] { return cells.workspace_panel_shown.peek(); });
    commands.set(
        WindowCommand::close_workspace, [&state] { close_folder_workspace(state); },
        [&state] { return state.workspace && !workspace_session(state).model.roots.empty(); });
    commands.set(
        WindowCommand::document_list,
        [&state] { set_document_list_visible(state, !state.cells().document_list_shown.peek()); }, {},
        [&cells] { return cells.document_list_shown.peek(); });
    commands.set(
        WindowCommand::document_map,
        [&state] { (void)set_document_map_visible(state, !state.cells().document_map_shown.peek()); }, {},
        [&cells] { return cells.document_map_shown.peek(); });
    commands.set(
        WindowCommand::function_list,
        [&state] { (void)set_function_list_visible(state, !state.cells().function_list_shown.peek()); }, {},
        [&cells] { return cells.function_list_shown.peek(); });
    const auto is_split = [&state] { return state.cells().split_layout.peek().is_split(); };
    commands.set(
        WindowCommand::synchronize_vertical_scrolling,
        [&state] { toggle_synchronized_scrolling(state, ScrollAxis::vertical); }, is_split,
        [&cells] { return cells.synchronize_vertical_scrolling.peek(); });
    commands.set(
        WindowCommand::synchronize_horizontal_scrolling,
        [&state] { toggle_synchronized_scrolling(state, ScrollAxis::horizontal); }, is_split,
        [&cells] { return cells.synchronize_horizontal_scrolling.peek(); });
    commands.set(WindowCommand::split_side_by_side,
                 [&state] { set_split_orientation(state, SplitOrientation::side_by_side); });
    commands.set(WindowCommand::split_stacked, [&state] { set_split_orientation(state, SplitOrientation::stacked); });
    commands.set(
        WindowCommand::close_split, [&state] { close_split_view(state); }, is_split);
}

}  // namespace

void build_view_menu(QMenu& menu, AppState& state) {
    add_command_items(menu, state, {WindowCommand::always_on_top});
    add_command_item(menu, state, "Toggle Full Screen Mode", ShortcutCommand::toggle_full_screen);
    add_command_item(menu, state, "Post-It", ShortcutCommand::toggle_post_it);
    add_command_item(menu, state, "Distraction Free Mode", ShortcutCommand::toggle_distraction_free);
    add_command_items(menu, state, {WindowCommand::move_to_system_tray, WindowCommand::monitoring});
    menu.addSeparator();
    build_show_symbol(*add_submenu(menu, "Show Symbol"), state);
    build_zoom(*add_submenu(menu, "Zoom"), state);
    add_command_items(*add_submenu(menu, "Move/Clone Current Document"), state,
                      {WindowCommand::move_to_other_view, WindowCommand::clone_to_other_view});
    build_tab(*add_submenu(menu, "Tab"), state);
    add_command_item(menu, state, "Word wrap", WindowCommand::word_wrap);
    add_command_item(menu, state, "Focus on Another View", ShortcutCommand::focus_other_view);
    add_command_item(menu, state, "Hide Lines", ShortcutCommand::hide_lines);
    build_fold(*add_submenu(menu, "Fold"), state);
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::summary);
    build_workspace_items(menu, state);
    add_command_items(menu, state,
                      {WindowCommand::document_list, WindowCommand::document_map, WindowCommand::function_list});
    menu.addSeparator();
    add_command_items(menu, state,
                      {WindowCommand::synchronize_vertical_scrolling, WindowCommand::synchronize_horizontal_scrolling});
    menu.addSeparator();
    add_command_items(*add_submenu(menu, "Split View"), state,
                      {WindowCommand::split_side_by_side, WindowCommand::split_stacked, WindowCommand::close_split});
}

void install_view_menu(QMenu& menu, AppState& state) {
    install_view_menu_rows(state);
    rebuild_on_open(menu, state, build_view_menu);
}

}  // namespace quillmark::app
