// Caret commands of the active editor that change only its selection, never its text: adding a
// caret on the line above the first caret or below the last one. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "quillmark/editing/added_caret.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Adds a caret at the same character column on the neighbouring line and makes it the latest
// added region; reports "N active carets" or why no line is there.
void add_caret_above_below(EditorAccess editor, CaretDirection direction);

}  // namespace quillmark::app
