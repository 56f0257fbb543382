// The one place that hands edits to the editor component. Every change that a command, a plugin, a
// macro, Compare, Find and Replace or a file reload makes to a document's text goes through here:
// the core's edit values (replacements of the text as it is now, ascending and disjoint) go in
// last first, so that the offsets of the earlier ones stay those of the text before, as one undo
// step of the document's component, and reach the rope and the change handler before the call
// returns. Every view of the document keeps its selection, moved by the edits as the component
// moves it; a caller that wants another selection afterwards sets it. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quillmark/editing/edit_values.hpp"

class QsciScintillaBase;

namespace quillmark::app {

class EditorBuffer;

enum class EditUndo : std::uint8_t {
    one_step,  // one undo step that Undo reverses
    cleared,   // outside the undo history, which is emptied afterwards (a reload Undo need not reverse)
};

struct EditApplication {
    EditUndo undo = EditUndo::one_step;
    // A reload: written through a read-only document, and the result marked as the saved text.
    bool as_saved_text = false;
};

// One replacement given by its parts, for callers whose new text lives elsewhere.
struct EditSpan {
    std::size_t start = 0;
    std::size_t end = 0;  // [start, end) of the current text is replaced by `text`
    std::string_view text;
};

void apply_document_edits(EditorBuffer& buffer, std::span<const TextEdit> edits, EditApplication how = {});
void apply_document_edits(EditorBuffer& buffer, std::span<const EditSpan> edits, EditApplication how = {});
void apply_document_edit(EditorBuffer& buffer, EditSpan edit, EditApplication how = {});

// Text typed by a program rather than by keys (a macro's text step, a paste into a field): it
// replaces every selection and goes in at every caret of the component, as typing does.
void type_text(QsciScintillaBase& component, std::string_view text);

}  // namespace quillmark::app
