// Smart highlighting: selecting text in the active pane's editor highlights its other occurrences
// in the document (literal, with the highlighting preferences' match case and whole word), stored
// as the document's smart-highlight spans and painted by the syntax styling. Large-file documents
// take part only when the performance preferences allow it. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "syntax/syntax_styling.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Recomputes the active document's highlights for the active editor's selection.
void apply_smart_highlighting_options(EditorAccess editor, SyntaxAccess syntax, FindSession& find);

// The selection effect: recomputes on every caret, selection, document or settings change.
void install_smart_highlighting(AppState& state);

}  // namespace quillmark::app
