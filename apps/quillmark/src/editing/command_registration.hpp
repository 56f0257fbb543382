// The editing area's entries in the command table: the line edits, case, Split Lines and date and
// time insertion, the comment chords, the Column Editor, Join Lines, the editor context menu's own
// rows, completion, the binary and rich clipboard and the Clipboard History toggle, and the brace
// commands. The shell registers them once, before anything shows or runs a command. Window thread
// only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

void register_editing_commands(AppState& state);

}  // namespace quillmark::app
