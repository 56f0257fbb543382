// What the editor view paints beyond the component's own drawing: an end-of-line marker after
// the text of every line but the document's last, a wrap symbol at the right edge of each wrapped
// visual line but a line's last, a frame around the caret's line, and the placeholder of an
// empty document. A transparent layer over
// the view's viewport paints them for the lines on screen only; it never takes the mouse.
// Window thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QsciScintilla;
class QsciScintillaBase;

namespace quillmark::app {

struct EditorPaintOptions {
    bool show_end_of_line = false;
    QString end_of_line_text = QStringLiteral("LF");
    bool show_wrap_symbols = false;
    QColor whitespace;  // the marker's and the wrap symbol's colour
    std::optional<QColor> current_line_frame;
    // Drawn where the text starts while the document is empty; never part of the text.
    QString placeholder;
    QColor placeholder_color;

    friend bool operator==(const EditorPaintOptions&, const EditorPaintOptions&) = default;
};

class EditorPaintLayer : public QWidget {
    Q_OBJECT

public:
    explicit EditorPaintLayer(QsciScintilla& editor);

    void set_options(const EditorPaintOptions& options);
    [[nodiscard]] const EditorPaintOptions& options() const { return options_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reserve_wrap_symbol_space();
    void paint_line_additions(class QPainter& painter, int text_left, const QRect& area);
    void paint_current_line_frame(class QPainter& painter, int text_left, const QRect& area);
    // Whether the line's end lies right of the viewport for certain, found from its first bytes
    // alone: laying out a long line to place its marker would cost what the line holds.
    [[nodiscard]] bool line_end_beyond_view(long start, long end);
    void paint_placeholder(class QPainter& painter, int text_left);

    QsciScintilla& editor_;
    QWidget* viewport_ = nullptr;
    EditorPaintOptions options_;
    // Whether the document was empty when the layer last looked (the placeholder shows then).
    bool shown_empty_ = true;
    // The narrowest advance of a printable ASCII character in the default style, by zoom.
    double least_advance_ = 0;
    long least_advance_zoom_ = -1000;
};

// The height of each of the editor's lines in pixels, as laid out (the line height of its font
// size): what everything that places things by line (gutter, paint layers, popups, the Document
// Map) computes with.
[[nodiscard]] int editor_line_height(QsciScintillaBase& view);
// The room given above the text of every line: a baseline drawn by hand lies that much further
// below the line's top than the font's ascent.
[[nodiscard]] int editor_room_above_text(QsciScintillaBase& view);

// The component's display rows under the viewport stretch [top, bottom): rows counted from the
// viewport's top, each one text height high (the component gives every line one height), cut at
// the document's last display line. Finding them lays out no line.
struct ShownRows {
    long top_display_line = 0;  // the display line of row 0
    double row_height = 1;
    long first_row = 0;
    long end_row = 0;
};
[[nodiscard]] ShownRows shown_rows(QsciScintillaBase& view, int top, int bottom);

// The font the component draws a text style with, zoom included; default weight and style.
[[nodiscard]] QFont scintilla_style_font(QsciScintillaBase& view, int style);
// The width of all the editor's margins together: where its text area begins.
[[nodiscard]] int editor_margins_width(QsciScintillaBase& view);

}  // namespace quillmark::app
