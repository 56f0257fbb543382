// Keeps what the editor views show of a document's line layout (hidden lines, collapsed folds,
// gutter marks) in step with its styling record. Called after anything changes bookmarks, folds
// or hidden lines, and after every change of the text, which moves them with the text.
// Window thread only.
#pragma once

#include "editor/editor_buffer.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Bumps the document's layout revision and brings its editor views up to date.
void refresh_document_layout(DocumentAccess documents, DocumentId id);

// Moves bookmarks, folds and hidden lines with one change of the document's text; the views
// follow once the current burst of changes is over.
void follow_document_change(DocumentAccess documents, DocumentId id, const TextChange& change);

}  // namespace quillmark::app
