/*
 * Connects command ids to the functions that carry them out, so that running a command later calls
 * into the bookmark and fold code. The handlers capture `state` by reference, which means it must
 * outlive the entries made here.
 */
#include "editor/command_registration.hpp"

#include "commands/key_press.hpp"
#include "editor/bookmark_commands.hpp"
#include "editor/fold_commands.hpp"

namespace quillmark::app {

void register_editor_commands(AppState& state) {
    bind_window_chord(state, ShortcutCommand::toggle_bookmark, [&state] { toggle_bookmark(state); });
    bind_window_chord(state, ShortcutCommand::previous_bookmark,
                      [&state] { goto_bookmark(state, BookmarkDirection::previous); });
    bind_window_chord(state, ShortcutCommand::next_bookmark,
                      [&state] { goto_bookmark(state, BookmarkDirection::next); });
    state.commands.set(WindowCommand::clear_bookmarks, [&state] { clear_bookmarks(state); });
    // Besides its action, this entry gets a second callback that tells whether a document is
    // active. It reads the signal with `peek` at the time it is asked, not at registration.
    state.commands.set(
        ShortcutCommand::hide_lines, [&state] { hide_selected_lines(state); },
        [&state] { return state.cells().active_document.peek().has_value(); });
    bind_window_chord(state, ShortcutCommand::toggle_fold, [&state] { toggle_fold_at_caret(state); });
    bind_window_chord(state, ShortcutCommand::collapse_all_folds, [&state] { collapse_all_folds(state); });
    bind_window_chord(state, ShortcutCommand::expand_all_folds, [&state] { expand_all_folds_command(state); });
}

}  // namespace quillmark::app
