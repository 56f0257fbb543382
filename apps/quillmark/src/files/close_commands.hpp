// Closing documents and tabs: a document shown in at most one view closes through the file
// commands, which ask about unsaved changes and remember it; a tab whose document the other view
// still shows closes only there. Window thread only.
#pragma once

#include "files/file_commands.hpp"
#include "quillmark/documents/split_layout.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Closes the document, asking about unsaved changes first.
void close_document_with_prompt(FileCommandAccess files, DocumentId id);
// Closes a tab of one view: only that view's copy when both views show the document.
void close_tab_in_view(FileCommandAccess files, SplitPane pane, DocumentId id);
// Closes a tab of one view without asking (the callers asked): the document itself, recorded for
// Restore Last Closed Document, when no other view shows it.
void close_document_in_pane(FileCommandAccess files, SplitPane pane, DocumentId id);
void close_active_tab(FileCommandAccess files);

}  // namespace quillmark::app
