// The six line edits on the active editor's caret line, each one undo step with its status
// text, and their key chords on the main window.
#pragma once

#include "editing/editing_access.hpp"
#include "quillmark/editing/line_edits.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// True when the edit was made; a refusal or failure reports itself in the status bar.
bool run_line_edit_command(EditingAccess editing, LineEditKind kind);

}  // namespace quillmark::app
