/*
 * Carries a document's bookmarks, folds and hidden lines along with each text change and brings
 * its editor views up to date. The shared styling record is updated at once. Moved bookmarks alone
 * repaint the gutters immediately, while moved folds or hidden lines queue one full refresh on the
 * event loop. Both paths raise the layout revision.
 */
#include "editor/document_layout.hpp"

#include <QTimer>

#include "editor/document_views.hpp"
#include "editor/editor_gutter.hpp"
#include "quillmark/editing/bookmarks.hpp"

namespace quillmark::app {

void refresh_document_layout(DocumentAccess documents, DocumentId id) {
    DocumentWindowParts* parts = documents.views.find(id);
    if (parts == nullptr) return;
    ++parts->styling.layout_revision;
    for (const QPointer<EditorView>& view : parts->views) {
        // A slot is null while that pane has no view of the document.
        if (view) apply_line_layout(*view, parts->styling);
    }
}

void follow_document_change(DocumentAccess documents, DocumentId id, const TextChange& change) {
    DocumentWindowParts* parts = documents.views.find(id);
    if (parts == nullptr) return;
    DocumentStyling& styling = parts->styling;
    const TextSource text(parts->buffer->rope());
    bool marks_moved = false;
    if (!styling.bookmarks.empty()) {
        BookmarkSet bookmarks =
            map_bookmarks_through_change(text, styling.bookmarks, change.position, change.removed, change.inserted);
        if (bookmarks != styling.bookmarks) {
            styling.bookmarks = std::move(bookmarks);
            marks_moved = true;
        }
    }
    bool lines_moved = false;
    // Without folds or hidden ranges there is nothing to shift, so the line shift is not computed.
    if (!styling.syntax.fold_regions().empty() || !styling.syntax.hidden_ranges().empty()) {
        const LineShift shift =
            line_shift_for_change(text, change.position, change.removed, change.inserted, change.removed_line_breaks);
        lines_moved = styling.syntax.map_through_change(shift);
    }
    if (marks_moved && !lines_moved) {
        // Bookmarks only repaint; the line visibility is untouched.
        ++styling.layout_revision;
        for (const QPointer<EditorView>& view : parts->views) {
            if (view) repaint_gutter_marks(*view);
        }
    }
    if (!lines_moved || styling.layout_refresh_queued) return;
    // One refresh for a whole burst of changes (a Replace All makes thousands).
    styling.layout_refresh_queued = true;
    // The buffer as context cancels the call if it is destroyed first. The record is looked up
    // again by id because the document may be removed meanwhile. Three fold-moving changes in one
    // burst queue one call, raising the revision once.
    QTimer::singleShot(0, parts->buffer.get(), [documents, id] {
        DocumentWindowParts* current = documents.views.find(id);
        if (current == nullptr) return;
        current->styling.layout_refresh_queued = false;
        refresh_document_layout(documents, id);
    });
}

}  // namespace quillmark::app
