/*
 * Pushes a computed style into a QScintilla editor and keeps the parts that depend on its content
 * up to date. apply_document_editor_style sets colours, wrapping, gutter and current-line band,
 * and leaves notes on the editor as dynamic properties, among them the gutter's fixed digit
 * columns and whether a band is wanted. follow_line_count and follow_selection_for_current_line
 * read these two later, so they act on the style applied last without being given it again. Field
 * editors get a smaller style without margins, and a scroll area turns wheel movement into
 * sideways scrolling.
 */
#include "ui/editor_style_adapter.hpp"

#include <Qsci/qsciscintilla.h>

#include <QFontMetricsF>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "quillmark/ui/document_labels.hpp"
#include "ui/editor_paint_layer.hpp"
#include "ui/style_adapter.hpp"

namespace quillmark::app {
namespace {

QString end_of_line_text(EolMarker marker) {
    switch (marker) {
        case EolMarker::crlf:
            return QStringLiteral("CRLF");
        case EolMarker::cr:
            return QStringLiteral("CR");
        case EolMarker::lf:
            break;
    }
    // Reached by lf, and by a value outside the enumeration, so the caller gets a marker text in
    // each case.
    return QStringLiteral("LF");
}

// The gutter: the bookmark column, the widest line number (at least the fixed digit columns,
// measured as "8"s so the text area does not move while a document grows within them) and the
// fold and hidden-line column.
double line_count_width(const QsciScintilla& editor) {
    return QFontMetricsF(editor.font()).horizontalAdvance(QString::number(std::max(1, editor.lines())));
}

// With 120 lines and 5 fixed columns, the wider of "120" and "88888" counts, so the gutter holds
// still until a number needs more room than five digits. Zero or fewer columns leave the real line
// count alone to decide, and a request above 32 is cut to 32 digits. The left blank of 25 is added
// before rounding up, so that a fractional width does not clip a digit.
int line_number_margin_width(const QsciScintilla& editor, int fixed_columns) {
    const QFontMetricsF metrics(editor.font());
    double width = line_count_width(editor);
    if (fixed_columns > 0) {
        width = std::max(width, metrics.horizontalAdvance(QString(std::min(fixed_columns, 32), QLatin1Char('8'))));
    }
    return static_cast<int>(std::ceil(width + gutter_left_margin_width));
}

}  // namespace

void refresh_line_number_width(QsciScintilla& editor, int fixed_columns) {
    const int width = line_number_margin_width(editor, fixed_columns);
    // The margin is set only on a real change, since this also runs after changes of the text.
    if (editor.marginWidth(line_number_margin) != width) editor.setMarginWidth(line_number_margin, width);
}

void apply_document_editor_style(QsciScintilla& editor, const DocumentEditorStyle& s) {
    editor.setPaper(to_qcolor(s.background));
    editor.setColor(to_qcolor(s.text));
    editor.setMarginsBackgroundColor(to_qcolor(s.gutter_background));
    editor.setMarginsForegroundColor(to_qcolor(s.line_numbers));
    editor.setCaretForegroundColor(to_qcolor(s.caret));
    editor.setSelectionBackgroundColor(to_qcolor(s.selection));
    editor.setWhitespaceForegroundColor(to_qcolor(s.whitespace));
    editor.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, QsciScintillaBase::INDIC_IME,
                         to_qcolor(s.input_underline));
    editor.setIndentationGuidesForegroundColor(to_qcolor(s.indent_guides));

    editor.setWrapMode(s.word_wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    editor.setWhitespaceVisibility(s.show_whitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    // End-of-line markers, wrap symbols and the current-line frame are painted by the view's own
    // layer; the component's versions stay off. The buffer holds LF only, so the marker names the
    // line ending the document is written back with.
    editor.setWrapVisualFlags(QsciScintilla::WrapFlagNone, QsciScintilla::WrapFlagNone);
    editor.setEolVisibility(false);
    EditorPaintOptions paint;
    paint.show_end_of_line = s.show_end_of_line;
    paint.end_of_line_text = end_of_line_text(s.eol_marker);
    paint.show_wrap_symbols = s.show_wrap_symbols;
    paint.whitespace = to_qcolor(s.whitespace);
    if (s.current_line_frame) paint.current_line_frame = to_qcolor(*s.current_line_frame);
    paint.placeholder = QString::fromUtf8(empty_document_placeholder_text.data(),
                                          static_cast<qsizetype>(empty_document_placeholder_text.size()));
    paint.placeholder_color = to_qcolor(s.line_numbers);
    editor_paint_layer(editor).set_options(paint);
    editor.setIndentationGuides(s.show_indent_guides);

    editor.setMarginLineNumbers(line_number_margin, s.gutter_visible);
    // -1 records a hidden gutter, so that follow_line_count does not give the margin a width
    // again. Zero is a valid value: a shown gutter with no reserved columns.
    editor.setProperty("fixed_line_number_columns", s.gutter_visible ? s.fixed_line_number_columns : -1);
    if (s.gutter_visible) {
        refresh_line_number_width(editor, s.fixed_line_number_columns);
    } else {
        editor.setMarginWidth(line_number_margin, 0);
    }
    editor.setMarginWidth(gutter_marker_margin, s.gutter_visible ? gutter_right_margin_width : 0);

    // Neither the band nor the frame shows while any selection is made; the gutter's band is
    // painted by its marker layer.
    const bool band = s.current_line_background.has_value();
    // The wish for a band is stored apart from its visibility, because a selection hides the band
    // and follow_selection_for_current_line has to know whether to bring it back.
    editor.setProperty("current_line_shown", band);
    editor.setProperty(gutter_current_line_property,
                       s.gutter_current_line_background ? to_qcolor(*s.gutter_current_line_background) : QColor());
    editor.setCaretLineVisible(band && editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) != 0);
    // A width above 0 would make the component outline the line instead of filling it.
    editor.setCaretLineFrameWidth(0);
    if (band) editor.setCaretLineBackgroundColor(to_qcolor(*s.current_line_background));
}

void follow_line_count(QsciScintilla& editor) {
    const QVariant columns = editor.property("fixed_line_number_columns");
    // An editor without the document style has no such property. Without the isValid() test,
    // toInt() would give 0 and the gutter would be opened.
    if (columns.isValid() && columns.toInt() >= 0) refresh_line_number_width(editor, columns.toInt());
}

void follow_selection_for_current_line(QsciScintilla& editor) {
    const bool shown = editor.property("current_line_shown").toBool() &&
                       editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) != 0;
    if (editor.SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE) != (shown ? 1 : 0))
        editor.setCaretLineVisible(shown);
}

void apply_field_editor_style(QsciScintilla& editor, const FieldEditorStyle& s) {
    for (int margin = 0; margin < editor.margins(); ++margin) editor.setMarginWidth(margin, 0);
    editor.setWrapMode(s.word_wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    // The component's flag has the opposite sense: 1 stops scrolling at the last line.
    editor.SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, !s.scroll_beyond_last_line);
    editor.setCaretForegroundColor(to_qcolor(s.caret));
    editor.setSelectionBackgroundColor(to_qcolor(s.selection));
    // A fully transparent colour stands for no band.
    editor.setCaretLineVisible(s.current_line_background.a != 0);
    editor.setCaretLineBackgroundColor(to_qcolor(s.current_line_background));
}

TabStripScrollArea::TabStripScrollArea(QWidget* parent) : QScrollArea(parent) {
    // Hidden bars still keep their range and value, and wheelEvent scrolls through the horizontal
    // one.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

void TabStripScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The vertical delta wins; a sideways one counts only when there is no vertical movement. A
    // positive delta lowers the bar's value, and the bar keeps the result within its range.
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    QScrollBar* bar = horizontalScrollBar();
    // One wheel notch (120) moves the strip by 40 px.
    bar->setValue(bar->value() - steps / 3);
    event->accept();
}

}  // namespace quillmark::app
