// The one key path of the main window, wired once after the root view: every key pressed in an
// editor view goes first to `handle_editor_key_down`, which tries the steps of the key order (see
// commands/key_dispatch.hpp) and only then lets the editor's own bindings and typed text have the
// key; keys that reach the window unconsumed go to `handle_window_key_down`. Window thread only.
#pragma once

#include <QKeyEvent>

#include "commands/key_dispatch.hpp"
#include "quillmark/documents/split_layout.hpp"

class QMainWindow;

namespace quillmark::app {

// Runs the first shortcut command whose chord fires on the press. Undo and redo keys are always
// consumed; the other editor commands pass a refused key on to the editor.
bool run_shortcut_command(AppState& state, const KeyPress& press, bool alt_gr);

// The Find chords: Ctrl+F, Ctrl+H, Ctrl+Shift+F; true when a page was opened.
bool handle_find_shortcut(AppState& state, const KeyPress& press, bool alt_gr);

// True when the key was consumed; false hands it to the editor view's own bindings and typing
// (a character typed with AltGr is then typed as plain text by the views' key filter).
bool handle_editor_key_down(AppState& state, SplitPane pane, const QKeyEvent& event);

// A key press that reached the window unconsumed: shortcuts, incremental search, Find.
bool handle_window_key_down(AppState& state, const QKeyEvent& event);

// Wires both handlers into the window and its editor views (present and future), takes the
// editor's own bindings off chords the shortcut table owns, and registers the commands of the
// window modes and the focus switch. Once, after the root view.
void install_key_dispatch(AppState& state, QMainWindow& window);

}  // namespace quillmark::app
