/*
 * Carries a selection command from its guards to the changed view. `run_selection_edit` gets the
 * active editor, hands a planner the text and the selection, and passes the planned outcome to
 * `apply_edit_outcome`, which edits first and selects afterwards. Selections cross between the
 * component's positions and document offsets in `editor_selection` and `set_editor_selection`, so
 * a planner sees document offsets only. `selection_edit_target` makes the guard checks for callers
 * that report a refusal themselves.
 */
#include "editor/edit_outcome.hpp"

#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_commands.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

}  // namespace

// The view's wrap points inside lines first to last: where a logical line goes on on a new
// display line, found from the vertical position of each character.
std::vector<std::size_t> display_wrap_points(EditorView& view, std::size_t first, std::size_t last) {
    std::vector<std::size_t> points;
    for (std::size_t line = first; line <= last; ++line) {
        const auto l = static_cast<unsigned long>(line);
        // A line on a single display line has no wrap point, so its characters need not be walked.
        if (view.SendScintilla(Sci::SCI_WRAPCOUNT, l) < 2) continue;
        const long start = view.SendScintilla(Sci::SCI_POSITIONFROMLINE, l);
        const long end = view.SendScintilla(Sci::SCI_GETLINEENDPOSITION, l);
        long y = view.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, start);
        // Stepping by whole characters keeps a point from falling inside a multi-byte one. The
        // walk begins at the second character, as the first cannot continue the line.
        for (long position = view.SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(start));
             position < end;
             position = view.SendScintilla(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position))) {
            const long next_y = view.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, position);
            // With characters at heights 0, 0, 20 and 20, only the third one's position is added:
            // it is the first on the new display line.
            if (next_y > y) points.push_back(static_cast<std::size_t>(position));
            y = next_y;
        }
    }
    return points;
}

Selection editor_selection(EditorView& view) {
    Selection selection;
    const long count = view.SendScintilla(Sci::SCI_GETSELECTIONS);
    for (long i = 0; i < count; ++i) {
        const auto n = static_cast<unsigned long>(i);
        // Anchor and caret are not sorted, so a selection made backwards keeps its caret before
        // its anchor.
        selection.regions.push_back({view.text_offset(view.SendScintilla(Sci::SCI_GETSELECTIONNANCHOR, n)),
                                     view.text_offset(view.SendScintilla(Sci::SCI_GETSELECTIONNCARET, n))});
    }
    selection.main = static_cast<std::size_t>(view.SendScintilla(Sci::SCI_GETMAINSELECTION));
    return selection;
}

void set_editor_selection(EditorView& view, const Selection& selection) {
    const auto& regions = selection.regions;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The first region replaces whatever was selected and the others join it. With no regions
        // the view keeps the selection it has.
        view.SendScintilla(i == 0 ? Sci::SCI_SETSELECTION : Sci::SCI_ADDSELECTION,
                           static_cast<unsigned long>(view.component_position(regions[i].caret)),
                           view.component_position(regions[i].anchor));
    }
    // The component makes each added region the main one, so this must come after the loop: of
    // three regions with main 0, the last would otherwise stay main. An index past the regions is
    // ignored.
    if (selection.main < regions.size())
        view.SendScintilla(Sci::SCI_SETMAINSELECTION, static_cast<unsigned long>(selection.main));
}

void apply_edit_outcome(DocumentAccess documents, const ActiveEditor& active, const EditOutcome& outcome) {
    EditorView& view = *active.view;
    if (!outcome.edits.empty()) {
        // The edits go in before the selection is set, because its offsets are those of the text
        // they leave.
        apply_document_edits(*active.buffer, outcome.edits);
        documents.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
    }
    set_editor_selection(view, outcome.selection);
    // Setting the selection leaves the view where it was; the component's own typing scrolls.
    view.SendScintilla(Sci::SCI_SCROLLCARET);
    // Goes up for an outcome without edits too, whereas the editor revision above counts changes
    // of the text only.
    documents.cells.editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
}

std::optional<ActiveEditor> editor_for_selection_edit(EditorAccess editor, std::string_view insert_mode_text,
                                                      EditAccess access, InsertModeRefusal refusal) {
    if (access == EditAccess::writable && !active_writable_editor(editor)) return std::nullopt;
    const auto active = active_editor(editor);
    if (!active || active->view == nullptr) {
        set_status_text(editor.documents.cells, "No active editor");
        return std::nullopt;
    }
    // Overtype is the opposite of insert mode, so a nonzero answer refuses the command.
    if (active->view->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) {
        set_status_text(editor.documents.cells, std::string(insert_mode_text));
        if (refusal == InsertModeRefusal::refocus) refocus_active_editor(editor);
        return std::nullopt;
    }
    return active;
}

std::expected<ActiveEditor, std::string> selection_edit_target(DocumentAccess documents,
                                                               std::string_view insert_mode_text, EditAccess access) {
    if (access == EditAccess::writable) {
        if (auto refusal = writable_editor_refusal(documents)) return std::unexpected(std::move(*refusal));
    }
    const auto active = active_editor(documents);
    if (!active || active->view == nullptr) return std::unexpected(std::string("No active editor"));
    // The refusal owns a copy of the text, since `insert_mode_text` is only a view of the
    // caller's.
    if (active->view->SendScintilla(Sci::SCI_GETOVERTYPE) != 0) return std::unexpected(std::string(insert_mode_text));
    return *active;
}

std::optional<EditOutcome> run_selection_edit(EditorAccess editor, std::string_view insert_mode_text,
                                              const EditPlanner& plan, EditAccess access) {
    const auto active = editor_for_selection_edit(editor, insert_mode_text, access);
    // The guard has already dealt with the refusal, so no second status text is set here.
    if (!active) return std::nullopt;
    // A snapshot: the rope shares its pieces with the live text and stays as it is during the edit.
    const Rope text = active->buffer->rope();
    auto outcome = plan(TextSource(text), editor_selection(*active->view));
    if (!outcome) {
        set_status_text(editor.documents.cells, outcome.error());
        refocus_active_editor(editor);
        return std::nullopt;
    }
    apply_edit_outcome(editor, *active, *outcome);
    refocus_active_editor(editor);
    set_status_text(editor.documents.cells, outcome->status);
    // Moved out last, as the steps above still read its edits, selection and status.
    return std::move(*outcome);
}

}  // namespace quillmark::app
