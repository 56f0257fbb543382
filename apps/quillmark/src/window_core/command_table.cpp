/*
 * Holds the fixed label and chord text of each window command in a compile-time table, and
 * implements the registry through which commands are run and asked for their state. Static
 * assertions tie the table to the enum and its chords to the key reader, so lookups can index by
 * enum value without searching. Owners register handlers and rules into a command's entry; later
 * queries and runs read that entry and work out the answer afresh. Plain commands and commands
 * that take an item use separate slots of the same entry. Labels and chords need no registration:
 * they come from the shortcut functions or from the table, depending on the kind of id.
 */
#include "window_core/command_table.hpp"

#include "quillmark/commands/menu_labels.hpp"
#include "window_core/fixed_chords.hpp"

namespace quillmark::app {

namespace {

// One row per window command, in the order of the enum; the check below refuses a row out of place
// or missing, so a label can never show on another command's menu row.
struct WindowCommandRow {
    // Read only by the order check below. Lookups go by the row's position, so this value is what
    // proves that position right.
    WindowCommand id;
    // The braces in the table give the label first and the chord second. An empty chord means that
    // the menus show none, not that the command has no key: its fixed chord may carry an unshown
    // one.
    WindowCommandInfo info;
};

// To add a command, put its row at the same place as its enumerator. A row too many does not
// compile; a row too few leaves a value-initialized one at the end, whose id is 0 and so fails the
// order check. Neither labels nor chords have to be unique: "Save" names both a tab command and a
// document list command, and three macro recording rows show Ctrl+Shift+R. So neither text can
// serve as a key to find a command.
constexpr std::array<WindowCommandRow, window_command_count> window_commands = {{
    {WindowCommand::column_editor, {"Column Editor\u2026", "Alt+C"}},
    {WindowCommand::go_to_matching_brace, {"Go to Matching Brace", "Ctrl+B"}},
    {WindowCommand::select_matched_brace_pair, {"Select Matched Brace Pair", "Ctrl+Alt+B"}},
    {WindowCommand::go_to, {"Go To\u2026", "Ctrl+G"}},
    {WindowCommand::select_and_find_next, {"Select and Find Next", "Ctrl+F3"}},
    {WindowCommand::select_and_find_previous, {"Select and Find Previous", "Ctrl+Shift+F3"}},
    {WindowCommand::find_volatile_next, {"Find (Volatile) Next", "Ctrl+Alt+F3"}},
    {WindowCommand::find_volatile_previous, {"Find (Volatile) Previous", "Ctrl+Alt+Shift+F3"}},
    {WindowCommand::toggle_line_comment, {"Toggle Single Line Comment", "Ctrl+Q"}},
    {WindowCommand::line_comment, {"Single Line Comment", "Ctrl+K"}},
    {WindowCommand::line_uncomment, {"Single Line Uncomment", "Ctrl+Shift+K"}},
    {WindowCommand::block_comment, {"Block Comment", "Ctrl+Shift+Q"}},
    {WindowCommand::zoom_in, {"Zoom In", "Ctrl+Num +"}},
    {WindowCommand::zoom_out, {"Zoom Out", "Ctrl+Num -"}},
    {WindowCommand::zoom_restore, {"Restore Default Zoom", "Ctrl+Num /"}},
    // The View menu shows no chord for it; its fixed chord names its own (fixed_chords.hpp).
    {WindowCommand::summary, {"Summary\u2026", ""}},
    {WindowCommand::add_caret_above, {"Add caret above", "Ctrl+Alt+Up"}},
    {WindowCommand::add_caret_below, {"Add caret below", "Ctrl+Alt+Down"}},
    {WindowCommand::find, {"Find\u2026", "Ctrl+F"}},
    {WindowCommand::replace, {"Replace\u2026", "Ctrl+H"}},
    {WindowCommand::find_in_files, {"Find in Files\u2026", "Ctrl+Shift+F"}},
    {WindowCommand::incremental_search, {"Incremental Search", "Ctrl+Alt+I"}},
    {WindowCommand::toggle_macro_recording, {"Start or Stop Recording", "Ctrl+Shift+R"}},
    {WindowCommand::play_recorded_macro, {"Playback", "Ctrl+Shift+P"}},
    {WindowCommand::run_saved_external_command, {"Run a saved command", ""}},
    {WindowCommand::play_saved_macro, {"Play a saved macro", ""}},
    {WindowCommand::print, {"Print\u2026", ""}},
    {WindowCommand::show_or_hide_find, {"Find", ""}},
    {WindowCommand::word_wrap, {"Word wrap", ""}},
    {WindowCommand::read_only, {"Read-Only on Current Document", ""}},
    {WindowCommand::show_all_characters, {"Show All Characters", ""}},
    {WindowCommand::block_uncomment, {"Block Uncomment", ""}},
    {WindowCommand::start_macro_recording, {"Start Recording", "Ctrl+Shift+R"}},
    {WindowCommand::stop_macro_recording, {"Stop Recording", "Ctrl+Shift+R"}},
    {WindowCommand::delete_selection, {"Delete", ""}},
    {WindowCommand::open_selected_file, {"Open File", ""}},
    {WindowCommand::search_on_internet, {"Search on Internet", ""}},
    {WindowCommand::open_in_default_viewer, {"Open in Default Viewer", ""}},
    {WindowCommand::open_folder_as_workspace, {"Open Folder as Workspace\u2026", ""}},
    {WindowCommand::open_remote, {"Open Remote (SFTP)\u2026", ""}},
    {WindowCommand::reload_from_disk, {"Reload from Disk", ""}},
    {WindowCommand::cancel_pending_file_operations, {"Cancel Pending File Operations", ""}},
    {WindowCommand::save_copy_as, {"Save a Copy As\u2026", ""}},
    {WindowCommand::save_copy_and_open, {"Save a Copy and Open\u2026", ""}},
    {WindowCommand::open_session, {"Load Session\u2026", ""}},
    {WindowCommand::save_session, {"Save Session\u2026", ""}},
    {WindowCommand::rename, {"Rename\u2026", ""}},
    {WindowCommand::close_all_but_active, {"Close All but Active Document", ""}},
    {WindowCommand::close_all_but_pinned, {"Close All but Pinned Documents", ""}},
    {WindowCommand::close_all_to_the_left, {"Close All to the Left", ""}},
    {WindowCommand::close_all_to_the_right, {"Close All to the Right", ""}},
    {WindowCommand::close_all_unchanged, {"Close All Unchanged", ""}},
    {WindowCommand::move_to_recycle_bin, {"Move to Recycle Bin", ""}},
    {WindowCommand::print_preview, {"Print Preview\u2026", ""}},
    {WindowCommand::page_setup, {"Page setup\u2026", ""}},
    {WindowCommand::exit, {"Exit", "Alt+F4"}},
    {WindowCommand::clear_unpinned_recent_files, {"Clear unpinned recent files", ""}},
    {WindowCommand::configure_date_formats, {"Configure formats\u2026", ""}},
    {WindowCommand::copy_full_path, {"Current Full File path to Clipboard", ""}},
    {WindowCommand::copy_file_name, {"Current Filename to Clipboard", ""}},
    {WindowCommand::copy_directory_path, {"Current Dir. Path to Clipboard", ""}},
    {WindowCommand::invert_case, {"iNVERT cASE", ""}},
    {WindowCommand::random_case, {"ranDOm CasE", ""}},
    {WindowCommand::redact_full_block, {"Full Block (\u2588)", ""}},
    {WindowCommand::redact_black_circle, {"Black Circle (\u25cf)", ""}},
    {WindowCommand::remove_duplicate_lines, {"Remove Duplicate Lines", ""}},
    {WindowCommand::remove_consecutive_duplicate_lines, {"Remove Consecutive Duplicate Lines", ""}},
    {WindowCommand::remove_empty_lines, {"Remove Empty Lines", ""}},
    {WindowCommand::remove_blank_lines, {"Remove Empty Lines (Containing Blank Characters)", ""}},
    {WindowCommand::reverse_line_order, {"Reverse Line Order", ""}},
    {WindowCommand::randomize_line_order, {"Randomize Line Order", ""}},
    {WindowCommand::sort_lines_lexicographic_ascending, {"Sort Lines Lexicographically Ascending", ""}},
    {WindowCommand::sort_lines_ignoring_case_ascending, {"Sort Lines Lex. Ascending Ignoring Case", ""}},
    {WindowCommand::sort_lines_filename_ascending, {"Sort Lines By Filename Ascending", ""}},
    {WindowCommand::sort_lines_locale_order_ascending, {"Sort Lines In Locale Order Ascending", ""}},
    {WindowCommand::sort_lines_integers_ascending, {"Sort Lines As Integers Ascending", ""}},
    {WindowCommand::sort_lines_comma_decimals_ascending, {"Sort Lines As Decimals (Comma) Ascending", ""}},
    {WindowCommand::sort_lines_dot_decimals_ascending, {"Sort Lines As Decimals (Dot) Ascending", ""}},
    {WindowCommand::sort_lines_length_ascending, {"Sort Lines By Length Ascending", ""}},
    {WindowCommand::sort_lines_lexicographic_descending, {"Sort Lines Lexicographically Descending", ""}},
    {WindowCommand::sort_lines_ignoring_case_descending, {"Sort Lines Lex. Descending Ignoring Case", ""}},
    {WindowCommand::sort_lines_filename_descending, {"Sort Lines By Filename Descending", ""}},
    {WindowCommand::sort_lines_locale_order_descending, {"Sort Lines In Locale Order Descending", ""}},
    {WindowCommand::sort_lines_integers_descending, {"Sort Lines As Integers Descending", ""}},
    {WindowCommand::sort_lines_comma_decimals_descending, {"Sort Lines As Decimals (Comma) Descending", ""}},
    {WindowCommand::sort_lines_dot_decimals_descending, {"Sort Lines As Decimals (Dot) Descending", ""}},
    {WindowCommand::sort_lines_length_descending, {"Sort Lines By Length Descending", ""}},
    {WindowCommand::eol_windows, {"Windows (CR LF)", ""}},
    {WindowCommand::eol_unix, {"Unix (LF)", ""}},
    {WindowCommand::eol_macintosh, {"Macintosh (CR)", ""}},
    {WindowCommand::trim_trailing_space, {"Trim Trailing Space", ""}},
    {WindowCommand::trim_leading_space, {"Trim Leading Space", ""}},
    {WindowCommand::trim_leading_and_trailing_space, {"Trim Leading and Trailing Space", ""}},
    {WindowCommand::eol_to_space, {"EOL to Space", ""}},
    {WindowCommand::trim_both_and_eol_to_space, {"Trim both and EOL to Space", ""}},
    {WindowCommand::tab_to_space, {"TAB to Space", ""}},
    {WindowCommand::space_to_tab_all, {"Space to TAB (All)", ""}},
    {WindowCommand::space_to_tab_leading, {"Space to TAB (Leading)", ""}},
    {WindowCommand::open_containing_folder, {"Open Containing Folder in Explorer", ""}},
    {WindowCommand::change_search_engine, {"Change Search Engine\u2026", ""}},
    {WindowCommand::select_all_ignore_case_and_word, {"Ignore Case & Whole Word", ""}},
    {WindowCommand::select_all_match_case, {"Match Case Only", ""}},
    {WindowCommand::select_all_whole_word, {"Match Whole Word Only", ""}},
    {WindowCommand::select_all_match_case_and_word, {"Match Case & Whole Word", ""}},
    {WindowCommand::select_next_ignore_case_and_word, {"Ignore Case & Whole Word", ""}},
    {WindowCommand::select_next_match_case, {"Match Case Only", ""}},
    {WindowCommand::select_next_whole_word, {"Match Whole Word Only", ""}},
    {WindowCommand::select_next_match_case_and_word, {"Match Case & Whole Word", ""}},
    {WindowCommand::undo_latest_added_selection, {"Undo the Latest Added Multi-Select", ""}},
    {WindowCommand::skip_to_next_occurrence, {"Skip Current & Go to Next Multi-Select", ""}},
    {WindowCommand::make_rectangular_selection, {"Make rectangular selection", ""}},
    {WindowCommand::collapse_to_one_caret, {"Collapse to one caret", ""}},
    {WindowCommand::character_panel, {"Character Panel", ""}},
    {WindowCommand::clipboard_history, {"Clipboard History", ""}},
    {WindowCommand::read_only_for_all, {"Apply Read-Only to All Documents", ""}},
    {WindowCommand::writable_for_all, {"Remove Read-Only from All Documents", ""}},
    {WindowCommand::create_checkpoint, {"Create Named Checkpoint\u2026", ""}},
    {WindowCommand::list_checkpoints, {"List Checkpoints", ""}},
    {WindowCommand::copy_binary_content, {"Copy Binary Content", ""}},
    {WindowCommand::cut_binary_content, {"Cut Binary Content", ""}},
    {WindowCommand::paste_binary_content, {"Paste Binary Content", ""}},
    {WindowCommand::paste_html, {"Paste HTML as Sanitized Markup", ""}},
    {WindowCommand::paste_rtf, {"Paste RTF as Plain Text", ""}},
    {WindowCommand::clear_bookmarks, {"Clear All Bookmarks", ""}},
    {WindowCommand::always_on_top, {"Always on Top", ""}},
    {WindowCommand::move_to_system_tray, {"Move to System Tray", ""}},
    {WindowCommand::monitoring, {"Monitoring (tail -f)", ""}},
    {WindowCommand::show_space_and_tab, {"Show Space and Tab", ""}},
    {WindowCommand::show_end_of_line, {"Show End of Line", ""}},
    {WindowCommand::show_indent_guide, {"Show Indent Guide", ""}},
    {WindowCommand::show_wrap_symbol, {"Show Wrap Symbol", ""}},
    {WindowCommand::move_to_other_view, {"Move to Other View", ""}},
    {WindowCommand::clone_to_other_view, {"Clone to Other View", ""}},
    {WindowCommand::first_tab, {"First Tab", ""}},
    {WindowCommand::last_tab, {"Last Tab", ""}},
    {WindowCommand::next_tab, {"Next Tab", ""}},
    {WindowCommand::previous_tab, {"Previous Tab", ""}},
    {WindowCommand::move_tab_to_start, {"Move to Start", ""}},
    {WindowCommand::move_tab_to_end, {"Move to End", ""}},
    {WindowCommand::move_tab_forward, {"Move Tab Forward", ""}},
    {WindowCommand::move_tab_backward, {"Move Tab Backward", ""}},
    {WindowCommand::show_workspace_panel, {"Show Panel", ""}},
    {WindowCommand::close_workspace, {"Close Workspace", ""}},
    {WindowCommand::document_list, {"Document List", ""}},
    {WindowCommand::document_map, {"Document Map", ""}},
    {WindowCommand::function_list, {"Function List", ""}},
    {WindowCommand::synchronize_vertical_scrolling, {"Synchronize Vertical Scrolling", ""}},
    {WindowCommand::synchronize_horizontal_scrolling, {"Synchronize Horizontal Scrolling", ""}},
    {WindowCommand::split_side_by_side, {"Split Side by Side", ""}},
    {WindowCommand::split_stacked, {"Split Stacked", ""}},
    {WindowCommand::close_split, {"Close Split", ""}},
    {WindowCommand::import_user_language, {"Import User Defined Language\u2026", ""}},
    {WindowCommand::import_completion_api, {"Import Auto-Completion API\u2026", ""}},
    {WindowCommand::preferences, {"Preferences\u2026", ""}},
    {WindowCommand::style_configurator, {"Style Configurator\u2026", ""}},
    {WindowCommand::shortcut_mapper, {"Shortcut Mapper\u2026", ""}},
    {WindowCommand::edit_popup_context_menu, {"Edit Popup ContextMenu", ""}},
    {WindowCommand::save_recorded_macro, {"Save Current Recorded Macro\u2026", ""}},
    {WindowCommand::run_macro_multiple_times, {"Run a Macro Multiple Times\u2026", ""}},
    {WindowCommand::manage_macros, {"Modify Shortcut/Delete Macro\u2026", ""}},
    {WindowCommand::manage_external_commands, {"Modify Shortcut/Delete Command\u2026", ""}},
    {WindowCommand::plugin_admin, {"Plugin Admin\u2026", ""}},
    {WindowCommand::open_plugins_folder, {"Open Plugins Folder\u2026", ""}},
    {WindowCommand::reload_plugins, {"Reload Plugins", ""}},
    {WindowCommand::open_plugin_log, {"Open Plugin Log", ""}},
    {WindowCommand::open_plugin_log_folder, {"Open Plugin Log Folder\u2026", ""}},
    {WindowCommand::windows_dialog, {"Windows\u2026", ""}},
    {WindowCommand::command_line_arguments, {"Command Line Arguments\u2026", ""}},
    {WindowCommand::documentation, {"Quillmark Documentation", ""}},
    {WindowCommand::project_page, {"Riroriz++ Project Page", ""}},
    {WindowCommand::check_for_updates, {"Check for Updates\u2026", ""}},
    {WindowCommand::debug_info, {"Debug Info\u2026", ""}},
    {WindowCommand::open_recent_file, {"Open a recent file", ""}},
    {WindowCommand::pin_recent_file, {"Pin a recent file", ""}},
    {WindowCommand::unpin_recent_file, {"Unpin a file", ""}},
    {WindowCommand::print_option, {"Change a print option", ""}},
    {WindowCommand::print_font_size, {"Change the print font size", ""}},
    {WindowCommand::restore_checkpoint, {"Restore Checkpoint", ""}},
    {WindowCommand::remove_checkpoint, {"Remove Checkpoint", ""}},
    {WindowCommand::go_to_tab, {"Go to a tab by its place", ""}},
    {WindowCommand::color_active_tab, {"Apply a color to the active tab", ""}},
    {WindowCommand::project_panel, {"Show or hide a project panel", ""}},
    {WindowCommand::set_language, {"Set the document's language", ""}},
    {WindowCommand::set_user_language, {"Set a user defined language", ""}},
    {WindowCommand::remove_user_language, {"Remove a user defined language", ""}},
    {WindowCommand::remove_completion_api, {"Remove a completion API", ""}},
    {WindowCommand::reopen_with_encoding, {"Reopen with an encoding", ""}},
    {WindowCommand::convert_to_encoding, {"Convert to an encoding", ""}},
    {WindowCommand::hash_document, {"Generate a hash", ""}},
    {WindowCommand::hash_files, {"Generate a hash from files", ""}},
    {WindowCommand::hash_selection, {"Generate a hash from the selection into the clipboard", ""}},
    {WindowCommand::toggle_plugin, {"Enable or disable a plugin", ""}},
    {WindowCommand::run_plugin_command, {"Run a plugin's command", ""}},
    {WindowCommand::activate_document, {"Activate a document", ""}},
    {WindowCommand::tab_close, {"Close", ""}},
    {WindowCommand::tab_close_all_but_this, {"Close All BUT This", ""}},
    {WindowCommand::tab_close_all_but_pinned, {"Close All BUT Pinned", ""}},
    {WindowCommand::tab_close_to_the_left, {"Close All to the Left", ""}},
    {WindowCommand::tab_close_to_the_right, {"Close All to the Right", ""}},
    {WindowCommand::tab_close_unchanged, {"Close All Unchanged", ""}},
    {WindowCommand::tab_pin, {"Pin Tab", ""}},
    {WindowCommand::tab_save, {"Save", ""}},
    {WindowCommand::tab_save_as, {"Save As\u2026", ""}},
    {WindowCommand::tab_open_in_new_window, {"New Window", ""}},
    {WindowCommand::tab_open_in_other_view, {"Other View", ""}},
    {WindowCommand::tab_rename, {"Rename", ""}},
    {WindowCommand::tab_move_to_recycle_bin, {"Move to Recycle Bin", ""}},
    {WindowCommand::tab_reload, {"Reload", ""}},
    {WindowCommand::tab_print, {"Print", ""}},
    {WindowCommand::tab_read_only, {"Read-Only in Quillmark", ""}},
    {WindowCommand::tab_read_only_attribute, {"Read-Only Attribute in Windows", ""}},
    {WindowCommand::tab_copy_full_path, {"Full File Path", ""}},
    {WindowCommand::tab_copy_file_name, {"File Name", ""}},
    {WindowCommand::tab_copy_directory, {"Current Directory", ""}},
    {WindowCommand::tab_move_to_other_view, {"Move to Other View", ""}},
    {WindowCommand::tab_clone_to_other_view, {"Clone to Other View", ""}},
    {WindowCommand::tab_color, {"Apply Color to Tab", ""}},
    {WindowCommand::activate_tab, {"Activate a tab", ""}},
    {WindowCommand::project_new_workspace, {"New Workspace", ""}},
    {WindowCommand::project_open_workspace, {"Open Workspace\u2026", ""}},
    {WindowCommand::project_reload_workspace, {"Reload Workspace", ""}},
    {WindowCommand::project_save_workspace, {"Save Workspace", ""}},
    {WindowCommand::project_save_workspace_as, {"Save Workspace As\u2026", ""}},
    {WindowCommand::project_save_workspace_copy, {"Save a Copy As\u2026", ""}},
    {WindowCommand::project_new_project, {"New Project", ""}},
    {WindowCommand::project_apply_name, {"Apply Name", ""}},
    {WindowCommand::project_add_folder, {"Add Folder", ""}},
    {WindowCommand::project_add_files, {"Add Files\u2026", ""}},
    {WindowCommand::project_add_directory, {"Add Files from Directory\u2026", ""}},
    {WindowCommand::project_modify_file_path, {"Modify File Path\u2026", ""}},
    {WindowCommand::project_move_up, {"Move Up", ""}},
    {WindowCommand::project_move_down, {"Move Down", ""}},
    {WindowCommand::project_remove, {"Remove", ""}},
    {WindowCommand::document_list_activate, {"Activate", ""}},
    {WindowCommand::document_list_save, {"Save", ""}},
    {WindowCommand::document_list_close_views, {"Close view(s)", ""}},
    {WindowCommand::document_list_copy_name, {"Copy Name", ""}},
    {WindowCommand::document_list_copy_path, {"Copy Path", ""}},
    {WindowCommand::workspace_open_files, {"Open Selected Files", ""}},
    {WindowCommand::workspace_reveal_folders, {"Open Containing Folders", ""}},
    {WindowCommand::workspace_copy_relative_paths, {"Copy Relative Path(s)", ""}},
    {WindowCommand::workspace_copy_full_paths, {"Copy Full Path(s)", ""}},
    {WindowCommand::workspace_remove_roots, {"Remove Selected Roots", ""}},
    {WindowCommand::search_results_open_files, {"Open Selected Files", ""}},
    {WindowCommand::search_results_copy_paths, {"Copy Full Path(s)", ""}},
    {WindowCommand::search_results_wrap, {"Wrap Long Result Lines", ""}},
    {WindowCommand::tray_restore, {"Open Quillmark", ""}},
    {WindowCommand::tray_new_document, {"New Document", ""}},
    {WindowCommand::tray_open_file, {"Open File\u2026", ""}},
    {WindowCommand::tray_exit, {"Exit Quillmark", ""}},
}};

// Compares each row's id with its index at compile time. This also requires the enumerators to run
// from 0 without gaps, since an index skipped by the enum could match no row.
constexpr bool rows_in_enum_order() {
    for (std::size_t i = 0; i < window_commands.size(); ++i) {
        // Were the row of go_to_matching_brace left out, index 1 would hold
        // select_matched_brace_pair, whose value is 2, and the check would fail there.
        if (static_cast<std::size_t>(window_commands[i].id) != i) return false;
    }
    // Reaching this point means that casting a WindowCommand to an index finds its own row, which
    // the chord check and window_command_info both rely on.
    return true;
}
// Stops the build rather than the program, so the lookups need no check of their own when they
// run.
static_assert(rows_in_enum_order(), "window_commands must hold one row per WindowCommand, in enum order");

// Every fixed chord is read from its command's row at each press: a row whose chord the key path
// could not read would leave its key to the editor without a word.
template <std::size_t N>
constexpr bool fixed_chords_readable(const std::array<FixedChord, N>& list) {
    // The loop covers only commands that the given list names. The chord text of a row in neither
    // list is not parsed here, so a typing error in it would pass this check.
    for (const FixedChord& fixed : list) {
        // Indexes the table directly, which is right only because the assertion above has already
        // fixed the order of the rows.
        const std::string_view shown = window_commands[static_cast<std::size_t>(fixed.command)].info.chord;
        // A chord the menus show is the one the key answers to; only a row that shows none names its own.
        if (!shown.empty() && !fixed.unshown_chord.empty()) return false;
        // The row's chord comes first and the list's own is the fallback. Go To shows Ctrl+G, so
        // that text is parsed; Summary shows nothing, so the unshown chord of its entry is parsed
        // instead. The reader has to be usable in constant expressions for this to run during the
        // build.
        if (!read_fixed_chord(shown.empty() ? fixed.unshown_chord : shown)) return false;
    }
    // An empty list passes too, as there is nothing in it to refuse.
    return true;
}
// Both lists have to pass. Changing a chord in the table can therefore break the build here, when
// the new text is one that the reader does not accept or when the entry in the list still names an
// unshown chord of its own.
static_assert(fixed_chords_readable(fixed_chords) && fixed_chords_readable(view_bindings),
              "every fixed chord must be a chord its row writes and the key path reads");

}  // namespace

// Does no range check: the argument must be a real enumerator, not a number cast from elsewhere.
// The reference points into the static table, so callers may keep it for the whole run.
const WindowCommandInfo& window_command_info(WindowCommand command) {
    return window_commands[static_cast<std::size_t>(command)].info;
}

// Replaces the plain handler and both of its rules together. The pressed rule, the mark style and
// the item slots of the same entry stay as they were, so those can be set before or after this
// call.
void CommandTable::set(CommandId command, Handler handler, Rule enabled, Rule checked) {
    Entry& slot = entry(command);
    slot.run = std::move(handler);
    // An empty rule is stored like any other and wipes out an earlier one. Registering again
    // without a rule therefore makes the command enabled whenever it has a handler, and with no
    // checked rule it has no check state.
    slot.enabled = std::move(enabled);
    slot.checked = std::move(checked);
}

// Registers a fallback that gives way to a handler already present. The order of calls does not
// matter between this and set: a set that came earlier is kept, and one that comes later
// overwrites the default. Between two defaults the first one wins.
void CommandTable::set_default(CommandId command, Handler handler, Rule enabled, Rule checked) {
    // Only the plain handler is tested, so a command that so far has just an item handler still
    // takes the default. When the default is turned down its rules are dropped with it, so rules
    // of one owner are not mixed with the handler of another.
    if (!entry(command).run) set(command, std::move(handler), std::move(enabled), std::move(checked));
}

// Gives the command a pressed state that can differ from its check state. Passing an empty rule
// takes that difference away again, and pressed then follows the checked rule.
void CommandTable::set_pressed(CommandId command, Rule pressed) { entry(command).pressed = std::move(pressed); }

// Stores the style only; registering or replacing handlers leaves it alone, and none of the
// queries below let it change their answer.
void CommandTable::set_mark_style(CommandId command, MarkStyle style) { entry(command).mark = style; }

// Registers the form of a command that acts on a given item, such as opening one particular recent
// file. It fills slots apart from those of set, so a command can have both forms. A second call
// replaces the item handler and both item rules.
void CommandTable::set_item(WindowCommand command, ItemHandler handler, ItemRule enabled, ItemRule checked) {
    Entry& slot = entry(command);
    slot.run_for = std::move(handler);
    // The item rules receive the same argument as the handler, so a single registration can answer
    // differently for each item of a list.
    slot.enabled_for = std::move(enabled);
    slot.checked_for = std::move(checked);
}

// Tells whether the command was registered in either form. True does not promise that run will do
// something, as the handler may be the item form, and it says nothing about whether the command is
// enabled at the moment.
bool CommandTable::has_handler(CommandId command) const {
    const Entry& slot = entry(command);
    return static_cast<bool>(slot.run) || static_cast<bool>(slot.run_for);
}

// A command without a plain handler is disabled, one with a handler but no rule is enabled, and
// otherwise the rule decides. The rule runs on each call and nothing is cached, so the answer
// follows the current state.
bool CommandTable::enabled(CommandId command) const {
    const Entry& slot = entry(command);
    // Tested before the rule, so a rule registered without a handler cannot enable a command that
    // would do nothing. Commands with only an item handler also end here.
    if (!slot.run) return false;
    return !slot.enabled || slot.enabled();
}

// The item form of enabled, with the same three cases. It looks only at the item slots: a plain
// handler on the same command does not make its items enabled.
bool CommandTable::enabled_for(WindowCommand command, const CommandArgument& item) const {
    const Entry& slot = entry(command);
    if (!slot.run_for) return false;
    return !slot.enabled_for || slot.enabled_for(item);
}

// The result has three states: no value for a command that has no check state at all, and true or
// false for one that does. Callers must not read a missing value as unchecked if they need to tell
// the two apart. A handler is not required.
std::optional<bool> CommandTable::checked(CommandId command) const {
    const Rule& rule = entry(command).checked;
    // Returning here also keeps an empty rule from being called, which for a std::function would
    // throw.
    if (!rule) return std::nullopt;
    return rule();
}

// Gives the check state of one item, so that a single command can mark the chosen entry among
// many. As with checked, no value means that no item rule was registered.
std::optional<bool> CommandTable::checked_for(WindowCommand command, const CommandArgument& item) const {
    const ItemRule& rule = entry(command).checked_for;
    if (!rule) return std::nullopt;
    return rule(item);
}

// Asks the command's own pressed rule first and falls back to the check state. With neither rule
// registered the result has no value.
std::optional<bool> CommandTable::pressed(CommandId command) const {
    // Once a pressed rule exists its answer is final: if it says false while the checked rule
    // would say true, the result is false.
    if (const Rule& rule = entry(command).pressed) return rule();
    return checked(command);
}

// Runs the plain handler and returns true when there was one, whatever the outcome of its work. It
// does not ask the enabled rule, so a caller that must respect it has to call enabled first.
bool CommandTable::run(CommandId command) const {
    // Taken as a copy, not a reference: a handler that registers its own command again while
    // running would otherwise replace the very function being executed.
    const Handler handler = entry(command).run;
    if (!handler) return false;
    handler();
    return true;
}

// The item form of run, again without asking the enabled rule. The item is passed on by reference,
// so the caller has to keep it alive until the handler returns, even if the handler changes the
// list that the item came from.
bool CommandTable::run_for(WindowCommand command, const CommandArgument& item) const {
    // Copied for the same reason as in run, so that set_item may be called for this command from
    // inside its handler.
    const ItemHandler handler = entry(command).run_for;
    if (!handler) return false;
    handler(item);
    return true;
}

// Gives the chord to show for a command of either kind. For a shortcut command the text depends on
// the preferences passed in; for a window command they are ignored and the table's text is used.
// The result is a string of its own, so it stays valid when the preferences change.
std::string CommandTable::chord_text(const ShortcutPreferences& chords, CommandId command) {
    if (const auto shortcut = command.shortcut()) return shortcut_text_for_command(chords, *shortcut);
    // Window commands follow the shortcut commands in the common index, so taking off the shortcut
    // count gives the enum value. An index equal to the count becomes 0, which is column_editor
    // and yields "Alt+C". The subtraction is right only here, after shortcut() has returned
    // nothing.
    return std::string(window_command_info(static_cast<WindowCommand>(command.index() - shortcut_command_count)).chord);
}

// Finds the display text with the same split by kind as chord_text, but needs no preferences, as
// labels do not depend on them. It returns a view and copies nothing.
std::string_view CommandTable::label(CommandId command) {
    if (const auto shortcut = command.shortcut()) return shortcut_command_description(*shortcut);
    // The view refers to the static table and so stays valid for the whole run. An index one above
    // the shortcut count, for example, gives row 1, "Go to Matching Brace".
    return window_command_info(static_cast<WindowCommand>(command.index() - shortcut_command_count)).label;
}

}  // namespace quillmark::app
