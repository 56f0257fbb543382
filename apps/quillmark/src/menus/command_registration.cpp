/*
 * Fills the command table that menus, toolbar and shortcuts run from. Nothing runs at
 * registration: an entry pairs a command with a closure that does the work and, where needed, a
 * rule for when it is enabled and one for its check mark. The closures hold the AppState by
 * reference and look up the active document, tab, layout or settings when called, so entries need
 * no update as those change, but the state must outlive them. Related commands come from small
 * local tables walked by a loop, and some groups are addressed by an offset from their first
 * command, which ties the table order to the enumerator order.
 */
#include "menus/command_registration.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "commands/menu_items.hpp"
#include "editing/caret_commands.hpp"
#include "editing/checkpoint_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_operation_command.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/editor_access.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_commands.hpp"
#include "editor_area/windows_dialog.hpp"
#include "files/close_commands.hpp"
#include "files/default_viewer.hpp"
#include "files/file_commands.hpp"
#include "instance/program_exit.hpp"
#include "instance/tray.hpp"
#include "menus/context_menu_editor.hpp"
#include "menus/edit_menu.hpp"
#include "menus/file_menu.hpp"
#include "menus/shortcut_mapper.hpp"
#include "panels/character_panel_page.hpp"
#include "panels/command_line_window.hpp"
#include "panels/document_list_panel.hpp"
#include "panels/side_panel.hpp"
#include "panels/view_openers.hpp"
#include "preferences_window/preferences_window.hpp"
#include "preferences_window/settings_bars.hpp"
#include "quillmark/editing/line_operations.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/files/file_operations.hpp"
#include "quillmark/files/recent_files.hpp"
#include "remote/remote_dialog.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/session_commands.hpp"
#include "sessions/workspace_commands.hpp"
#include "style_configurator/style_configurator.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

// Finishes a pin, unpin or clear of the recent list. The caller has already changed the settings
// in memory; this writes them, rebuilds the list and tells the other views. A change that altered
// nothing skips all that, and since `saved` starts as true its status text is still shown.
void recent_change(FileCommandAccess files, RecentListChange change) {
    bool saved = true;
    if (change.changed) {
        // The refresh and the notifications run even when the write is refused, because the list
        // in memory has already changed and the menus must match it.
        saved = persist_settings(files.settings);
        refresh_recent_files(files);
        publish_settings_change(files.settings.cells);
        notify_document_state(files);
    }
    // A refusal stays visible instead of the change's own text.
    if (saved) set_status_text(files.settings.cells, change.status);
}

// The shared rule for commands that need a file on disk. It is false both without an active
// document and for a document that has no path yet; the null test has to come first.
bool active_has_path(const DocumentManager& store) {
    const DocumentEntry* active = store.active_document_entry();
    return active != nullptr && active->path.has_value();
}

// Runs `run` on the active document, if any.
std::function<void()> on_active(AppState& state, void (*run)(FileCommandAccess, WindowAccess, DocumentId)) {
    // The id is looked up inside the returned closure, not here, so a command registered at start
    // acts on whichever document is active when it is chosen. `run` is a plain function pointer
    // and is held by value; passing `state` twice converts it once to each access type.
    return [&state, run] {
        if (const auto id = state.handles.document_store.active_id()) run(state, state, *id);
    };
}

// Runs a file operation on the active document, if any.
std::function<void()> on_active_file(AppState& state, void (*run)(FileCommandHost&, FileOperations&, DocumentId)) {
    // The counterpart of on_active for operations that take the host and the file operations
    // instead of the access types. It does nothing when no document is active.
    return [&state, run] {
        FileCommandState& files = file_commands(state);
        if (const auto id = state.handles.document_store.active_id()) run(files.host(), files.files, *id);
    };
}

// The rows' active tab is read when chosen: the one of that moment.
std::optional<DocumentId> active_tab(const AppSignals& cells) {
    // Returns none when the active view has no active tab, so callers must test the result before
    // using it.
    const SplitLayout& layout = cells.split_layout.peek();
    return layout.view(layout.active_view).active;
}

// Counts only the active view's tabs. With a split of 3 and 5 tabs and the second view active, the
// result is 5, and that is the range the tab commands below work in.
std::size_t active_view_tab_count(const AppSignals& cells) {
    const SplitLayout& layout = cells.split_layout.peek();
    return layout.view(layout.active_view).tabs.size();
}

}  // namespace

// The arguments after the command are, in order, the action, the enabled rule and the check mark
// rule; an empty `{}` leaves out the enabled rule where only a mark is wanted. set_for entries
// receive a value from the menu row, such as a path, a name or an index, and hand the same value
// to their rules.
void register_menus_commands(AppState& state) {
    CommandTable& commands = state.commands;
    // Returns a reference to the live preferences on every call; the explicit return type keeps
    // the lambda from copying the whole struct. The rules below capture this lambda by value,
    // which is fine after this function returns because it holds nothing but the reference to the
    // state.
    const auto editor = [&state]() -> const EditorPreferences& { return state.handles.settings.settings.editor; };
    commands.set_default(
        WindowCommand::word_wrap, [&state] { toggle_word_wrap(state); }, {}, [editor] { return editor().word_wrap; });
    // Three menu marks describe two flags, and at most one of them is set. With whitespace on and
    // line ends off, only show_space_and_tab is marked; with both on, only this one; with both
    // off, none. The rules for the other two further down exclude each other's flag, so change the
    // three together.
    commands.set_default(
        WindowCommand::show_all_characters, [&state] { show_all_character_symbols(state); }, {},
        [editor] { return editor().show_whitespace && editor().show_end_of_line; });
    // The button shows pressed while either kind of symbol shows; the menu's mark needs both.
    commands.set_pressed(WindowCommand::show_all_characters,
                         [editor] { return editor().show_whitespace || editor().show_end_of_line; });
    commands.set_default(WindowCommand::zoom_out, [&state] { change_editor_zoom(state, ZoomKind::zoom_out); });
    commands.set_default(WindowCommand::zoom_in, [&state] { change_editor_zoom(state, ZoomKind::zoom_in); });
    commands.set_default(WindowCommand::zoom_restore, [&state] { change_editor_zoom(state, ZoomKind::restore); });
    // The chords work whatever the menu shows as enabled; the rules only grey the items.
    const auto active_modified = [&state] {
        // False without an active document, so Save is greyed then as well as for an unmodified
        // one.
        const DocumentEntry* active = state.handles.document_store.active_document_entry();
        return active != nullptr && active->dirty;
    };
    // Looks at the whole store rather than the active document: one modified document in the
    // background is enough to enable Save All. An empty store gives false.
    const auto any_modified = [&state] {
        const auto& documents = state.handles.document_store.documents();
        return std::any_of(documents.begin(), documents.end(), [](const auto& e) { return e.dirty; });
    };
    const auto closed_to_restore = [&state] { return !file_commands(state).files.closed.records().empty(); };
    // These commands are keyed by ShortcutCommand, not WindowCommand, so they need a table of
    // their own. A row with `{}` has no enabled rule.
    const std::tuple<ShortcutCommand, std::function<void()>, CommandTable::Rule> shortcut_rows[] = {
        {ShortcutCommand::new_document, [&state] { new_document_command(state); }, {}},
        {ShortcutCommand::open_document, [&state] { open_file_command(state); }, {}},
        {ShortcutCommand::save_document, [&state] { save_command(state); }, active_modified},
        {ShortcutCommand::save_all_documents, [&state] { save_all_command(state); }, any_modified},
        {ShortcutCommand::save_document_as, [&state] { save_as_command(state); }, {}},
        {ShortcutCommand::close_document, [&state] { close_active_tab(state); }, {}},
        {ShortcutCommand::restore_closed_document, [&state] { restore_last_closed_command(state); }, closed_to_restore},
        {ShortcutCommand::close_all_documents, [&state] { close_all_command(state); }, {}},
    };
    for (const auto& [command, run, enabled] : shortcut_rows) state.commands.set(command, run, enabled);
    // Shared by the commands that act on the file behind the active document: default viewer,
    // reload, rename and recycle bin.
    const auto has_path = [&state] { return active_has_path(state.handles.document_store); };
    commands.set(
        WindowCommand::open_in_default_viewer, [&state] { open_in_default_viewer(state); }, has_path);
    // Adding a folder needs the workspace object to exist, not a folder already open in it;
    // compare close_workspace below, which also asks for at least one root.
    commands.set(
        WindowCommand::open_folder_as_workspace, [&state] { add_workspace_folder(state); },
        [&state] { return static_cast<bool>(state.workspace); });
    commands.set(WindowCommand::open_remote, [&state] { open_remote_sftp_dialog(state); });
    commands.set(WindowCommand::reload_from_disk, on_active_file(state, reload_from_disk), has_path);
    commands.set(
        WindowCommand::cancel_pending_file_operations, [&state] { cancel_pending_file_operations_command(state); },
        [&state] { return has_pending_file_operations(state); });
    // Saving a copy and saving a copy and opening it share one function; the flag is the only
    // difference between the two entries.
    commands.set(WindowCommand::save_copy_as, [&state] { save_copy_command(state, false); });
    commands.set(WindowCommand::save_copy_and_open, [&state] { save_copy_command(state, true); });
    commands.set(WindowCommand::open_session, [&state] { open_session_command(state); });
    commands.set(WindowCommand::save_session, [&state] { save_session_command(state); });
    commands.set(WindowCommand::rename, on_active(state, rename_document_command), has_path);
    // The five closing commands differ only in the rule they pass. The loop captures `rule` by
    // value, since the array and the loop variable are gone by the time a command runs.
    const std::pair<WindowCommand, CloseTabsRule> rules[] = {
        {WindowCommand::close_all_but_active, CloseTabsRule::all_but_this},
        {WindowCommand::close_all_but_pinned, CloseTabsRule::all_but_pinned},
        {WindowCommand::close_all_to_the_left, CloseTabsRule::to_the_left},
        {WindowCommand::close_all_to_the_right, CloseTabsRule::to_the_right},
        {WindowCommand::close_all_unchanged, CloseTabsRule::unchanged},
    };
    for (const auto& [command, rule] : rules) {
        commands.set(command, [&state, rule] {
            const SplitLayout& layout = state.cells().split_layout.peek();
            // The active tab is the anchor that the rule is measured from, for example for what
            // counts as left or right. Without an active tab the command does nothing, and that
            // holds for all five rules, including the one for unchanged documents.
            const auto anchor = layout.view(layout.active_view).active;
            if (!anchor) return;
            FileCommandState& files = file_commands(state);
            close_matching_tabs(files.host(), files.files, layout.active_view, *anchor, rule);
        });
    }
    commands.set(WindowCommand::move_to_recycle_bin, on_active_file(state, move_document_to_trash), has_path);
    commands.set(WindowCommand::exit, [&state] { exit_program(state); });
    // The three recent-file commands take the path of the chosen row, so one entry serves the
    // whole list. An open goes through open_path; pinning and unpinning go through recent_change.
    commands.set_for<std::filesystem::path>(WindowCommand::open_recent_file,
                                            [&state](const std::filesystem::path& path) {
                                                FileCommandState& files = file_commands(state);
                                                open_path(files.host(), files.files, path, {});
                                            });
    commands.set_for<std::filesystem::path>(
        WindowCommand::pin_recent_file, [&state](const std::filesystem::path& path) {
            // The pin is an argument, so it is applied to the settings before recent_change
            // starts; recent_change relies on that when it writes the settings out. Unpin and
            // clear follow the same order.
            recent_change(state, pin_recent_file(state.handles.settings.settings, path));
        });
    commands.set_for<std::filesystem::path>(
        WindowCommand::unpin_recent_file, [&state](const std::filesystem::path& path) {
            recent_change(state, unpin_recent_file(state.handles.settings.settings, path));
        });
    commands.set(
        WindowCommand::clear_unpinned_recent_files,
        [&state] { recent_change(state, clear_unpinned_recent_files(state.handles.settings.settings)); },
        [&state] { return !state.handles.settings.settings.recent_files.empty(); });
    commands.set(WindowCommand::configure_date_formats,
                 [&state] { open_preferences(state, PreferencePageId::multi_instance_and_date); });
    // One function serves the three copy commands and `kind` picks the part of the path. Its
    // result is dropped on purpose, hence the cast to void.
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
    // Only `kind` is set here; the operation's sort key and direction keep their defaults. Sorting
    // needs both, so it is registered by the nested loops below.
    for (const auto& [command, kind] : operations) {
        commands.set(command, [&state, kind] { run_line_operation(state, LineOperation{.kind = kind}); });
    }
    // The order of this array is part of the command numbering and must match the order of the
    // sort commands in WindowCommand. Moving or inserting a key here without the same change there
    // would bind menu items to the wrong sort.
    constexpr std::array keys = {LineSortKey::lexicographic, LineSortKey::ignoring_case, LineSortKey::filename,
                                 LineSortKey::locale_order,  LineSortKey::integers,      LineSortKey::comma_decimals,
                                 LineSortKey::dot_decimals,  LineSortKey::length};
    // Runs on through both directions and is not reset, so the 8 ascending sorts take offsets 0 to
    // 7 and the 8 descending ones 8 to 15. Descending integers, for example, is key 4 of the
    // second round: 8 + 4 = 12.
    std::size_t sort = 0;
    for (const SortDirection direction : {SortDirection::ascending, SortDirection::descending}) {
        for (const LineSortKey key : keys) {
            // Built afresh for each pass and captured by value, so each entry keeps its own key
            // and direction.
            const LineOperation operation{.kind = LineOperationKind::sort_lines, .key = key, .direction = direction};
            commands.set(offset_command(WindowCommand::sort_lines_lexicographic_ascending, sort++),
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
                // The negation covers the missing document too: with no active document nothing
                // matches and the rule gives true for all three endings.
                const DocumentEntry* active = state.handles.document_store.active_document_entry();
                return !(active != nullptr && active->line_ending == ending);
            });
    }
    // As with the sort keys, the position is the offset from the first command: trim_and_join is
    // at index 4, so it lands on the fourth command after trim_trailing_space. Keep this order and
    // the enumerators in step.
    constexpr std::array blanks = {BlankOperation::trim_trailing,  BlankOperation::trim_leading,
                                   BlankOperation::trim_both,      BlankOperation::line_endings_to_spaces,
                                   BlankOperation::trim_and_join,  BlankOperation::tabs_to_spaces,
                                   BlankOperation::spaces_to_tabs, BlankOperation::leading_spaces_to_tabs};
    for (std::size_t i = 0; i < blanks.size(); ++i) {
        commands.set(offset_command(WindowCommand::trim_trailing_space, i),
                     [&state, operation = blanks[i]] { run_blank_operation(state, operation); });
    }
    commands.set(WindowCommand::open_containing_folder, [&state] { open_containing_folder(state); });
    commands.set(WindowCommand::change_search_engine, [&state] { open_search_engine_dialog(state); });
    // The index works as two bits: bit 0 is match_case and bit 1 is whole_word. Index 2 is
    // therefore whole word without matching case, and index 3 is both. The commands in
    // WindowCommand must follow the same order.
    constexpr std::array modes = {MultiSelectMode{.match_case = false, .whole_word = false},
                                  MultiSelectMode{.match_case = true, .whole_word = false},
                                  MultiSelectMode{.match_case = false, .whole_word = true},
                                  MultiSelectMode{.match_case = true, .whole_word = true}};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const MultiSelectMode mode = modes[i];
        // Each mode is registered twice, once in the select-all group and once in the select-next
        // group. Both groups use the same offset, so their enumerators have to be ordered alike.
        commands.set(offset_command(WindowCommand::select_all_ignore_case_and_word, i),
                     [&state, mode] { select_all_occurrences(state, OccurrenceScope::all, mode); });
        commands.set(offset_command(WindowCommand::select_next_ignore_case_and_word, i),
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
    // Checkpoints are addressed by name: the menu row supplies the string, and these entries pass
    // it on unchanged.
    commands.set_for<std::string>(WindowCommand::restore_checkpoint,
                                  [&state](const std::string& name) { restore_checkpoint_command(state, name); });
    commands.set_for<std::string>(WindowCommand::remove_checkpoint,
                                  [&state](const std::string& name) { remove_checkpoint_command(state, name); });
    // A local reference, yet the closures below may capture it by reference: the capture refers to
    // the AppSignals object itself, not to this name, and so stays valid after the function
    // returns.
    AppSignals& cells = state.cells();
    commands.set(
        WindowCommand::always_on_top, [&state] { toggle_always_on_top(state); }, {},
        [&cells] { return cells.always_on_top.peek(); });
    commands.set(WindowCommand::move_to_system_tray, [&state] { (void)move_to_system_tray(state); });
    commands.set(
        WindowCommand::monitoring, [&state] { toggle_monitoring(file_commands(state).host()); },
        [&state] {
            const DocumentEntry* active = state.handles.document_store.active_document_entry();
            // A document that is already monitored keeps the command enabled whatever else is
            // true, so monitoring can be switched off again. Starting it needs a path, no unsaved
            // changes and a writable document: a modified document that is not monitored gives
            // false, a modified one that is monitored gives true.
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
    const auto can_move = [&state] {
        // Both operands are needed: an unsplit window has no other view to go to, and an empty
        // active view has no tab to send.
        return state.cells().split_layout.peek().is_split() && active_tab(state.cells());
    };
    // Each runs on the active view's active tab of the moment it is chosen.
    const auto on_active_tab = [&state](void (*run)(EditorAccess, SplitPane, DocumentId)) {
        return [&state, run] {
            if (const auto id = active_tab(state.cells()))
                run(state, state.cells().split_layout.peek().active_view, *id);
        };
    };
    commands.set(WindowCommand::move_to_other_view, on_active_tab(move_tab_to_other_view), can_move);
    commands.set(WindowCommand::clone_to_other_view, on_active_tab(clone_tab_to_other_view), can_move);
    // The index counts from zero within the active view: with 3 tabs, 0 to 2 are enabled and 3 is
    // greyed.
    commands.set_for<std::size_t>(
        WindowCommand::go_to_tab,
        [&state](std::size_t i) { navigate_tabs_in_active_pane(state, TabNavigation::by_index, i); },
        [&state](std::size_t i) { return i < active_view_tab_count(state.cells()); });
    // These steps need just one tab, unlike the moves below, which need two.
    const std::pair<WindowCommand, TabNavigation> steps[] = {{WindowCommand::first_tab, TabNavigation::first},
                                                             {WindowCommand::last_tab, TabNavigation::last},
                                                             {WindowCommand::next_tab, TabNavigation::next},
                                                             {WindowCommand::previous_tab, TabNavigation::previous}};
    for (const auto& [command, kind] : steps) {
        commands.set(
            command, [&state, kind] { navigate_tabs_in_active_pane(state, kind); },
            [&state] { return active_view_tab_count(state.cells()) > 0; });
    }
    // Moving a tab changes something only if there is another tab to pass, hence the minimum of
    // two; the active tab is checked separately because a view can hold tabs and its `active` is
    // still optional.
    const std::pair<WindowCommand, TabMove> moves[] = {{WindowCommand::move_tab_to_start, TabMove::to_start},
                                                       {WindowCommand::move_tab_to_end, TabMove::to_end},
                                                       {WindowCommand::move_tab_forward, TabMove::forward},
                                                       {WindowCommand::move_tab_backward, TabMove::backward}};
    for (const auto& [command, move] : moves) {
        commands.set(
            command, [&state, move] { move_active_tab(state, move); },
            [&state] { return active_view_tab_count(state.cells()) >= 2 && active_tab(state.cells()).has_value(); });
    }
    commands.set_for<std::size_t>(
        WindowCommand::color_active_tab,
        [&state](std::size_t color) {
            // The row's number is narrowed to eight bits, so color numbers must stay within 0 to
            // 255; 256 would turn into 0. The enabled rule ignores the number and asks only for an
            // active tab.
            if (const auto id = active_tab(state.cells())) set_tab_color(state, *id, static_cast<std::uint8_t>(color));
        },
        [&state](std::size_t) { return active_tab(state.cells()).has_value(); });
    // The same entry serves all project panels, with the panel's index as the value. Whether it is
    // enabled depends only on the projects object being there, not on the index.
    commands.set_for<std::size_t>(
        WindowCommand::project_panel, [&state](std::size_t i) { toggle_project_panel(state, i); },
        [&state](std::size_t) { return static_cast<bool>(state.projects); },
        [&cells](std::size_t i) {
            // The bounds test must stay first: an index beyond the panel cells then reads as not
            // shown instead of reaching past their end.
            return i < cells.project_panel_shown.size() && cells.project_panel_shown[i].peek();
        });
    const auto workspace_ready = [&state] { return static_cast<bool>(state.workspace); };
    commands.set(
        WindowCommand::show_workspace_panel, [&state] { toggle_workspace_panel(state); }, workspace_ready,
        [&cells] { return cells.workspace_panel_shown.peek(); });
    commands.set(
        WindowCommand::close_workspace, [&state] { close_folder_workspace(state); },
        [&state] { return state.workspace && !workspace_session(state).model.roots.empty(); });
    // The three panels that follow are toggles built from a setter: the action reads the shown
    // cell and asks for the opposite. The mark reads the same cell, so it also follows a panel
    // that was shown or hidden in another way.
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
    // Shared by the two scrolling toggles and Close Split, which have no meaning with a single
    // view.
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
    state.commands.set(WindowCommand::style_configurator, [&state] { open_style_configurator(state); });
    state.commands.set(WindowCommand::shortcut_mapper, [&state] { open_shortcut_mapper(state); });
    state.commands.set(WindowCommand::edit_popup_context_menu, [&state] { open_popup_menu_editor(state); });
    state.commands.set(WindowCommand::command_line_arguments, [&state] { open_command_line_arguments(state); });
    state.commands.set(WindowCommand::windows_dialog, [&state] { open_windows_dialog(state); });
    // The row's value is the document's id, not its position in a list, so it still names the
    // right document if tabs were reordered in between.
    state.commands.set_for<std::size_t>(WindowCommand::activate_document, [&state](DocumentId id) {
        // The document may have closed since the menu opened.
        if (state.handles.document_store.find_document_entry(id) != nullptr) activate_document_tab(state, id);
    });
}

}  // namespace quillmark::app
