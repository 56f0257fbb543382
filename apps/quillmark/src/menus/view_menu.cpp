/*
 * Builds the View menu and its submenus out of command table entries. The installer registers the
 * builder to run when the menu opens, so item states and the zoom note are taken from the state at
 * that moment. The small helpers each fill one part, and the order of calls in build_view_menu is
 * the order on screen. Where several items share one command, an index passed with the item tells
 * them apart.
 */
#include "menus/view_menu.hpp"

#include <QMenu>

#include <array>

#include <fmt/format.h>

#include "commands/menu_items.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/editor_access.hpp"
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
    // An int holds the magnitude of every std::int8_t value, including 128 for a step of -128.
    const int points = step;
    // Sign and magnitude are formatted apart, since formatting a negative number would print an
    // ASCII hyphen. A step of -3 gives the U+2212 sign followed by 3.
    return fmt::format("Current zoom: {}{} pt", points < 0 ? "\u2212" : "+", points < 0 ? -points : points);
}

// The state passed by build_view_menu converts to MenuCommands here, so this helper sees the
// command table and not the whole state.
void build_show_symbol(QMenu& menu, MenuCommands table) {
    add_command_items(menu, table, {WindowCommand::show_space_and_tab, WindowCommand::show_end_of_line});
    add_command_item(menu, table, "Show All Characters", WindowCommand::show_all_characters);
    menu.addSeparator();
    add_command_items(menu, table, {WindowCommand::show_indent_guide, WindowCommand::show_wrap_symbol});
}

// A plain peek is enough for the zoom, because the note is written anew with the menu and need not
// follow later changes while it is open.
void build_zoom(QMenu& menu, MenuCommands table, const AppSignals& cells) {
    add_menu_note(menu, zoom_text(cells.editor_zoom.peek()));
    menu.addSeparator();
    add_command_items(menu, table, {WindowCommand::zoom_in, WindowCommand::zoom_out, WindowCommand::zoom_restore});
}

void build_tab(QMenu& menu, MenuCommands table) {
    static constexpr std::array<const char*, 9> ordinals = {"1st Tab", "2nd Tab", "3rd Tab", "4th Tab", "5th Tab",
                                                            "6th Tab", "7th Tab", "8th Tab", "9th Tab"};
    // The index passed on counts from 0: "1st Tab" sends 0 and "9th Tab" sends 8. The array's size
    // sets the number of items.
    for (std::size_t i = 0; i < ordinals.size(); ++i) {
        add_item_command(menu, table, ordinals[i], WindowCommand::go_to_tab, i);
    }
    menu.addSeparator();
    add_command_items(
        menu, table,
        {WindowCommand::first_tab, WindowCommand::last_tab, WindowCommand::next_tab, WindowCommand::previous_tab});
    menu.addSeparator();
    add_command_items(menu, table,
                      {WindowCommand::move_tab_to_start, WindowCommand::move_tab_to_end,
                       WindowCommand::move_tab_forward, WindowCommand::move_tab_backward});
    menu.addSeparator();
    // Labels count from 1 and indexes from 0, so "Apply Color 1" sends 0 and "Apply Color 5" sends
    // 4.
    for (std::size_t c = 0; c < 5; ++c) {
        add_item_command(menu, table, fmt::format("Apply Color {}", c + 1), WindowCommand::color_active_tab, c);
    }
    // Removing a color is the same command with no_tab_color as its index, so that value must stay
    // distinct from 0 to 4. The braces refuse a narrowing conversion.
    add_item_command(menu, table, "Remove Color", WindowCommand::color_active_tab, std::size_t{no_tab_color});
}

void build_fold(QMenu& menu, MenuCommands table) {
    const std::pair<const char*, ShortcutCommand> items[] = {
        {"Toggle fold at caret", ShortcutCommand::toggle_fold},
        {"Collapse all folds", ShortcutCommand::collapse_all_folds},
        {"Expand all folds", ShortcutCommand::expand_all_folds},
    };
    // Puts a single separator after the first entry, which sets the fold at the caret apart from
    // the two commands that act on all folds. Reordering the items moves that split.
    bool first = true;
    for (const auto& [label, command] : items) {
        // The four blanks stay when the command has no chord, as in the File menu.
        add_command_item(menu, table, label, command, ChordColumn::padded);
        if (first) menu.addSeparator();
        first = false;
    }
}

// Adds its two submenus directly to the menu it is given, whereas the other helpers receive a
// submenu already made for them.
void build_workspace_items(QMenu& menu, MenuCommands table) {
    QMenu* projects = add_submenu(menu, "Project Panels");
    for (std::size_t i = 0; i < 3; ++i) {
        // Here too the label is one ahead of the index: "Project Panel 1" sends 0 and "Project
        // Panel 3" sends 2.
        add_item_command(*projects, table, "Project Panel " + std::to_string(i + 1), WindowCommand::project_panel, i);
    }
    QMenu* workspace = add_submenu(menu, "Folder as Workspace");
    add_command_item(*workspace, table, "Add Folder…", WindowCommand::open_folder_as_workspace);
    add_command_items(*workspace, table, {WindowCommand::show_workspace_panel, WindowCommand::close_workspace});
}

}  // namespace

// Expects an empty menu, as it only appends. Entries added with a text of their own show that
// label; the others pass just the command id.
void build_view_menu(QMenu& menu, AppState& state) {
    add_command_items(menu, state, {WindowCommand::always_on_top});
    add_command_item(menu, state, "Toggle Full Screen Mode", ShortcutCommand::toggle_full_screen);
    add_command_item(menu, state, "Post-It", ShortcutCommand::toggle_post_it);
    add_command_item(menu, state, "Distraction Free Mode", ShortcutCommand::toggle_distraction_free);
    add_command_items(menu, state, {WindowCommand::move_to_system_tray, WindowCommand::monitoring});
    menu.addSeparator();
    build_show_symbol(*add_submenu(menu, "Show Symbol"), state);
    // Zoom is the one submenu that needs the cells besides the command table, for the note with
    // the current step.
    build_zoom(*add_submenu(menu, "Zoom"), state, state.cells());
    add_command_items(*add_submenu(menu, "Move/Clone Current Document"), state,
                      {WindowCommand::move_to_other_view, WindowCommand::clone_to_other_view});
    build_tab(*add_submenu(menu, "Tab"), state);
    add_command_item(menu, state, "Word wrap", WindowCommand::word_wrap);
    add_command_item(menu, state, "Focus on Another View", ShortcutCommand::focus_other_view);
    add_command_item(menu, state, "Hide Lines", ShortcutCommand::hide_lines);
    build_fold(*add_submenu(menu, "Fold"), state);
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::summary);
    // Called with the View menu itself, so both submenus land between the summary entry and the
    // document list.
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

// Hands the builder over instead of calling it, so a state change between two openings needs no
// update of the menu.
void install_view_menu(QMenu& menu, AppState& state) { rebuild_on_open(menu, state, build_view_menu); }

}  // namespace quillmark::app
