/*
 * Plans one line edit around the main caret of the active editor and carries it out. The plan
 * works on a rope taken from the buffer, and a missing view or a refused plan returns before the
 * text or the bookmarks are touched. After the edit come the bookmarks, the caret, the revision
 * signal, the status text and, for some kinds, the macro event.
 */
#include "editing/line_edit_command.hpp"

#include "editor/bookmark_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_applier.hpp"
#include "editor/editor_commands.hpp"

namespace quillmark::app {

namespace {

long send(QsciScintilla& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

}  // namespace

bool run_line_edit_command(EditingAccess editing, LineEditKind kind) {
    const DocumentAccess documents = editing.editor.documents;
    if (!active_writable_editor(editing.editor)) return false;
    const auto id = documents.cells.active_document.peek();
    const SplitPane pane = documents.cells.split_layout.peek().active_view;
    EditorView* view = id ? documents.views.view(*id, pane) : nullptr;
    if (view == nullptr) {
        set_status_text(documents.cells, "No active editor");
        return false;
    }
    using Sci = QsciScintillaBase;
    // The caret of the most recently added selection region.
    const long main = send(*view, Sci::SCI_GETMAINSELECTION);
    const auto caret =
        static_cast<std::size_t>(send(*view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
    const Rope text = documents.views.buffer(*id)->rope();
    const auto edit = plan_line_edit(TextSource(text), caret, kind);
    if (!edit) {
        set_status_text(documents.cells, std::string(edit.error()));
        return false;
    }
    // Worked out while the old text is still in place, because `caret` is an offset into that text
    // and would mean another place after the edit.
    const std::vector<std::size_t> bookmarked = bookmarked_lines_after_line_edit(documents, *id, caret, kind);
    apply_document_edit(*documents.views.buffer(*id), {edit->start, edit->end, edit->replacement});
    restore_bookmarked_lines(documents, *id, bookmarked);
    send(*view, Sci::SCI_SETEMPTYSELECTION, edit->caret);
    documents.cells.editor_revision.update([](std::uint64_t& revision) { ++revision; });
    set_status_text(documents.cells, std::string(line_edit_success_text(kind)));
    // Duplicate, delete and the moves are macro steps; the blank-line insertions are not.
    if (kind <= LineEditKind::move_down) {
        // The command is `duplicate_line` plus the number of the kind, so the `MacroCommand`
        // values from there on must keep the order of `LineEditKind` up to `move_down`.
        editing.editor.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(MacroCommand::duplicate_line) + static_cast<int>(kind)),
            MacroRecording::record);
    }
    return true;
}

}  // namespace quillmark::app
