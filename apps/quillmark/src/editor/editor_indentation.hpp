// The indentation an editor view types with: the tab width and tab-or-spaces of its document's
// language (its override, else the defaults) and whether Enter keeps the indentation. Set when a
// view is styled and again when its document's language is known or changes. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "quillmark/editing/auto_indent.hpp"

namespace quillmark::app {

class EditorView;

// The tab width and tab-or-spaces the view's document's language types with.
[[nodiscard]] IndentStyle editor_indentation_for(EditorAccess editor, EditorView& view);
void apply_editor_indentation(EditorAccess editor, EditorView& view);
// Every view of the document.
void apply_document_indentation(EditorAccess editor, DocumentId id);

}  // namespace quillmark::app
