// What the editor views of one document read to paint it beyond its text: the syntax state
// (language, highlight spans, folds, hidden lines, links) and the bookmark set, shared by the
// document's views in both panes. The layout revision is bumped whenever bookmarks, folds or
// hidden lines change, so gutters and line visibility repaint. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "quillmark/syntax/document_syntax_state.hpp"
#include "window_core/document_syntax_requests.hpp"

namespace quillmark::app {

struct DocumentStyling {
    DocumentSyntaxState syntax;
    // Byte offsets of bookmarked line starts, moved with every edit.
    std::set<std::size_t> bookmarks;
    std::uint64_t layout_revision = 0;
    // Set when the program moved the caret (a fold command moving it out of a region it
    // collapsed); the caret's next move does not expand folds, and clears it.
    bool fold_reveal_suppressed = false;
    // A refresh of the views' line layout is due once the current burst of edits is over.
    bool layout_refresh_queued = false;
    // The syntax worker's handles and the styling bookkeeping of the document.
    DocumentSyntaxRequests requests;
};

}  // namespace quillmark::app
