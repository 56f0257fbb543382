/*
 * Fills the Edit menu with rows from undo down to the read-only commands; handlers are not
 * registered here. build_edit_menu appends the top-level rows in display order and calls helpers
 * for the larger submenus, which turn commands into rows through the shared menu item functions.
 * Current state is read while the rows are made: checkpoint names from the active document, the
 * date order from the settings and whether a clipboard exists. Several submenus are runs of
 * consecutive WindowCommand values, so the order of that enum is also the order of their rows.
 */
#include "menus/edit_menu.hpp"

#include <QMenu>

#include <array>
#include <tuple>
#include <utility>

#include "commands/menu_items.hpp"
#include "editing/caret_commands.hpp"
#include "editing/checkpoint_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/column_editor_window.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_edit_command.hpp"
#include "editing/line_operation_command.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "panels/character_panel_page.hpp"
#include "preferences_window/preferences_window.hpp"
#include "preferences_window/settings_bars.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/editing/date_time_text.hpp"
#include "quillmark/editing/line_operations.hpp"
#include "quillmark/files/file_modes.hpp"

namespace quillmark::app {

namespace {

using Item = std::pair<const char*, ShortcutCommand>;

// The Preferences page that holds the date and time formats.

template <std::size_t N>
void add_command_items(QMenu& menu, MenuCommands table, const std::array<Item, N>& items,
                       ChordColumn column = ChordColumn::chord) {
    // The label travels with its command in the pair, so the array order alone decides the row
    // order. The one column choice applies to the whole array.
    for (const auto& [label, command] : items) add_command_item(menu, table, label, command, column);
}

// The settings decide only which of the two default formats comes first; the ISO and custom rows
// keep the third and fourth places.
void add_date_time_menu(QMenu& menu, MenuCommands table) {
    QMenu* dates = add_submenu(menu, "Insert Date/Time");
    const DateTimePreferences& formats = table.settings.date_time;
    using Labelled = std::pair<std::string_view, ShortcutCommand>;
    Labelled short_item{"Short    YYYY-MM-DD HH:MM", ShortcutCommand::insert_date_time_short};
    Labelled long_item{"Long    weekday, month, date and time", ShortcutCommand::insert_date_time_long};
    // Whole pairs are swapped, so each label still runs its own command. With
    // reverse_default_order set the rows read Long, Short, ISO 8601, Custom; otherwise Short,
    // Long, ISO 8601, Custom. The swap has to come before the array below, which copies both
    // pairs.
    if (formats.reverse_default_order) std::swap(short_item, long_item);
    const std::array<Labelled, 4> items{{
        short_item,
        long_item,
        {"ISO 8601    local offset", ShortcutCommand::insert_date_time_iso8601},
        {"Custom format", ShortcutCommand::insert_date_time_custom},
    }};
    for (const auto& [label, command] : items) add_command_item(*dates, table, label, command);
    dates->addSeparator();
    add_command_item(*dates, table, WindowCommand::configure_date_formats);
}

// Consecutive commands from `first` to `last`.
void add_command_range(QMenu& menu, MenuCommands table, WindowCommand first, WindowCommand last) {
    // Both ends are included, and a `last` that lies before `first` adds nothing. A command
    // inserted into the enum between the two ends turns up in the menu without a change here, and
    // one moved out of the run disappears from it.
    for (auto i = static_cast<std::size_t>(first); i <= static_cast<std::size_t>(last); ++i) {
        add_command_item(menu, table, static_cast<WindowCommand>(i));
    }
}

// Restore and Remove list the same names, taken from the active document's history when the menu
// is built. The names are needed from the document store, which is why this helper takes it
// besides the command table.
void add_checkpoints_menu(QMenu& menu, MenuCommands table, const DocumentManager& documents) {
    QMenu* checkpoints = add_submenu(menu, "Checkpoints");
    add_command_items(*checkpoints, table, {WindowCommand::create_checkpoint, WindowCommand::list_checkpoints});
    const DocumentEntry* entry = documents.active_document_entry();
    // No active document is treated like a document without checkpoints: both leave the list empty
    // and lead to the notes below. The result is a separate vector, not a reference into the
    // history.
    const std::vector<std::string> names = entry ? entry->history.checkpoint_names() : std::vector<std::string>();
    QMenu* restore = add_submenu(*checkpoints, "Restore Checkpoint");
    QMenu* remove = add_submenu(*checkpoints, "Remove Checkpoint");
    for (const std::string& name : names) {
        // The name is passed twice: first as the visible label, then as the argument that tells
        // the command which checkpoint was picked.
        add_item_command(*restore, table, name, WindowCommand::restore_checkpoint, name);
        add_item_command(*remove, table, name, WindowCommand::remove_checkpoint, name);
    }
    // Both submenus exist even without checkpoints, so each gets a note in place of its rows.
    if (names.empty()) {
        add_menu_note(*restore, "No checkpoints");
        add_menu_note(*remove, "No checkpoints");
    }
}

// Only while a clipboard backend exists.
void add_paste_special_menu(QMenu& menu, MenuCommands table) {
    // The clipboard test is left to the caller: build_edit_menu calls this only when
    // state.clipboard is set.
    QMenu* special = add_submenu(menu, "Paste Special");
    add_command_items(
        *special, table,
        {WindowCommand::copy_binary_content, WindowCommand::cut_binary_content, WindowCommand::paste_binary_content});
    special->addSeparator();
    add_command_items(*special, table, {WindowCommand::paste_html, WindowCommand::paste_rtf});
}

// The rows are the enum run from copy_full_path to copy_directory_path, so a further path command
// placed between them joins this submenu.
void add_copy_path_menu(QMenu& menu, MenuCommands table) {
    add_command_range(*add_submenu(menu, "Copy to Clipboard"), table, WindowCommand::copy_full_path,
                      WindowCommand::copy_directory_path);
}

// The six shortcut commands need their labels spelled out here, while the two window commands at
// the end are passed without one. That is why the submenu is filled in two calls.
void add_case_menu(QMenu& menu, MenuCommands table) {
    QMenu* cases = add_submenu(menu, "Convert Case To");
    add_command_items(*cases, table,
                      std::array<Item, 6>{{
                          {"UPPERCASE", ShortcutCommand::uppercase},
                          {"lowercase", ShortcutCommand::lowercase},
                          {"Proper Case", ShortcutCommand::proper_case},
                          {"Proper Case (blend)", ShortcutCommand::proper_case_blend},
                          {"Sentence case", ShortcutCommand::sentence_case},
                          {"Sentence case (blend)", ShortcutCommand::sentence_case_blend},
                      }},
                      // The four spaces stay when a case command has no chord.
                      ChordColumn::padded);
    add_command_items(*cases, table, {WindowCommand::invert_case, WindowCommand::random_case});
}

// Shortcut commands and window commands alternate in this submenu, so the rows are added in small
// steps to keep the display order; grouping them by type would reorder the menu.
void add_line_operations_menu(QMenu& menu, MenuCommands table) {
    QMenu* lines = add_submenu(menu, "Line Operations");
    add_command_item(*lines, table, "Duplicate Current Line", ShortcutCommand::duplicate_line);
    add_command_items(*lines, table,
                      {WindowCommand::remove_duplicate_lines, WindowCommand::remove_consecutive_duplicate_lines});
    add_command_item(*lines, table, "Split Lines", ShortcutCommand::split_lines);
    add_command_item(*lines, table, "Join Lines", ShortcutCommand::join_lines);
    add_command_item(*lines, table, "Move Up Current Line", ShortcutCommand::move_line_up);
    add_command_item(*lines, table, "Move Down Current Line", ShortcutCommand::move_line_down);
    add_command_item(*lines, table, "Delete Current Line", ShortcutCommand::delete_line);
    add_command_items(*lines, table, {WindowCommand::remove_empty_lines, WindowCommand::remove_blank_lines});
    add_command_item(*lines, table, "Insert Blank Line Above Current", ShortcutCommand::insert_blank_line_above);
    add_command_item(*lines, table, "Insert Blank Line Below Current", ShortcutCommand::insert_blank_line_below);
    add_command_items(*lines, table, {WindowCommand::reverse_line_order, WindowCommand::randomize_line_order});
    lines->addSeparator();
    // The sorts form two enum runs, ascending first and descending after the separator. Each run
    // has to stay contiguous in WindowCommand, with the lexicographic sort at its start and the
    // length sort at its end.
    add_command_range(*lines, table, WindowCommand::sort_lines_lexicographic_ascending,
                      WindowCommand::sort_lines_length_ascending);
    lines->addSeparator();
    add_command_range(*lines, table, WindowCommand::sort_lines_lexicographic_descending,
                      WindowCommand::sort_lines_length_descending);
}

// These five commands are listed by name, so their row order does not depend on the enum.
void add_comment_menu(QMenu& menu, MenuCommands table) {
    add_command_items(*add_submenu(menu, "Comment/Uncomment"), table,
                      {WindowCommand::toggle_line_comment, WindowCommand::line_comment, WindowCommand::line_uncomment,
                       WindowCommand::block_comment, WindowCommand::block_uncomment});
}

// Two enum runs, trimming first and tab conversion second, are split only by the separator; a
// command added inside either run appears in its group.
void add_blank_menu(QMenu& menu, MenuCommands table) {
    QMenu* blanks = add_submenu(menu, "Blank Operations");
    add_command_range(*blanks, table, WindowCommand::trim_trailing_space, WindowCommand::trim_both_and_eol_to_space);
    blanks->addSeparator();
    add_command_range(*blanks, table, WindowCommand::tab_to_space, WindowCommand::space_to_tab_leading);
}

// The first group opens what the selection names; the second holds the internet search together
// with the command that changes its engine.
void add_on_selection_menu(QMenu& menu, MenuCommands table) {
    QMenu* submenu = add_submenu(menu, "On Selection");
    add_command_items(*submenu, table, {WindowCommand::open_selected_file, WindowCommand::open_containing_folder});
    submenu->addSeparator();
    add_command_items(*submenu, table, {WindowCommand::search_on_internet, WindowCommand::change_search_engine});
}

// The edit commands of the menu's own rows; the sorts and match modes in the order of their
// commands.

}  // namespace

// Plain arithmetic on the enum value without a range check: the caller must keep `by` inside the
// run that starts at `first`. An offset of 0 gives `first` itself and 3 gives the fourth command
// of the run.
WindowCommand offset_command(WindowCommand first, std::size_t by) {
    return static_cast<WindowCommand>(static_cast<std::size_t>(first) + by);
}

// The scope picks the start of a run of four commands, and any scope other than `all` gets the
// select-next run. The new submenu is returned so that a caller can add rows to it;
// build_edit_menu ignores it.
QMenu* build_multi_select_menu(QMenu& menu, std::string_view title, MenuCommands table, OccurrenceScope scope) {
    QMenu* submenu = add_submenu(menu, title);
    const WindowCommand first = scope == OccurrenceScope::all ? WindowCommand::select_all_ignore_case_and_word
                                                              : WindowCommand::select_next_ignore_case_and_word;
    // An offset of 3 with both ends included makes four rows, at offsets 0, 1, 2 and 3.
    add_command_range(*submenu, table, first, offset_command(first, 3));
    return submenu;
}

// Only appends and does not clear, so the menu has to be empty on entry or its rows would appear
// twice. Passing `state` where a helper wants MenuCommands relies on an implicit conversion.
void build_edit_menu(QMenu& menu, AppState& state) {
    add_command_item(menu, state, "Undo", ShortcutCommand::undo);
    add_command_item(menu, state, "Redo", ShortcutCommand::redo);
    add_checkpoints_menu(menu, state, state.handles.document_store);
    menu.addSeparator();
    add_command_item(menu, state, "Cut", ShortcutCommand::cut);
    add_command_item(menu, state, "Copy", ShortcutCommand::copy);
    add_command_item(menu, state, "Paste", ShortcutCommand::paste);
    // Tested at each build, so the submenu follows the clipboard's presence at that moment. The
    // clipboard history row further down depends on the same test.
    if (state.clipboard) add_paste_special_menu(menu, state);
    add_command_item(menu, state, "Select all", ShortcutCommand::select_all);
    menu.addSeparator();

    add_date_time_menu(menu, state);
    add_copy_path_menu(menu, state);
    add_case_menu(menu, state);
    // Short submenus with nothing to compute are filled in place instead of having a helper of
    // their own.
    add_command_items(*add_submenu(menu, "Redact Selection"), state,
                      {WindowCommand::redact_full_block, WindowCommand::redact_black_circle});
    add_line_operations_menu(menu, state);
    add_comment_menu(menu, state);
    add_command_items(*add_submenu(menu, "Auto-Completion"), state,
                      std::array<Item, 4>{{
                          {"Function Completion", ShortcutCommand::complete_function},
                          {"Word Completion", ShortcutCommand::complete_word},
                          {"Function Parameters Hint", ShortcutCommand::show_function_parameters},
                          {"Path Completion", ShortcutCommand::complete_path},
                      }});
    add_command_items(*add_submenu(menu, "EOL Conversion"), state,
                      {WindowCommand::eol_windows, WindowCommand::eol_unix, WindowCommand::eol_macintosh});
    add_blank_menu(menu, state);
    add_on_selection_menu(menu, state);
    menu.addSeparator();

    // The same helper serves both scopes, which keeps the four match modes in the same order in
    // the two submenus.
    build_multi_select_menu(menu, "Multi-select All", state, OccurrenceScope::all);
    build_multi_select_menu(menu, "Multi-select Next", state, OccurrenceScope::next);
    add_command_items(menu, state,
                      {WindowCommand::undo_latest_added_selection, WindowCommand::skip_to_next_occurrence});
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::column_editor);
    add_command_item(menu, state, WindowCommand::add_caret_above);
    add_command_item(menu, state, WindowCommand::add_caret_below);
    add_command_items(menu, state, {WindowCommand::make_rectangular_selection, WindowCommand::collapse_to_one_caret});
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::character_panel);
    if (state.clipboard) add_command_item(menu, state, WindowCommand::clipboard_history);
    menu.addSeparator();

    add_command_item(menu, state, "Read-Only on Current Document", WindowCommand::read_only);
    add_command_items(menu, state, {WindowCommand::read_only_for_all, WindowCommand::writable_for_all});
}

// Nothing is built yet: build_edit_menu is handed over as the function to run when the menu opens.
void install_edit_menu(QMenu& menu, AppState& state) { rebuild_on_open(menu, state, build_edit_menu); }

}  // namespace quillmark::app
