// The Go To window: moves the active editor's caret to a line or to a byte offset of its UTF-8
// text. One window at a time; its mode outlives it for the run, its input and message line are
// emptied on every opening and change of mode. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "panels/panel_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The Go To command (Search menu, Ctrl+G): brings the open window forward, or refuses with
// "No active editor", or opens the window with an empty input.
void open_go_to_dialog(PanelAccess panels);

// Applies the typed input in the window's mode: one caret at the target, the line scrolled into
// view, the status text, and the window closed; a refusal goes to the message line and the
// status text and changes nothing.
void go_to_line_or_offset(EditorAccess access);

}  // namespace quillmark::app
