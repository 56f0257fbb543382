// Applies the computed editor look to the editor component: the document editor of a split pane
// (colours, wrapping, visible symbols, line-number gutter, current-line indicator). Syntax
// colours are not touched; they belong to the lexer styles.
#pragma once

#include <QScrollArea>
#include <QString>

#include "quillmark/ui/editor_styles.hpp"

class QsciScintilla;
class QsciScintillaBase;

namespace quillmark::app {

class EditorPaintLayer;

// The line-number margin of the editor view.
inline constexpr int line_number_margin = 0;
// The margin right of the line numbers, where fold and hidden-line markers go.
inline constexpr int gutter_marker_margin = 1;
// The gutter's blank space left of the numbers (bookmark dots) and right of them (markers).
inline constexpr int gutter_left_margin_width = 25;
inline constexpr int gutter_right_margin_width = 30;

// The editor's property holding the gutter's current-line colour; invalid when it has none.
inline constexpr const char* gutter_current_line_property = "gutter_current_line_color";

// The look of the editor and of its paint layer (end-of-line markers, wrap symbols, the
// current-line frame, the placeholder).
void apply_document_editor_style(QsciScintilla& editor, EditorPaintLayer& layer, const DocumentEditorStyle& style);

// The family and point size of the editor's plain text, before the zoom steps.
struct EditorFont {
    QString family;
    int size = 0;
    friend bool operator==(const EditorFont&, const EditorFont&) = default;
};

// The plain text font of the editor font-size preference, in the resolved code family.
[[nodiscard]] EditorFont editor_font(int font_size);

// Gives the plain text, the line numbers and the component's own styles (braces, control
// characters, call tips) the font; syntax styles are defined from it separately.
void apply_editor_font(QsciScintilla& editor, const EditorFont& font);

// Lays every line of the editor, text and gutter, out at 1.5 times its font size (the points the
// component draws with, zoom included) in whole pixels; the extra room is split above and below
// the text, which stays centred. A font whose own height is taller keeps that height, so no line
// is ever cut. Called again after every change of the editor's fonts.
void apply_editor_line_height(QsciScintillaBase& editor);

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
