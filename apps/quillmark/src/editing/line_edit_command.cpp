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

bool run_line_edit_command(AppState& state, LineEditKind kind) {
    if (!active_writable_editor(state)) return false;
    const auto id = state.cells().active_document.peek();
    const SplitPane pane = state.cells().split_layout.peek().active_view;
    EditorView* view = id ? state.document_views().view(*id, pane) : nullptr;
    if (view == nullptr) {
        set_status_text(state, "No active editor");
        return false;
    }
    using Sci = QsciScintillaBase;
    // The caret of the most recently added selection region.
    const long main = send(*view, Sci::SCI_GETMAINSELECTION);
    const auto caret =
        static_cast<std::size_t>(send(*view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(main)));
    const Rope text = state.document_views().buffer(*id)->rope();
    const auto edit = plan_line_edit(TextSource(text), caret, kind);
    if (!edit) {
        set_status_text(state, std::string(edit.error()));
        return false;
    }
    const std::vector<std::size_t> bookmarked = bookmarked_lines_after_line_edit(state, *id, caret, kind);
    apply_document_edit(*state.document_views().buffer(*id), {edit->start, edit->end, edit->replacement});
    restore_bookmarked_lines(state, *id, bookmarked);
    send(*view, Sci::SCI_SETEMPTYSELECTION, edit->caret);
    state.cells().editor_revision.update([](std::uint64_t& revision) { ++revision; });
    set_status_text(state, std::string(line_edit_success_text(kind)));
    // Duplicate, delete and the moves are macro steps; the blank-line insertions are not.
    if (kind <= LineEditKind::move_down) {
        state.events.editor_command_ran.publish(
            static_cast<MacroCommand>(static_cast<int>(MacroCommand::duplicate_line) + static_cast<int>(kind)),
            MacroRecording::record);
    }
    return true;
}

}  // namespace quillmark::app
