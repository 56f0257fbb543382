// Brace matching in the window: "Go to Matching Brace" and "Select Matched Brace Pair" in the
// Search menu and on Ctrl+B (with Alt: select), skipping braces that the syntax analysis puts in
// comments and strings. Window thread only.
#pragma once

#include <vector>

#include "quillmark/editing/brace_matching.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

void match_brace_at_caret(AppState& state, BraceMode mode);

// The chord and the two Search menu rows (after "Go To…" when that row is there).
void install_brace_commands(AppState& state, const std::vector<QMenu*>& menus);

}  // namespace quillmark::app
