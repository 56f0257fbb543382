// Bookmarks of the active document: toggle on the caret's line, jump to the next or previous
// one (wrapping around), clear them all, and the gutter's bookmark click. The set lives in the document's styling
// record as line-start offsets; every change of it refreshes the document's views. Window thread only.
#pragma once

#include <QMenu>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/editing/bookmarks.hpp"
#include "quillmark/editing/line_edits.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The active editor and its document's window parts (where its bookmarks are kept); reports
// "No active editor" when there is none.
[[nodiscard]] std::optional<std::pair<ActiveEditor, DocumentWindowParts*>> editor_with_marks(DocumentAccess documents);

void toggle_bookmark(DocumentAccess documents);
void goto_bookmark(DocumentAccess documents, BookmarkDirection direction);
void clear_bookmarks(DocumentAccess documents);

// Toggles the bookmark of the clicked line of a document; "Added bookmark on line 3".
bool toggle_bookmark_at_line(DocumentAccess documents, DocumentId id, std::size_t line, std::size_t line_start);

// The bookmarked line numbers (1-based) as they stand after a line edit of the caret's line.
[[nodiscard]] std::vector<std::size_t> bookmarked_lines_after_line_edit(DocumentAccess documents, DocumentId id,
                                                                        std::size_t caret, LineEditKind kind);
// Stores bookmarks given as 1-based line numbers of the document's current text.
void restore_bookmarked_lines(DocumentAccess documents, DocumentId id, const std::vector<std::size_t>& lines);

}  // namespace quillmark::app
