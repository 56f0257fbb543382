/*
 * Decides between closing a document and dropping one view's tab by counting the views that show
 * it: below two the document itself goes, otherwise just the tab in the named pane. Tab removals
 * run inside a batch, and when the pane reports no removal the steps after it are skipped.
 */
#include "files/close_commands.hpp"

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"

namespace quillmark::app {

void close_document_with_prompt(FileCommandAccess files, DocumentId id) {
    quillmark::close_document_with_prompt(files.commands.host(), files.commands.files, id);
}

void close_document_in_pane(FileCommandAccess files, SplitPane pane, DocumentId id) {
    // The callers asked about unsaved changes already.
    if (count_views_with_document(files.settings.cells.split_layout.peek(), id) < 2) {
        (void)close_document_entry(files.commands.host(), files.commands.files, id, Remember::yes);
        return;
    }
    batch([&] {
        if (!remove_tab_from_pane(files, pane, id)) return;
        // The active document is synced after the tab has left the layout and before others are
        // told of the change, so they see the new one.
        sync_active_document(files);
        notify_document_state(files);
    });
}

void close_tab_in_view(FileCommandAccess files, SplitPane pane, DocumentId id) {
    if (count_views_with_document(files.settings.cells.split_layout.peek(), id) < 2) {
        close_document_with_prompt(files, id);
        return;
    }
    batch([&] {
        if (!remove_tab_from_pane(files, pane, id)) return;
        (void)clear_tab_peek(files, pane, id);
        sync_active_document(files);
        notify_document_state(files);
        set_status_text(files.settings.cells, "Closed cloned tab view");
        files.commands.host().refocus_active_editor();
    });
}

void close_active_tab(FileCommandAccess files) {
    const SplitLayout& layout = files.settings.cells.split_layout.peek();
    const SplitPane pane = layout.active_view;
    // Pane and tab id are copied out first, because closing changes the layout.
    if (const auto tab = layout.view(pane).active) close_tab_in_view(files, pane, *tab);
}

}  // namespace quillmark::app
