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
#include "preferences/band_windows.hpp"
#include "preferences/preferences_window.hpp"
#include "quillmark/commands/menu_labels.hpp"
#include "quillmark/editing/date_time_text.hpp"
#include "quillmark/editing/line_operations.hpp"
#include "quillmark/files/file_modes.hpp"

namespace quillmark::app {

namespace {

using Item = std::pair<const char*, ShortcutCommand>;

// The Preferences page that holds the date and time formats.
constexpr std::uint8_t date_time_preferences_page = 18;

template <std::size_t N>
void add_command_items(QMenu& menu, AppState& state, const std::array<Item, N>& items) {
    for (const auto& [label, command] : items) add_command_item(menu, state, label, command);
}

void add_date_time_menu(QMenu& menu, AppState& state) {
    QMenu* dates = add_submenu(menu, "Insert Date/Time");
    const DateTimePreferences& formats = state.handles.settings.settings.date_time;
    // The short item shows the pattern of the format in force, "YYYY-MM-DD HH:MM" by default.
    const std::string short_label = "Short    " + date_time_format_pattern(formats.short_format);
    using Labelled = std::pair<std::string_view, ShortcutCommand>;
    Labelled short_item{short_label, ShortcutCommand::insert_date_time_short};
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
    add_menu_item(*dates, "Configure formats…", true,
                  [&state] { open_preferences(state, date_time_preferences_page); });
}

void add_copy_path_menu(QMenu& menu, AppState& state) {
    QMenu* copy = add_submenu(menu, "Copy to Clipboard");
    const std::pair<const char*, PathCopyKind> items[] = {
        {"Current Full File path to Clipboard", PathCopyKind::full_path},
        {"Current Filename to Clipboard", PathCopyKind::file_name},
        {"Current Dir. Path to Clipboard", PathCopyKind::directory},
    };
    for (const auto& [label, kind] : items) {
        add_menu_item(*copy, label, true, [&state, kind] { (void)copy_active_document_path(state, kind, true); });
    }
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
                      }});
    add_menu_item(*cases, "iNVERT cASE", true, [&state] { convert_selection_case(state, TextCaseKind::invert); });
    add_menu_item(*cases, "ranDOm CasE", true, [&state] { convert_selection_case(state, TextCaseKind::random); });
}

void add_redaction_menu(QMenu& menu, AppState& state) {
    QMenu* redact = add_submenu(menu, "Redact Selection");
    add_menu_item(*redact, "Full Block (█)", true, [&state] { redact_selection(state, RedactionMask::full_block); });
    add_menu_item(*redact, "Black Circle (●)", true,
                  [&state] { redact_selection(state, RedactionMask::black_circle); });
}

void add_line_operation_item(QMenu& menu, AppState& state, const char* label, LineOperation operation) {
    add_menu_item(menu, label, true, [&state, operation] { run_line_operation(state, operation); });
}

void add_line_operations_menu(QMenu& menu, AppState& state) {
    QMenu* lines = add_submenu(menu, "Line Operations");
    const auto operation = [](LineOperationKind kind) { return LineOperation{.kind = kind}; };
    add_command_item(*lines, state, "Duplicate Current Line", ShortcutCommand::duplicate_line);
    add_line_operation_item(*lines, state, "Remove Duplicate Lines",
                            operation(LineOperationKind::remove_duplicate_lines));
    add_line_operation_item(*lines, state, "Remove Consecutive Duplicate Lines",
                            operation(LineOperationKind::remove_consecutive_duplicate_lines));
    add_command_item(*lines, state, "Split Lines", ShortcutCommand::split_lines);
    add_command_item(*lines, state, "Join Lines", ShortcutCommand::join_lines);
    add_command_item(*lines, state, "Move Up Current Line", ShortcutCommand::move_line_up);
    add_command_item(*lines, state, "Move Down Current Line", ShortcutCommand::move_line_down);
    add_command_item(*lines, state, "Delete Current Line", ShortcutCommand::delete_line);
    add_line_operation_item(*lines, state, "Remove Empty Lines", operation(LineOperationKind::remove_empty_lines));
    add_line_operation_item(*lines, state, "Remove Empty Lines (Containing Blank Characters)",
                            operation(LineOperationKind::remove_blank_lines));
    add_command_item(*lines, state, "Insert Blank Line Above Current", ShortcutCommand::insert_blank_line_above);
    add_command_item(*lines, state, "Insert Blank Line Below Current", ShortcutCommand::insert_blank_line_below);
    add_line_operation_item(*lines, state, "Reverse Line Order", operation(LineOperationKind::reverse_line_order));
    add_line_operation_item(*lines, state, "Randomize Line Order", operation(LineOperationKind::randomize_line_order));
    const std::pair<const char*, LineSortKey> keys[] = {
        {"Lexicographically", LineSortKey::lexicographic},
        {"Lex.", LineSortKey::ignoring_case},
        {"By Filename", LineSortKey::filename},
        {"In Locale Order", LineSortKey::locale_order},
        {"As Integers", LineSortKey::integers},
        {"As Decimals (Comma)", LineSortKey::comma_decimals},
        {"As Decimals (Dot)", LineSortKey::dot_decimals},
        {"By Length", LineSortKey::length},
    };
    for (const SortDirection direction : {SortDirection::ascending, SortDirection::descending}) {
        lines->addSeparator();
        const std::string way = direction == SortDirection::ascending ? "Ascending" : "Descending";
        for (const auto& [words, key] : keys) {
            const std::string label = key == LineSortKey::ignoring_case
                                          ? "Sort Lines Lex. " + way + " Ignoring Case"
                                          : "Sort Lines " + std::string(words) + " " + way;
            const LineOperation sort{.kind = LineOperationKind::sort_lines, .key = key, .direction = direction};
            add_menu_item(*lines, label, true, [&state, sort] { run_line_operation(state, sort); });
        }
    }
}

void add_comment_menu(QMenu& menu, AppState& state) {
    QMenu* comments = add_submenu(menu, "Comment/Uncomment");
    for (const WindowCommand command :
         {WindowCommand::toggle_line_comment, WindowCommand::line_comment, WindowCommand::line_uncomment,
          WindowCommand::block_comment, WindowCommand::block_uncomment}) {
        add_command_item(*comments, state, command);
    }
}

void add_line_ending_menu(QMenu& menu, AppState& state) {
    QMenu* endings = add_submenu(menu, "EOL Conversion");
    const DocumentEntry* active = state.handles.document_store.active_document_entry();
    const std::pair<const char*, LineEnding> items[] = {
        {"Windows (CR LF)", LineEnding::cr_lf},
        {"Unix (LF)", LineEnding::lf},
        {"Macintosh (CR)", LineEnding::cr},
    };
    for (const auto& [label, ending] : items) {
        const bool current = active != nullptr && active->line_ending == ending;
        add_menu_item(*endings, label, !current, [&state, ending] { convert_line_endings(state, ending); });
    }
}

void add_blank_menu(QMenu& menu, AppState& state) {
    QMenu* blanks = add_submenu(menu, "Blank Operations");
    const std::pair<const char*, BlankOperation> items[] = {
        {"Trim Trailing Space", BlankOperation::trim_trailing},
        {"Trim Leading Space", BlankOperation::trim_leading},
        {"Trim Leading and Trailing Space", BlankOperation::trim_both},
        {"EOL to Space", BlankOperation::line_endings_to_spaces},
        {"Trim both and EOL to Space", BlankOperation::trim_and_join},
        {"TAB to Space", BlankOperation::tabs_to_spaces},
        {"Space to TAB (All)", BlankOperation::spaces_to_tabs},
        {"Space to TAB (Leading)", BlankOperation::leading_spaces_to_tabs},
    };
    for (const auto& [label, operation] : items) {
        if (operation == BlankOperation::tabs_to_spaces) blanks->addSeparator();
        add_menu_item(*blanks, label, true, [&state, operation] { run_blank_operation(state, operation); });
    }
}

void add_on_selection_menu(QMenu& menu, AppState& state) {
    QMenu* submenu = add_submenu(menu, "On Selection");
    add_command_item(*submenu, state, WindowCommand::open_selected_file);
    add_menu_item(*submenu, "Open Containing Folder in Explorer", true, [&state] { open_containing_folder(state); });
    submenu->addSeparator();
    add_command_item(*submenu, state, WindowCommand::search_on_internet);
    add_menu_item(*submenu, "Change Search Engine…", true, [&state] { open_search_engine_dialog(state); });
}

}  // namespace

QMenu* build_multi_select_menu(QMenu& menu, std::string_view title, AppState& state, OccurrenceScope scope) {
    QMenu* submenu = add_submenu(menu, title);
    const std::pair<const char*, MultiSelectMode> items[] = {
        {"Ignore Case & Whole Word", {.match_case = false, .whole_word = false}},
        {"Match Case Only", {.match_case = true, .whole_word = false}},
        {"Match Whole Word Only", {.match_case = false, .whole_word = true}},
        {"Match Case & Whole Word", {.match_case = true, .whole_word = true}},
    };
    for (const auto& [label, mode] : items) {
        add_menu_item(*submenu, label, true, [&state, scope, mode] { select_all_occurrences(state, scope, mode); });
    }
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
    add_redaction_menu(menu, state);
    add_line_operations_menu(menu, state);
    add_comment_menu(menu, state);
    add_command_items(*add_submenu(menu, "Auto-Completion"), state,
                      std::array<Item, 4>{{
                          {"Function Completion", ShortcutCommand::complete_function},
                          {"Word Completion", ShortcutCommand::complete_word},
                          {"Function Parameters Hint", ShortcutCommand::show_function_parameters},
                          {"Path Completion", ShortcutCommand::complete_path},
                      }});
    add_line_ending_menu(menu, state);
    add_blank_menu(menu, state);
    add_on_selection_menu(menu, state);
    menu.addSeparator();

    build_multi_select_menu(menu, "Multi-select All", state, OccurrenceScope::all);
    build_multi_select_menu(menu, "Multi-select Next", state, OccurrenceScope::next);
    add_menu_item(menu, "Undo the Latest Added Multi-Select", true, [&state] { undo_latest_added_selection(state); });
    add_menu_item(menu, "Skip Current & Go to Next Multi-Select", true, [&state] { skip_to_next_occurrence(state); });
    menu.addSeparator();
    add_command_item(menu, state, WindowCommand::column_editor);
    add_command_item(menu, state, WindowCommand::add_caret_above);
    add_command_item(menu, state, WindowCommand::add_caret_below);
    add_menu_item(menu, "Make rectangular selection", true, [&state] { make_rectangular_selection(state); });
    add_menu_item(menu, "Collapse to one caret", true, [&state] { collapse_to_one_caret(state); });
    menu.addSeparator();
    add_checked_menu_item(menu, "Character Panel", state.cells().character_panel_shown.peek(), true,
                          [&state] { toggle_character_panel_command(state); });
    add_clipboard_history_item(menu, state);
    menu.addSeparator();

    const DocumentEntry* active = state.handles.document_store.active_document_entry();
    const bool read_only = active != nullptr && active->read_only;
    add_checked_command_item(menu, state, "Read-Only on Current Document", WindowCommand::read_only, read_only);
    add_menu_item(menu, "Apply Read-Only to All Documents", true, [&state] { set_read_only_for_all(state, true); });
    add_menu_item(menu, "Remove Read-Only from All Documents", true, [&state] { set_read_only_for_all(state, false); });
}

void install_edit_menu(QMenu& menu, AppState& state) { rebuild_on_open(menu, state, build_edit_menu); }

}  // namespace quillmark::app
