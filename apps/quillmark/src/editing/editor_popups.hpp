// The two boxes that float over the active view's editor: the word-completion list and the
// function-parameter tip. Each pane builds them once and only shows, hides and moves them: they
// show while their signal holds a value and the pane is the active view, and follow the caret
// of the active view only (a hidden box keeps its last position). What fills them comes from
// the completion commands through `completion_popup` and `parameter_hint`. Window thread only.
#pragma once

#include <QWidget>

#include "editing/editor_popup_state.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"
#include "window_core/state_helpers.hpp"

namespace quillmark::app {

// Builds the pane's two boxes as children of `host`, over the pane's editor.
void build_editor_popups(AppState& state, SplitPane pane, QWidget& host);

}  // namespace quillmark::app
