// Folding and hidden lines: toggle the fold at the caret, collapse or expand every fold, hide the
// selected lines, and the clicks on the gutter's markers. Folds come from the document's syntax
// state; these commands change only which are collapsed and which lines are hidden by hand, then
// refresh the document's views. Each reports one status text; none records a macro step.
// Window thread only.
#pragma once

#include <cstddef>
#include <optional>

#include "editor/editor_access.hpp"
#include "editor/editor_gutter.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class EditorView;

void toggle_fold_at_caret(EditorAccess editor);
void collapse_all_folds(EditorAccess editor);
void expand_all_folds_command(EditorAccess editor);
// Expands every fold of the active document without a status text, scrolling or focus, and
// refreshes its views only when a fold was collapsed: how many were, none without an active editor.
std::optional<std::size_t> expand_all_folds(DocumentAccess documents);
void hide_selected_lines(EditorAccess editor);

// A click on a gutter marker of a document's view in a pane; that pane becomes the active one.
// Answers whether the click was handled.
bool gutter_marker_click(DocumentAccess documents, DocumentId id, SplitPane pane, std::size_t line,
                         std::size_t line_start, GutterMarkerKind kind);

// The caret effect's fold step: a collapsed fold hiding the caret of the active view is expanded
// ("Expanded fold to reveal the caret"), unless the program moved the caret there itself.
void reveal_caret_fold(DocumentAccess documents, EditorView& view);

}  // namespace quillmark::app
