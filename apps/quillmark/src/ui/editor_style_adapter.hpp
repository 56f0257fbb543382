// Applies the computed editor looks to the editor component: the document editor of a split pane
// (colours, wrapping, visible symbols, line-number gutter, current-line indicator) and the
// one-line search fields. Syntax colours are not touched; they belong to the lexer styles.
#pragma once

#include <QScrollArea>

#include "quillmark/ui/editor_styles.hpp"

class QsciScintilla;

namespace quillmark::app {

// The line-number margin of the editor view.
inline constexpr int line_number_margin = 0;
// The margin right of the line numbers, where fold and hidden-line markers go.
inline constexpr int gutter_marker_margin = 1;
// The gutter's blank space left of the numbers (bookmark dots) and right of them (markers).
inline constexpr int gutter_left_margin_width = 25;
inline constexpr int gutter_right_margin_width = 30;

// Widens the line-number margin when the document's highest line number no longer fits.
void fit_line_number_margin(QsciScintilla& editor);

void apply_document_editor_style(QsciScintilla& editor, const DocumentEditorStyle& style);
void apply_field_editor_style(QsciScintilla& editor, const FieldEditorStyle& style);

// The tab strip's scroll area: the vertical wheel scrolls sideways, no scroll bars show, and
// the content is clipped at the edges.
class TabStripScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit TabStripScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace quillmark::app
