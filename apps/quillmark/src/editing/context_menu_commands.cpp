/*
 * Sends Scintilla's own clear to the active editor and compares the document's text revision
 * before and after to report whether anything was deleted.
 */
#include "editing/context_menu_commands.hpp"

#include "editing/selection_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"

namespace quillmark::app {

void delete_selection_command(AppState& state) {
    const auto active = active_editor(state);
    if (!active) {
        set_status_text(state, "No active editor");
        return;
    }
    const auto text_revision = [&state, id = active->id] {
        const DocumentEntry* entry = state.handles.document_store.find_document_entry(id);
        return entry != nullptr ? entry->text_revision : 0;
    };
    // Read before the edit; an unchanged number afterwards, as with a read-only view, is reported
    // as not available.
    const std::uint64_t before = text_revision();
    active->view->SendScintilla(QsciScintillaBase::SCI_CLEAR);
    active->buffer->end_edit_step();
    set_status_text(state, text_revision() != before ? "Delete" : "Delete is not available");
    refocus_active_editor(state);
}

}  // namespace quillmark::app
