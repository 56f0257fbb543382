#include "widgets/editor_style_adapter.hpp"

#include <Qsci/qsciscintilla.h>

#include <QFontMetricsF>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "quillmark/ui/document_labels.hpp"
#include "widgets/code_font.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/style_adapter.hpp"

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
    return QStringLiteral("LF");
}

// The gutter: the bookmark column, the widest line number (at least the fixed digit columns,
// measured as "8"s so the text area does not move while a document grows within them) and the
// fold and hidden-line column. Numbers are measured in the font they are drawn in, zoom included.
int line_number_margin_width(QsciScintilla& editor, int fixed_columns) {
    const QFontMetricsF metrics(scintilla_style_font(editor, QsciScintillaBase::STYLE_LINENUMBER));
    double width = metrics.horizontalAdvance(QString::number(std::max(1, editor.lines())));
    if (fixed_columns > 0) {
        width = std::max(width, metrics.horizontalAdvance(QString(std::min(fixed_columns, 32), QLatin1Char('8'))));
    }
    return static_cast<int>(std::ceil(width + gutter_left_margin_width));
}

// Switches wrapping without losing the reader's place. The component keeps its top line as a
// count of visual lines, which means another document line once wrapping changes how many
// visual lines each takes; and lines between the top and the caret may grow past the screen.
// Wrapping is worked out at once for a view in sight (and when switching it off, which only
// resets line heights), so that the top line and the caret are placed on the final layout.
void set_wrap_keeping_place(QsciScintilla& editor, bool wrap) {
    const QsciScintilla::WrapMode mode = wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone;
    if (editor.wrapMode() == mode) return;
    using Sci = QsciScintillaBase;
    const auto send = [&editor](unsigned int message, unsigned long w = 0) { return editor.SendScintilla(message, w); };
    const long top = send(Sci::SCI_GETFIRSTVISIBLELINE);
    const long top_line = send(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(top));
    const long caret_line = send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(send(Sci::SCI_GETCURRENTPOS)));
    const long caret_row = send(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(caret_line));
    const bool caret_shown = caret_row >= top && caret_row < top + send(Sci::SCI_LINESONSCREEN);
    editor.setWrapMode(mode);
    if (!editor.isVisible() && wrap) return;                             // the component keeps the top line itself
    send(Sci::SCI_ENSUREVISIBLE, static_cast<unsigned long>(top_line));  // lays out the wrapped lines now
    send(Sci::SCI_SETFIRSTVISIBLELINE,
         static_cast<unsigned long>(send(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(top_line))));
    if (caret_shown) send(Sci::SCI_SCROLLCARET);
}

}  // namespace

void refresh_line_number_width(QsciScintilla& editor, int fixed_columns) {
    const int width = line_number_margin_width(editor, fixed_columns);
    if (editor.marginWidth(line_number_margin) != width) editor.setMarginWidth(line_number_margin, width);
}

void apply_editor_line_height(QsciScintillaBase& editor) {
    using Sci = QsciScintillaBase;
    // The zoom steps raise every style's size by the same points; the plain text's is the view's.
    const long font_size = editor.SendScintilla(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(Sci::STYLE_DEFAULT)) +
                           editor.SendScintilla(Sci::SCI_GETZOOM);
    const long above = editor.SendScintilla(Sci::SCI_GETEXTRAASCENT);
    const long below = editor.SendScintilla(Sci::SCI_GETEXTRADESCENT);
    // The component's own height for its tallest font, before any room we gave it.
    const long natural = editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul) - above - below;
    const long room = std::max(0l, std::lround(static_cast<double>(font_size) * 1.5) - natural);
    if (above != room / 2) editor.SendScintilla(Sci::SCI_SETEXTRAASCENT, static_cast<unsigned long>(room / 2));
    if (below != room - room / 2)
        editor.SendScintilla(Sci::SCI_SETEXTRADESCENT, static_cast<unsigned long>(room - room / 2));
}

EditorFont editor_font(int font_size) { return EditorFont{editor_code_family(), font_size}; }

void apply_editor_font(QsciScintilla& editor, const EditorFont& font) {
    using Sci = QsciScintillaBase;
    const QByteArray family = font.family.toUtf8();
    for (const int style : {0, int{Sci::STYLE_DEFAULT}, int{Sci::STYLE_LINENUMBER}, int{Sci::STYLE_BRACELIGHT},
                            int{Sci::STYLE_BRACEBAD}, int{Sci::STYLE_CONTROLCHAR}, int{Sci::STYLE_INDENTGUIDE},
                            int{Sci::STYLE_CALLTIP}, int{Sci::STYLE_FOLDDISPLAYTEXT}}) {
        editor.SendScintilla(Sci::SCI_STYLESETFONT, static_cast<uintptr_t>(style), family.constData());
        editor.SendScintilla(Sci::SCI_STYLESETSIZE, static_cast<unsigned long>(style), static_cast<long>(font.size));
    }
    // The widget's own font is what the component's callers and our paint layers measure with.
    QFont widget_font = editor.QWidget::font();
    widget_font.setFamily(font.family);
    widget_font.setPointSize(font.size);
    editor.QWidget::setFont(widget_font);
    follow_line_count(editor);
}

void apply_document_editor_style(QsciScintilla& editor, EditorPaintLayer& layer, const DocumentEditorStyle& s) {
    editor.setPaper(to_qcolor(s.background));
    editor.setColor(to_qcolor(s.text));
    editor.setMarginsBackgroundColor(to_qcolor(s.gutter_background));
    editor.setMarginsForegroundColor(to_qcolor(s.line_numbers));
    editor.setCaretForegroundColor(to_qcolor(s.caret));
    editor.setSelectionBackgroundColor(to_qcolor(s.selection));
    // The component's default is the system's highlighted-text colour, unreadable on our
    // selection background.
    editor.setSelectionForegroundColor(to_qcolor(s.selection_text));
    editor.setWhitespaceForegroundColor(to_qcolor(s.whitespace));
    editor.SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, QsciScintillaBase::INDIC_IME,
                         to_qcolor(s.input_underline));
    editor.setIndentationGuidesForegroundColor(to_qcolor(s.indent_guides));

    set_wrap_keeping_place(editor, s.display.word_wrap);
    editor.setWhitespaceVisibility(s.display.show_whitespace ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
    // End-of-line markers, wrap symbols and the current-line frame are painted by the view's own
    // layer; the component's versions stay off. The buffer holds LF only, so the marker names the
    // line ending the document is written back with.
    editor.setWrapVisualFlags(QsciScintilla::WrapFlagNone, QsciScintilla::WrapFlagNone);
    editor.setEolVisibility(false);
    EditorPaintOptions paint;
    paint.show_end_of_line = s.display.show_end_of_line;
    paint.end_of_line_text = end_of_line_text(s.eol_marker);
    paint.show_wrap_symbols = s.display.show_wrap_symbols;
    paint.whitespace = to_qcolor(s.whitespace);
    if (s.current_line_frame) paint.current_line_frame = to_qcolor(*s.current_line_frame);
    paint.placeholder = QString::fromUtf8(empty_document_placeholder_text.data(),
                                          static_cast<qsizetype>(empty_document_placeholder_text.size()));
    paint.placeholder_color = to_qcolor(s.line_numbers);
    layer.set_options(paint);
    editor.setIndentationGuides(s.display.show_indent_guides);

    editor.setMarginLineNumbers(line_number_margin, s.display.show_line_numbers);
    editor.setProperty("fixed_line_number_columns", s.display.show_line_numbers ? s.fixed_line_number_columns : -1);
    if (s.display.show_line_numbers) {
        refresh_line_number_width(editor, s.fixed_line_number_columns);
    } else {
        editor.setMarginWidth(line_number_margin, 0);
    }
    editor.setMarginWidth(gutter_marker_margin, s.display.show_line_numbers ? gutter_right_margin_width : 0);

    // Neither the band nor the frame shows while any selection is made; the gutter's band is
    // painted by its marker layer.
    const bool band = s.current_line_background.has_value();
    editor.setProperty("current_line_shown", band);
    editor.setProperty(gutter_current_line_property,
                       s.gutter_current_line_background ? to_qcolor(*s.gutter_current_line_background) : QColor());
    editor.setCaretLineVisible(band && editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) != 0);
    editor.setCaretLineFrameWidth(0);
    if (band) editor.setCaretLineBackgroundColor(to_qcolor(*s.current_line_background));
}

void follow_line_count(QsciScintilla& editor) {
    const QVariant columns = editor.property("fixed_line_number_columns");
    if (columns.isValid() && columns.toInt() >= 0) refresh_line_number_width(editor, columns.toInt());
}

void follow_selection_for_current_line(QsciScintilla& editor) {
    const bool shown = editor.property("current_line_shown").toBool() &&
                       editor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEMPTY) != 0;
    if (editor.SendScintilla(QsciScintillaBase::SCI_GETCARETLINEVISIBLE) != (shown ? 1 : 0))
        editor.setCaretLineVisible(shown);
}

TabStripScrollArea::TabStripScrollArea(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // A click on a tab must leave the keyboard with the editor: a scroll area takes focus on any
    // press inside it, so the tab's context menu would hand the keys to the strip.
    setFocusPolicy(Qt::NoFocus);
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
