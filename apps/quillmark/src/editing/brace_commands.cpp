/*
 * Plans a brace match on the active editor's text and selection, then applies the plan to the
 * view, reveals the caret's line and shows the plan's status. Comment and string ranges go along
 * as spans for the planner to skip. Each refusal ends early with a status text.
 */
#include "editing/brace_commands.hpp"

#include <QMenu>

#include "commands/key_press.hpp"
#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"

namespace quillmark::app {

namespace {

// An id without window parts gives an empty list, so the planner then has nothing to skip.
std::vector<SkippedSpan> comment_and_string_spans(DocumentViewStore& views, DocumentId id, const Rope& text) {
    std::vector<SkippedSpan> spans;
    if (DocumentWindowParts* parts = views.find(id)) {
        for (const auto& [start, end] : parts->styling.syntax.comment_and_string_ranges(TextSource(text))) {
            spans.push_back(SkippedSpan{start, end});
        }
    }
    return spans;
}

}  // namespace

void match_brace_at_caret(EditorAccess editor, BraceMode mode) {
    const std::optional<DocumentId> id = editor.documents.store.active_id();
    // Refused before anything else: the walk may visit the whole of a large text.
    if (id && is_large_document(editor, *id) && !editor.settings.performance.allow_brace_match) {
        set_status_text(editor.documents.cells, "Brace matching is restricted for this large file");
        return;
    }
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return;
    }
    // The spans, the plan and the line lookup after it use this one copy, so their offsets refer
    // to the same text.
    const Rope text = active->buffer->rope();
    const std::vector<SkippedSpan> spans = comment_and_string_spans(editor.documents.views, active->id, text);
    const EditResult planned = plan_brace_match(TextSource(text), editor_selection(*active->view), spans, mode);
    if (!planned) {
        set_status_text(editor.documents.cells, planned.error());
        refocus_active_editor(editor);
        return;
    }
    apply_edit_outcome(editor, *active, *planned);
    // The plan must hold at least one region, as front() is read unchecked. Its line is then
    // unfolded if a fold hides it.
    const std::size_t shown = planned->selection.regions.front().caret;
    active->view->ensureLineVisible(static_cast<int>(text.line_of(shown)));
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, planned->status);
}

}  // namespace quillmark::app
