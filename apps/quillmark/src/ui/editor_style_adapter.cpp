#include "ui/editor_style_adapter.hpp"

#include <Qsci/qsciscintilla.h>

#include <QFontMetricsF>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/style_adapter.hpp"

namespace quillmark::app {
namespace {

const char* eol_representation(EolMarker marker) {
    switch (marker) {
        case EolMarker::crlf:
            return "CRLF";
        case EolMarker::cr:
            return "CR";
        case EolMarker::lf:
            break;
    }
    return "LF";
}

// The gutter: the bookmark column, the widest line number (at least the fixed digit columns,
// measured as "8"s so the text area does not move while a document grows within them) and the
// fold and hidden-line column.
double line_count_width(const QsciScintilla& editor) {
    return QFontMetricsF(editor.font()).horizontalAdvance(QString::number(std::max(1, editor.lines())));
}

int line_number_margin_width(const QsciScintilla& editor, int fixed_columns) {
    const QFontMetricsF metrics(editor.font());
    double width = line_count_width(editor);
    if (fixed_columns > 0) {
        width = std::max(width, metrics.horizontalAdvance(QString(std::min(fixed_columns, 32), QLatin1Char('8'))));
    }
    return static_cast<int>(std::ceil(width + gutter_left_margin_width));
}

}  // namespace

void fit_line_number_margin(QsciScintilla& editor) {
    const int current = editor.marginWidth(line_number_margin);
    if (current == 0) return;  // the gutter is hidden
    const int needed = static_cast<int>(std::ceil(line_count_width(editor) + gutter_left_margin_width));
    if (needed > current) editor.setMarginWidth(line_number_margin, needed);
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
    editor.setWrapVisualFlags(s.show_wrap_symbols ? QsciScintilla::WrapFlagByText : QsciScintilla::WrapFlagNone,
                              QsciScintilla::WrapFlagNone);
    editor.setWhitespaceVisibility(s.show_whitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    editor.setEolVisibility(s.show_end_of_line);
    // The buffer holds LF only; the marker shows the document's own line ending.
    editor.SendScintilla(QsciScintillaBase::SCI_SETREPRESENTATION, "\n", eol_representation(s.eol_marker));
    editor.setIndentationGuides(s.show_indent_guides);

    editor.setMarginLineNumbers(line_number_margin, s.gutter_visible);
    editor.setMarginWidth(line_number_margin,
                          s.gutter_visible ? line_number_margin_width(editor, s.fixed_line_number_columns) : 0);
    editor.setMarginWidth(gutter_marker_margin, s.gutter_visible ? gutter_right_margin_width : 0);

    editor.setCaretLineVisible(s.current_line_background.has_value() || s.current_line_frame.has_value());
    editor.setCaretLineFrameWidth(s.current_line_frame ? 1 : 0);
    if (s.current_line_frame) {
        editor.setCaretLineBackgroundColor(to_qcolor(*s.current_line_frame));
    } else if (s.current_line_background) {
        editor.setCaretLineBackgroundColor(to_qcolor(*s.current_line_background));
    }
}

void apply_field_editor_style(QsciScintilla& editor, const FieldEditorStyle& s) {
    for (int margin = 0; margin < editor.margins(); ++margin) editor.setMarginWidth(margin, 0);
    editor.setWrapMode(s.word_wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    editor.SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, !s.scroll_beyond_last_line);
    editor.setCaretForegroundColor(to_qcolor(s.caret));
    editor.setSelectionBackgroundColor(to_qcolor(s.selection));
    editor.setCaretLineVisible(s.current_line_background.a != 0);
    editor.setCaretLineBackgroundColor(to_qcolor(s.current_line_background));
}

TabStripScrollArea::TabStripScrollArea(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

void TabStripScrollArea::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int steps = delta.y() != 0 ? delta.y() : delta.x();
    QScrollBar* bar = horizontalScrollBar();
    // One wheel notch (120) moves the strip by 40 px.
    bar->setValue(bar->value() - steps / 3);
    event->accept();
}

}  // namespace quillmark::app
