// One document's text as the editor component holds it, mirrored change by change into the
// document's rope. A hidden component owns the Scintilla document; every visible view of the
// document (one per pane) shares it, and the owner's change notifications, which fire for
// edits made in any view, are applied to the rope in the same call. Window thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>

#include "quillmark/documents/rope.hpp"

namespace quillmark::app {

// One change as the editor reported it, in byte offsets of the text before the change.
struct TextChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    // Line breaks among the removed bytes (line-based marks move by them).
    std::size_t removed_line_breaks = 0;
    bool undo_or_redo = false;
    // The first change of one step of the editor's own undo stack (typing run, paste, command).
    bool starts_action = false;
    // The last change that one undo or redo step makes.
    bool last_undo_step = false;
};

class EditorBuffer : public QObject {
    Q_OBJECT

public:
    explicit EditorBuffer(const Rope& text = Rope());
    ~EditorBuffer() override;

    [[nodiscard]] const Rope& rope() const { return rope_; }

    // Replaces the whole text without undo history; the editor is back at its save point.
    void load(const Rope& text);

    // Makes the view show this buffer; edits in it reach the rope like any other.
    void attach(QsciScintilla& view) const;

    // The hidden component that owns the document (commands may drive it directly).
    [[nodiscard]] QsciScintillaBase& owner() { return *owner_; }

    // Called after each change has reached the rope.
    std::function<void(const TextChange&)> on_change;

private:
    void apply(int position, int type, const char* text, int length);

    // The plain component, not the full editor: the editor's own change bookkeeping would run
    // for every change a second time and doubles what a change costs on large texts.
    std::unique_ptr<QsciScintillaBase> owner_;
    Rope rope_;
    bool loading_ = false;
};

// The full text as the editor component holds it (tests and checks only: it copies).
[[nodiscard]] std::string editor_text(QsciScintillaBase& view);

}  // namespace quillmark::app
