#include "files/close_commands.hpp"

#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"

namespace quillmark::app {

void close_document_with_prompt(FileCommandAccess files, DocumentId id) {
    quillmark::close_document_with_prompt(files.commands.host(), files.commands.files, id);
}

void close_document_in_pane(AppState& state, SplitPane pane, DocumentId id) {
    // The callers asked about unsaved changes already.
    if (count_views_with_document(state.cells().split_layout.peek(), id) < 2) {
        FileCommandState& files = file_commands(state);
        (void)close_document_entry(files.host(), files.files, id, Remember::yes);
        return;
    }
    batch([&] {
        if (!remove_tab_from_pane(state, pane, id)) return;
        sync_active_document(state);
        notify_document_state(state);
    });
}

void close_tab_in_view(AppState& state, SplitPane pane, DocumentId id) {
    if (count_views_with_document(state.cells().split_layout.peek(), id) < 2) {
        close_document_with_prompt(state, id);
        return;
    }
    batch([&] {
        if (!remove_tab_from_pane(state, pane, id)) return;
        (void)clear_tab_peek(state, pane, id);
        sync_active_document(state);
        notify_document_state(state);
        set_status_text(state, "Closed cloned tab view");
        refocus_active_editor(state);
    });
}

void close_active_tab(AppState& state) {
    const SplitLayout& layout = state.cells().split_layout.peek();
    const SplitPane pane = layout.active_view;
    if (const auto tab = layout.view(pane).active) close_tab_in_view(state, pane, *tab);
}

}  // namespace quillmark::app
