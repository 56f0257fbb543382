// Brace matching in the window: "Go to Matching Brace" and "Select Matched Brace Pair" in the
// Search menu and on Ctrl+B (with Alt: select), skipping braces that the syntax analysis puts in
// comments and strings. Window thread only.
#pragma once

#include <vector>

#include "editor/editor_access.hpp"
#include "quillmark/editing/brace_matching.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

void match_brace_at_caret(EditorAccess editor, BraceMode mode);

}  // namespace quillmark::app
