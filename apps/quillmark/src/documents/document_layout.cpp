/*
 * Raises the layout revision kept with a document's styling, and does nothing for an id without
 * window parts.
 */
#include "documents/document_layout.hpp"

#include "documents/document_views.hpp"

namespace quillmark::app {

void refresh_document_layout(AppState& state, DocumentId id) {
    DocumentWindowParts* parts = state.document_views().find(id);
    if (parts == nullptr) return;
    ++parts->styling.layout_revision;
}

}  // namespace quillmark::app
