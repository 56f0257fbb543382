// The one key path of the main window, built by the shell once after the root view. Every key
// pressed in an editor view is tried, in a fixed order, against a running macro playback and the
// open completion popups (what their areas take), the saved external-command and macro chords,
// the reserved macro chords, the fixed chords, the 52 shortcut commands and the Find chords, then
// the typing aids; only then do the editor's own bindings and typed text have the key. Keys that
// reach the window unconsumed are tried against the shortcut commands, incremental search and the
// Find chords. What a chord runs is the command table's entry; the chords are read from the
// settings in force (compiled once per settings revision), so a rebinding takes effect at once.
// Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QMainWindow;

namespace quillmark::app {

// Wires the key path into the window and its editor views (present and future), takes the
// editor's own bindings off chords the shortcut table owns, and registers the commands of the
// window modes, zoom, added carets and the focus switch. The window owns what it builds.
void install_key_dispatch(AppState& state, QMainWindow& window);

}  // namespace quillmark::app
