// The indentation an editor view types with: the tab width and tab-or-spaces of its document's
// language (its override, else the defaults) and whether Enter keeps the indentation. Set when a
// view is styled and again when its document's language is known or changes. Window thread only.
#pragma once

#include "quillmark/editing/auto_indent.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class EditorView;

// The tab width and tab-or-spaces the view's document's language types with.
[[nodiscard]] IndentStyle editor_indentation_for(AppState& state, EditorView& view);
void apply_editor_indentation(AppState& state, EditorView& view);
// Every view of the document.
void apply_document_indentation(AppState& state, DocumentId id);

}  // namespace quillmark::app
