/*
 * Fills the command table with handlers that start the editing commands. Groups of commands that
 * differ in one argument are written as local tables and registered in a loop, the rest one by
 * one. Each handler keeps a reference to the application state and looks up the active editor, if
 * it needs one, only when it runs. The state therefore has to outlive the table.
 */
#include "editing/command_registration.hpp"

#include <tuple>
#include <utility>

#include "commands/key_press.hpp"
#include "editing/brace_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/column_editor_window.hpp"
#include "editing/completion_commands.hpp"
#include "editing/context_menu_commands.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_edit_command.hpp"
#include "editing/line_operation_command.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "quillmark/editing/line_operations.hpp"

namespace quillmark::app {

// Calling this does no editing; it only stores handlers. The local tables below vanish when it
// returns, which is why the handlers capture their kind by value.
void register_editing_commands(AppState& state) {
    const std::pair<ShortcutCommand, LineEditKind> commands[] = {
        {ShortcutCommand::duplicate_line, LineEditKind::duplicate},
        {ShortcutCommand::delete_line, LineEditKind::delete_line},
        {ShortcutCommand::move_line_up, LineEditKind::move_up},
        {ShortcutCommand::move_line_down, LineEditKind::move_down},
        {ShortcutCommand::insert_blank_line_above, LineEditKind::blank_line_above},
        {ShortcutCommand::insert_blank_line_below, LineEditKind::blank_line_below},
    };
    // Each pass binds one command to the same function with another kind. A new line edit needs a
    // row in the table above and no new handler.
    for (const auto& [command, kind] : commands) {
        bind_window_chord(state, command, [&state, kind] { run_line_edit_command(state, kind); });
    }
    const std::pair<ShortcutCommand, TextCaseKind> cases[] = {
        {ShortcutCommand::uppercase, TextCaseKind::upper},
        {ShortcutCommand::lowercase, TextCaseKind::lower},
        {ShortcutCommand::proper_case, TextCaseKind::proper},
        {ShortcutCommand::proper_case_blend, TextCaseKind::proper_blend},
        {ShortcutCommand::sentence_case, TextCaseKind::sentence},
        {ShortcutCommand::sentence_case_blend, TextCaseKind::sentence_blend},
    };
    for (const auto& [command, kind] : cases) {
        bind_window_chord(state, command, [&state, kind] { convert_selection_case(state, kind); });
    }
    bind_window_chord(state, ShortcutCommand::split_lines, [&state] { split_lines_at_editor_width(state); });
    const std::pair<ShortcutCommand, DateTimeForm> dates[] = {
        {ShortcutCommand::insert_date_time_short, DateTimeForm::short_form},
        {ShortcutCommand::insert_date_time_long, DateTimeForm::long_form},
        {ShortcutCommand::insert_date_time_iso8601, DateTimeForm::iso8601},
        {ShortcutCommand::insert_date_time_custom, DateTimeForm::custom},
    };
    // The result of the insertion is dropped on purpose, as a command handler has nobody to return
    // it to.
    for (const auto& [command, form] : dates) {
        bind_window_chord(state, command, [&state, form] { (void)insert_date_time(state, form, true); });
    }
    const std::pair<WindowCommand, CommentCommandKind> chords[] = {
        {WindowCommand::toggle_line_comment, CommentCommandKind::toggle_line},
        {WindowCommand::line_comment, CommentCommandKind::line_comment},
        {WindowCommand::line_uncomment, CommentCommandKind::line_uncomment},
        {WindowCommand::block_comment, CommentCommandKind::block_comment},
        {WindowCommand::block_uncomment, CommentCommandKind::block_uncomment},
    };
    // These go straight into the table under their WindowCommand, while the loops above go through
    // bind_window_chord with a ShortcutCommand.
    for (const auto& [command, kind] : chords) {
        state.commands.set(command, [&state, kind] { run_comment_command(state, kind); });
    }
    state.commands.set(WindowCommand::column_editor, [&state] { open_column_editor(state); });
    // The operation sets only its kind; its other fields keep their defaults.
    bind_window_chord(state, ShortcutCommand::join_lines,
                      [&state] { run_line_operation(state, LineOperation{.kind = LineOperationKind::join_lines}); });
    state.commands.set(WindowCommand::delete_selection, [&state] { delete_selection_command(state); });
    state.commands.set(WindowCommand::open_selected_file, [&state] { open_selection_as_file(state); });
    state.commands.set(WindowCommand::search_on_internet, [&state] { launch_web_search(state); });
    // Takes the function as a template argument because the callees differ: three of the
    // completions take an EditingAccess and the path completion takes the AppState itself. Calling
    // run(state) inside the handler makes any conversion anew at each run, so no access object is
    // stored.
    auto bind = [&state](ShortcutCommand command, auto run) {
        state.commands.set(command, [&state, run] { run(state); });
    };
    bind(ShortcutCommand::complete_word, complete_word_at_caret);
    bind(ShortcutCommand::complete_function, complete_function_at_caret);
    bind(ShortcutCommand::show_function_parameters, show_function_parameters_hint);
    bind(ShortcutCommand::complete_path, complete_path_at_caret);
    // Copy and cut share one function and differ only in the flag.
    state.commands.set(WindowCommand::copy_binary_content, [&state] { copy_binary_content(state, BinaryCopy::copy); });
    state.commands.set(WindowCommand::cut_binary_content, [&state] { copy_binary_content(state, BinaryCopy::cut); });
    state.commands.set(WindowCommand::paste_binary_content, [&state] { paste_binary_content(state); });
    state.commands.set(WindowCommand::paste_html, [&state] { paste_rich_clipboard(state, RichClipboardKind::html); });
    state.commands.set(WindowCommand::paste_rtf, [&state] { paste_rich_clipboard(state, RichClipboardKind::rtf); });
    // The last argument is a query that reports whether the history is shown now, read from the
    // same signal the handler negates.
    state.commands.set(
        WindowCommand::clipboard_history,
        [&state] {
            // The wanted state is worked out before the toggle and kept, because the signal may
            // already have changed by the time the focus is decided. Going from hidden to shown
            // gives true, and only then does the editor get the focus back.
            const bool show = !state.cells().clipboard_history_shown.peek();
            toggle_clipboard_history(state, show);
            if (show) refocus_active_editor(state);
        },
        {}, [&state] { return state.cells().clipboard_history_shown.peek(); });
    // Both brace commands run the same search from the caret; the mode decides between moving
    // there and selecting the pair.
    state.commands.set(WindowCommand::go_to_matching_brace, [&state] { match_brace_at_caret(state, BraceMode::go); });
    state.commands.set(WindowCommand::select_matched_brace_pair,
                       [&state] { match_brace_at_caret(state, BraceMode::select); });
}

}  // namespace quillmark::app
