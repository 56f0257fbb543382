// Keeps what the editor views show of a document's line layout (hidden lines, collapsed folds,
// gutter marks) in step with its styling record. Called after anything changes bookmarks, folds
// or hidden lines. Window thread only.
#pragma once

#include "app/app_state.hpp"

namespace quillmark::app {

// Bumps the document's layout revision and brings its editor views up to date.
void refresh_document_layout(AppState& state, DocumentId id);

}  // namespace quillmark::app
