#include "documents/editor_buffer.hpp"

#include <string>
#include <string_view>

namespace quillmark::app {

namespace {

void configure_text_model(QsciScintillaBase& editor) {
    editor.SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
    editor.SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, QsciScintillaBase::SC_EOL_LF);
    editor.SendScintilla(QsciScintillaBase::SCI_SETPASTECONVERTENDINGS, 1);
    // Typing and pasting reach every caret of a multiple selection, as users expect.
    editor.SendScintilla(QsciScintillaBase::SCI_SETMULTIPLESELECTION, 1);
    editor.SendScintilla(QsciScintillaBase::SCI_SETADDITIONALSELECTIONTYPING, 1);
    editor.SendScintilla(QsciScintillaBase::SCI_SETMULTIPASTE, QsciScintillaBase::SC_MULTIPASTE_EACH);
}

}  // namespace

EditorBuffer::EditorBuffer(const Rope& text) : owner_(std::make_unique<QsciScintillaBase>()) {
    configure_text_model(*owner_);
    connect(owner_.get(),
            qOverload<int, int, const char*, int, int, int, int, int, int, int>(&QsciScintillaBase::SCN_MODIFIED), this,
            [this](int position, int type, const char* changed, int length, int, int, int, int, int, int) {
                apply(position, type, changed, length);
            });
    load(text);
}

EditorBuffer::~EditorBuffer() = default;

void EditorBuffer::load(const Rope& text) {
    loading_ = true;
    owner_->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // Neither undo steps nor change notifications are wanted for a load: without them a large
    // text goes in at copying speed instead of one notification round per chunk.
    owner_->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0ul);
    owner_->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0ul);
    owner_->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(text.size() + 1));
    // Appending chunk by chunk avoids joining a large text into one more copy.
    text.for_each_chunk([&](std::string_view chunk) {
        owner_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(chunk.size()),
                              chunk.data());
    });
    owner_->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                          static_cast<unsigned long>(QsciScintillaBase::SC_MODEVENTMASKALL));
    owner_->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1ul);
    owner_->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    owner_->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    rope_ = text;
    loading_ = false;
}

void EditorBuffer::attach(QsciScintilla& view) const {
    configure_text_model(view);
    const long document = owner_->SendScintilla(QsciScintillaBase::SCI_GETDOCPOINTER);
    view.SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0, reinterpret_cast<void*>(document));
    // The owner reports every change; a view's own text notifications would only repeat them, and
    // the component's handling of each costs time that grows with the document.
    view.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                       static_cast<unsigned long>(QsciScintillaBase::SC_MOD_CHANGEFOLD));
}

void EditorBuffer::apply(int position, int type, const char* text, int length) {
    if (loading_) return;
    const bool inserted = (type & QsciScintillaBase::SC_MOD_INSERTTEXT) != 0;
    const bool deleted = (type & QsciScintillaBase::SC_MOD_DELETETEXT) != 0;
    if (!inserted && !deleted) return;
    TextChange change;
    change.position = static_cast<std::size_t>(position);
    change.undo_or_redo = (type & (QsciScintillaBase::SC_PERFORMED_UNDO | QsciScintillaBase::SC_PERFORMED_REDO)) != 0;
    change.starts_action = (type & QsciScintillaBase::SC_STARTACTION) != 0;
    change.last_undo_step = (type & QsciScintillaBase::SC_LASTSTEPINUNDOREDO) != 0;
    if (inserted) {
        change.inserted = static_cast<std::size_t>(length);
        rope_.insert(change.position, std::string_view(text, change.inserted));
    } else {
        change.removed = static_cast<std::size_t>(length);
        change.removed_line_breaks = rope_.line_of(change.position + change.removed) - rope_.line_of(change.position);
        rope_.erase(change.position, change.removed);
    }
    if (on_change) on_change(change);
}

std::string editor_text(QsciScintillaBase& view) {
    const long length = view.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    view.SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(length + 1), text.data());
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace quillmark::app
