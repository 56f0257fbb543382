/*
 * Writes replacements into a document through the buffer's owner component. The `TextEdit` list
 * and the single edit are turned into `EditSpan`s, so the undo, read-only and save-point handling
 * sits in one overload. `type_text` stands apart: it takes any component, needs no buffer and
 * leaves the undo state to the component.
 */
#include "editor/edit_applier.hpp"

#include <Qsci/qsciscintillabase.h>

#include <string>
#include <vector>

#include "editor/editor_buffer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

}  // namespace

void apply_document_edits(EditorBuffer& buffer, std::span<const EditSpan> edits, EditApplication how) {
    // Without edits nothing is touched: the undo history stays and no save point is set, whatever
    // `how` asks.
    if (edits.empty()) return;
    QsciScintillaBase& owner = buffer.owner();
    // What was typed before belongs to its own step.
    buffer.end_edit_step();
    // Read-only belongs to the shared Scintilla document; a reload writes through it.
    const long read_only = how.as_saved_text ? owner.SendScintilla(Sci::SCI_GETREADONLY) : 0;
    if (how.as_saved_text) owner.SendScintilla(Sci::SCI_SETREADONLY, 0ul);
    if (how.undo == EditUndo::one_step) {
        owner.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    } else {
        owner.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0ul);
    }
    // With [2, 4) becoming "abc" and [10, 12) becoming "x", the edit at 10 goes in first; the
    // other way round the text would have grown by one and 10 would point one byte too early.
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        owner.SendScintilla(Sci::SCI_SETTARGETRANGE, static_cast<unsigned long>(edit->start),
                            static_cast<long>(edit->end));
        owner.SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(edit->text.size()), edit->text.data());
    }
    if (how.undo == EditUndo::one_step) {
        owner.SendScintilla(Sci::SCI_ENDUNDOACTION);
    } else {
        owner.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1ul);
        // Steps recorded earlier hold positions in the text before these edits, so they could no
        // longer be undone correctly.
        owner.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    }
    if (how.as_saved_text) {
        owner.SendScintilla(Sci::SCI_SETSAVEPOINT);
        owner.SendScintilla(Sci::SCI_SETREADONLY, static_cast<unsigned long>(read_only));
    }
    // The rope and the document follow now, not on the next turn of the event loop.
    buffer.end_edit_step();
}

void apply_document_edits(EditorBuffer& buffer, std::span<const TextEdit> edits, EditApplication how) {
    std::vector<EditSpan> spans;
    spans.reserve(edits.size());
    // The spans only view the text held by `edits`, which stays alive until the call below
    // returns.
    for (const TextEdit& edit : edits) spans.push_back({edit.start, edit.end, edit.text});
    apply_document_edits(buffer, std::span<const EditSpan>(spans), how);
}

void apply_document_edit(EditorBuffer& buffer, EditSpan edit, EditApplication how) {
    apply_document_edits(buffer, std::span<const EditSpan>(&edit, 1), how);
}

void type_text(QsciScintillaBase& component, std::string_view text) {
    // The message takes a zero-terminated string, which a `string_view` does not promise.
    const std::string bytes(text);
    component.SendScintilla(Sci::SCI_REPLACESEL, 0ul, bytes.c_str());
}

}  // namespace quillmark::app
