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
void add_command_items(QMenu& menu, AppState& state, const std::array<Item, N>& items,
                       ChordColumn column = ChordColumn::chord) {
    for (const auto& [label, command] : items) add_command_item(menu, state, label, command, column);
}

void add_date_time_menu(QMenu& menu, AppState& state) {
    QMenu* dates = add_submenu(menu, "Insert Date/Time");
    const DateTimePreferences& formats = state.handles.settings.settings.date_time;
    using Labelled = std::pair<std::string_view, ShortcutCommand>;
    Labelled short_item{"Short    YYYY-MM-DD HH:MM", ShortcutCommand::insert_date_time_short};
    Labelled long_item{"Long    weekday, month, date and time", ShortcutCommand::insert_date_time_long};
    if (formats.reverse_default_order) std::swap(short_item, long_item);
    const std::array<Labelled, 4> items{{
        short_item,
        long_item,
        {"ISO 8601    local offset", ShortcutCommand::insert_date_time_iso8601},
        {"Custom format", ShortcutCommand::insert_date_time_custom},
    }};
    for (const auto& [label, command] : items) add_command_item(*dates, state, label, command);
    dates->addSeparator();
    add_command_item(*dates, state, WindowCommand::configure_date_formats);
}

// Consecutive commands from `first` to `last`.
void add_command_range(QMenu& menu, AppState& state, WindowCommand first, WindowCommand last) {
    for (auto i = static_cast<std::size_t>(first); i <= static_cast<std::size_t>(last); ++i) {
        add_command_item(menu, state, static_cast<WindowCommand>(i));
    }
}

WindowCommand offset(WindowCommand first, std::size_t by) {
    return static_cast<WindowCommand>(static_cast<std::size_t>(first) + by);
}

void add_checkpoints_menu(QMenu& menu, AppState& state) {
    QMenu* checkpoints = add_submenu(menu, "Checkpoints");
    add_command_items(*checkpoints, state, {WindowCommand::create_checkpoint, WindowCommand::list_checkpoints});
    const DocumentEntry* entry = state.handles.document_store.active_document_entry();
    const std::vector<std::string> names = entry ? entry->history.checkpoint_names() : std::vector<std::string>();
    QMenu* restore = add_submenu(*checkpoints, "Restore Checkpoint");
    QMenu* remove = add_submenu(*checkpoints, "Remove Checkpoint");
    for (const std::string& name : names) {
        add_item_command(*restore, state, name, WindowCommand::restore_checkpoint, name);
        add_item_command(*remove, state, name, WindowCommand::remove_checkpoint, name);
    }
    if (names.empty()) {
        add_menu_note(*restore, "No checkpoints");
        add_menu_note(*remove, "No checkpoints");
    }
}

void add_paste_special_menu(QMenu& menu, AppState& state) {
    if (!state.clipboard) return;
    QMenu* special = add_submenu(menu, "Paste Special");
    add_command_items(
        *special, state,
        {WindowCommand::copy_binary_content, WindowCommand::cut_binary_content, WindowCommand::paste_binary_content});
    special->addSeparator();
    add_command_items(*special, state, {WindowCommand::paste_html, WindowCommand::paste_rtf});
}

void add_copy_path_menu(QMenu& menu, AppState& state) {
    add_command_range(*add_submenu(menu, "Copy to Clipboard"), state, WindowCommand::copy_full_path,
                      WindowCommand::copy_directory_path);
}

void add_case_menu(QMenu& menu, AppState& state) {
    QMenu* cases = add_submenu(menu, "Convert Case To");
    add_command_items(*cases, state,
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
    add_command_items(*cases, state, {WindowCommand::invert_case, WindowCommand::random_case});
}

void add_line_operations_menu(QMenu& menu, AppState& state) {
    QMenu* lines = add_submenu(menu, "Line Operations");
    add_command_item(*lines, state, "Duplicate Current Line", ShortcutCommand::duplicate_line);
    add_command_items(*lines, state,
                      {WindowCommand::remove_duplicate_lines, WindowCommand::remove_consecutive_duplicate_lines});
    add_command_item(*lines, state, "Split Lines", ShortcutCommand::split_lines);
    add_command_item(*lines, state, "Join Lines", ShortcutCommand::join_lines);
    add_command_item(*lines, state, "Move Up Current Line", ShortcutCommand::move_line_up);
    add_command_item(*lines, state, "Move Down Current Line", ShortcutCommand::move_line_down);
    add_command_item(*lines, state, "Delete Current Line", ShortcutCommand::delete_line);
    add_command_items(*lines, state, {WindowCommand::remove_empty_lines, WindowCommand::remove_blank_lines});
    add_command_item(*lines, state, "Insert Blank Line Above Current", ShortcutCommand::insert_blank_line_above);
    add_command_item(*lines, state, "Insert Blank Line Below Current", ShortcutCommand::insert_blank_line_below);
    add_command_items(*lines, state, {WindowCommand::reverse_line_order, WindowCommand::randomize_line_order});
    lines->addSeparator();
    add_command_range(*lines, state, WindowCommand::sort_lines_lexicographic_ascending,
                      WindowCommand::sort_lines_length_ascending);
    lines->addSeparator();
    add_command_range(*lines, state, WindowCommand::sort_lines_lexicographic_descending,
                      WindowCommand::sort_lines_length_descending);
}

void add_comment_menu(QMenu& menu, AppState& state) {
    add_command_items(*add_submenu(menu, "Comment/Uncomment"), state,
                      {WindowCommand::toggle_line_comment, WindowCommand::line_comment, WindowCommand::line_uncomment,
                       WindowCommand::block_comment, WindowCommand::block_uncomment});
}

void add_blank_menu(QMenu& menu, AppState& state) {
    QMenu* blanks = add_submenu(menu, "Blank Operations");
    add_command_range(*blanks, state, WindowCommand::trim_trailing_space, WindowCommand::trim_both_and_eol_to_space);
    blanks->addSeparator();
    add_command_range(*blanks, state, WindowCommand::tab_to_space, WindowCommand::space_to_tab_leading);
}

void add_on_selection_menu(QMenu& menu, AppState& state) {
    QMenu* submenu = add_submenu(menu, "On Selection");
    add_command_items(*submenu, state, {WindowCommand::open_selected_file, WindowCommand::open_containing_folder});
    submenu->addSeparator();
    add_command_items(*submenu, state, {WindowCommand::search_on_internet, WindowCommand::change_search_engine});
}

// The edit commands of the menu's own rows; the sorts and match modes in the order of their
// commands.
void install_edit_menu_rows(AppState& state) {
    CommandTable& commands = state.commands;
    commands.set(WindowCommand::configure_date_formats,
                 [&state] { open_preferences(state, PreferencePageId::multi_instance_and_date); });
    const std::pair<WindowCommand, PathCopyKind> copies[] = {
        {WindowCommand::copy_full_path, PathCopyKind::full_path},
        {WindowCommand::copy_file_name, PathCopyKind::file_name},
        {WindowCommand::copy_directory_path, PathCopyKind::directory},
    };
    for (const auto& [command, kind] : copies) {
        commands.set(command, [&state, kind] { (void)copy_active_document_path(state, kind, true); });
    }
    commands.set(WindowCommand::invert_case, [&state] { convert_selection_case(state, TextCaseKind::invert); });
    commands.set(WindowCommand::random_case, [&state] { convert_selection_case(state, TextCaseKind::random); });
    commands.set(WindowCommand::redact_full_block, [&state] { redact_selection(state, RedactionMask::full_block); });
    commands.set(WindowCommand::redact_black_circle,
                 [&state] { redact_selection(state, RedactionMask::black_circle); });
    const std::pair<WindowCommand, LineOperationKind> operations[] = {
        {WindowCommand::remove_duplicate_lines, LineOperationKind::remove_duplicate_lines},
        {WindowCommand::remove_consecutive_duplicate_lines, LineOperationKind::remove_consecutive_duplicate_lines},
        {WindowCommand::remove_empty_lines, LineOperationKind::remove_empty_lines},
        {WindowCommand::remove_blank_lines, LineOperationKind::remove_blank_lines},
        {WindowCommand::reverse_line_order, LineOperationKind::reverse_line_order},
        {WindowCommand::randomize_line_order, LineOperationKind::randomize_line_order},
    };
    for (const auto& [command, kind] : operations) {
        commands.set(command, [&state, kind] { run_line_operation(state, LineOperation{.kind = kind}); });
    }
    constexpr std::array keys = {LineSortKey::lexicographic, LineSortKey::ignoring_case, LineSortKey::filename,
                                 LineSortKey::locale_order,  LineSortKey::integers,      LineSortKey::comma_decimals,
                                 LineSortKey::dot_decimals,  LineSortKey::length};
    std::size_t sort = 0;
    for (const SortDirection direction : {SortDirection::ascending, SortDirection::descending}) {
        for (const LineSortKey key : keys) {
            const LineOperation operation{.kind = LineOperationKind::sort_lines, .key = key, .direction = direction};
            commands.set(offset(WindowCommand::sort_lines_lexicographic_ascending, sort++),
                         [&state, operation] { run_line_operation(state, operation); });
        }
    }
    const std::pair<WindowCommand, LineEnding> endings[] = {
        {WindowCommand::eol_windows, LineEnding::cr_lf},
        {WindowCommand::eol_unix, LineEnding::lf},
        {WindowCommand::eol_macintosh, LineEnding::cr},
    };
    for (const auto& [command, ending] : endings) {
        // The document's own line ending is greyed.
        commands.set(
            command, [&state, ending] { convert_line_endings(state, ending); },
            [&state, ending] {
                const DocumentEntry* active = state.handles.document_store.active_document_entry();
                return !(active != nullptr && active->line_ending == ending);
            });
    }
    constexpr std::array blanks = {BlankOperation::trim_trailing,  BlankOperation::trim_leading,
                                   BlankOperation::trim_both,      BlankOperation::line_endings_to_spaces,
                                   BlankOperation::trim_and_join,  BlankOperation::tabs_to_spaces,
                                   BlankOperation::spaces_to_tabs, BlankOperation::leading_spaces_to_tabs};
    for (std::size_t i = 0; i < blanks.size(); ++i) {
        commands.set(offset(WindowCommand::trim_trailing_space, i),
                     [&state, operation = blanks[i]] { run_blank_operation(state, operation); });
    }
    commands.set(WindowCommand::open_containing_folder, [&state] { open_containing_folder(state); });
    commands.set(WindowCommand::change_search_engine, [&state] { open_search_engine_dialog(state); });
    constexpr std::array modes = {MultiSelectMode{.match_case = false, .whole_word = false},
                                  MultiSelectMode{.match_case = true, .whole_word = false},
                                  MultiSelectMode{.match_case = false, .whole_word = true},
                                  MultiSelectMode{.match_case = true, .whole_word = true}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const MultiSelectMode mode = modes[i];
        commands.set(offset(WindowCommand::select_all_ignore_case_and_word, i),
                     [&state, mode] { select_all_occurrences(state, OccurrenceScope::all, mode); });
        commands.set(offset(WindowCommand::select_next_ignore_case_and_word, i),
                     [&state, mode] { select_all_occurrences(state, OccurrenceScope::next, mode); });
    }
    commands.set(WindowCommand::undo_latest_added_selection, [&state] { undo_latest_added_selection(state); });
    commands.set(WindowCommand::skip_to_next_occurrence, [&state] { skip_to_next_occurrence(state); });
    commands.set(WindowCommand::make_rectangular_selection, [&state] { make_rectangular_selection(state); });
    commands.set(WindowCommand::collapse_to_one_caret, [&state] { collapse_to_one_caret(state); });
    commands.set(
        WindowCommand::character_panel, [&state] { toggle_character_panel_command(state); }, {},
        [&state] { return state.cells().character_panel_shown.peek(); });
    commands.set(WindowCommand::read_only_for_all, [&state] { set_read_only_for_all(state, true); });
    commands.set(WindowCommand::writable_for_all, [&state] { set_read_only_for_all(state, false); });
    commands.set(WindowCommand::create_checkpoint, [&state] { create_checkpoint_command(state); });
    commands.set(WindowCommand::list_checkpoints, [&state] { list_checkpoints_command(state); });
    commands.set_for<std::string>(WindowCommand::restore_checkpoint,
                                  [&state](const std::string& name) { restore_checkpoint_command(state, name); });
    commands.set_for<std::string>(WindowCommand::remove_checkpoint,
                                  [&state](const std::string& name) { remove_checkpoint_command(state, name); });
}

}  // namespace

QMenu* build_multi_select_menu(QMenu& menu, std::string_view title, AppState& state, OccurrenceScope scope) {
    QMenu* submenu = add_submenu(menu, title);
    const WindowCommand first = scope == OccurrenceScope::all ? WindowCommand::select_all_ignore_case_and_word
                                                              : WindowCommand::select_next_ignore_case_and_word;
    add_command_range(*submenu, state, first, offset(first, 3));
    return submenu;
}

void build_edit_menu(QMenu& menu, AppState& state) {
    add_command_item(menu, state, "Undo", ShortcutCommand::undo);
    add_command_item(menu, state, "Redo", ShortcutCommand::redo);
    add_checkpoints_menu(menu, state);
    menu.addSeparator();
    add_command_item(menu, state, "Cut", ShortcutCommand::cut);
    add_command_item(menu, state, "Copy", ShortcutCommand::copy);
    add_command_item(menu, state, "Paste", ShortcutCommand::paste);
    add_paste_special_menu(menu, state);
    add_command_item(menu, state, "Select all", ShortcutCommand::select_all);
    menu.addSeparator();

    add_date_time_menu(menu, state);
    add_copy_path_menu(menu, state);
    add_case_menu(menu, state);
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

void install_edit_menu(QMenu& menu, AppState& state) {
    install_edit_menu_rows(state);
    rebuild_on_open(menu, state, build_edit_menu);
}

}  // namespace quillmark::app
