// Applies the computed editor look to the editor component: the document editor of a split pane
// (colours, wrapping, visible symbols, line-number gutter, current-line indicator). Syntax
// colours are not touched; they belong to the lexer styles.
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

// The editor's property holding the gutter's current-line colour; invalid when it has none.
inline constexpr const char* gutter_current_line_property = "gutter_current_line_color";

void apply_document_editor_style(QsciScintilla& editor, const DocumentEditorStyle& style);

// Widens or narrows the gutter when the line count needs another number of digits.
void refresh_line_number_width(QsciScintilla& editor, int fixed_columns);
// After a change of the text: the gutter follows the line count of a shown gutter.
void follow_line_count(QsciScintilla& editor);
// The current-line band or frame shows only while no selection is made.
void follow_selection_for_current_line(QsciScintilla& editor);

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
