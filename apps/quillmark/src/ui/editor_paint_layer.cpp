/*
 * Draws over a Scintilla editor what is set in its options: end-of-line texts, wrap symbols, a
 * frame around the caret's row and a placeholder for an empty document. The layer is a see-through
 * child widget of the same size as the viewport. It keeps no copy of the text or its layout but
 * asks the component for positions, styles and heights at every paint. New options and zooming
 * also adjust the component's right margin, so that wrapped text leaves room for the symbol.
 */
#include "ui/editor_paint_layer.hpp"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// The fixed integer types select the numeric overload of `SendScintilla`; a literal 0 could
// otherwise also match the ones that take pointers.
long send(QsciScintillaBase& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

const QString wrap_symbol = QString::fromUtf8("\u21A9");
// Used both for reserving the margin and for placing the symbol, so the two stay in agreement.
constexpr double wrap_symbol_gap = 4.0;
constexpr double wrap_symbol_least_x = 2.0;

}  // namespace

// Gives the family and the zoomed size only; bold and italic are not carried over. The component
// reports hundredths of a point: 1050 with a zoom of 2 gives 12.5 points. The result never falls
// below 2, however far the user zooms out.
QFont scintilla_style_font(QsciScintillaBase& view, int style) {
    std::array<char, 256> family{};
    view.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style), static_cast<void*>(family.data()));
    const double size = static_cast<double>(send(view, Sci::SCI_STYLEGETSIZEFRACTIONAL, style)) / 100.0;
    const double zoomed = std::max(2.0, size + static_cast<double>(send(view, Sci::SCI_GETZOOM)));
    // A style without a family of its own takes the default style's, as the component does.
    if (family[0] == '\0' && style != Sci::STYLE_DEFAULT) {
        view.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                           static_cast<void*>(family.data()));
    }
    QFont font(QString::fromUtf8(family.data()));
    font.setPointSizeF(zoomed);
    return font;
}

namespace {

// The width of all margins: where the text area begins in viewport coordinates.

}  // namespace

// Margins of 40, 16 and 0 pixels give 56. The padding between the margins and the text is not
// included.
int editor_margins_width(QsciScintillaBase& view) {
    const long margins = send(view, Sci::SCI_GETMARGINS);
    long width = 0;
    for (long margin = 0; margin < margins; ++margin) {
        width += send(view, Sci::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin));
    }
    return static_cast<int>(width);
}

// The editor is the parent and so deletes the layer. It is the viewport's parent too, which lets
// the viewport's geometry be used unchanged.
EditorPaintLayer::EditorPaintLayer(QsciScintilla& editor) : QWidget(&editor), editor_(editor) {
    setObjectName(QStringLiteral("editor_paint_layer"));
    // Clicks, drags and the wheel must reach the text below, and without a system background that
    // text stays visible.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport_ = editor.viewport();
    setGeometry(viewport_->geometry());
    viewport_->installEventFilter(this);
    // The frame follows the caret, which the component repaints only around itself.
    connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (options_.current_line_frame && (updated & QsciScintillaBase::SC_UPDATE_SELECTION) != 0) update();
        // The placeholder comes and goes with the text.
        if (!options_.placeholder.isEmpty() && (updated & QsciScintillaBase::SC_UPDATE_CONTENT) != 0) update();
    });
    connect(&editor, &QsciScintillaBase::SCN_ZOOM, this, [this] { reserve_wrap_symbol_space(); });
    // The layer must lie above the viewport, its sibling, and a child added to a window already on
    // screen stays hidden until it is shown.
    raise();
    show();
}

// Wrapped text stops short of the symbol's place at the right edge, so the two never overlap
// while the viewport is wide enough.
void EditorPaintLayer::reserve_wrap_symbol_space() {
    QsciScintillaBase& view = editor_;
    long margin = 1;  // the component's own default
    if (options_.show_wrap_symbols) {
        // Measured in the default style's font. An advance of 9.3 plus the gap of 4 is 13.3,
        // rounded up to 14, plus 1 makes 15 pixels.
        const QFontMetricsF metrics(scintilla_style_font(view, Sci::STYLE_DEFAULT));
        margin = static_cast<long>(std::ceil(metrics.horizontalAdvance(wrap_symbol) + wrap_symbol_gap)) + 1;
    }
    if (send(view, Sci::SCI_GETMARGINRIGHT) != margin) send(view, Sci::SCI_SETMARGINRIGHT, 0, margin);
}

// Equal options return at once, so repeated calls cost no repaint. The new ones are stored before
// the margin is worked out, because that step reads them.
void EditorPaintLayer::set_options(const EditorPaintOptions& options) {
    if (options == options_) return;
    options_ = options;
    reserve_wrap_symbol_space();
    update();
}

// Watches without consuming: the viewport still handles its own resize.
bool EditorPaintLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) setGeometry(viewport_->geometry());
    return QWidget::eventFilter(watched, event);
}

// Leaves before creating a painter when there is nothing to draw or the margins fill the whole
// width. The clip keeps all three kinds of drawing off the margins.
void EditorPaintLayer::paintEvent(QPaintEvent*) {
    const bool lines = options_.show_end_of_line || options_.show_wrap_symbols;
    const bool placeholder = !options_.placeholder.isEmpty() && send(editor_, Sci::SCI_GETLENGTH) == 0;
    if (!lines && !options_.current_line_frame && !placeholder) return;
    const int text_left = editor_margins_width(editor_);
    if (text_left >= width()) return;
    QPainter painter(this);
    painter.setClipRect(QRect(text_left, 0, width() - text_left, height()));
    if (placeholder) paint_placeholder(painter, text_left);
    if (lines) paint_line_additions(painter, text_left);
    if (options_.current_line_frame) paint_current_line_frame(painter, text_left);
}

void EditorPaintLayer::paint_placeholder(QPainter& painter, int text_left) {
    QsciScintillaBase& view = editor_;
    const QFont font = scintilla_style_font(view, Sci::STYLE_DEFAULT);
    const QFontMetricsF metrics(font);
    // Just after the caret at the text's start, on its line.
    const double x = static_cast<double>(send(view, Sci::SCI_POINTXFROMPOSITION, 0, 0)) + 2.0;
    const double y = static_cast<double>(send(view, Sci::SCI_POINTYFROMPOSITION, 0, 0));
    painter.setFont(font);
    painter.setPen(options_.placeholder_color);
    // `drawText` takes the baseline, hence the added ascent. When the view is scrolled sideways
    // the text still starts no further left than the text area.
    painter.drawText(QPointF(std::max(x, static_cast<double>(text_left)), y + metrics.ascent()), options_.placeholder);
}

// Walks display rows, not document lines, since a wrapped line takes several rows and a folded one
// takes none.
void EditorPaintLayer::paint_line_additions(QPainter& painter, int text_left) {
    QsciScintillaBase& view = editor_;
    const long line_count = send(view, Sci::SCI_GETLINECOUNT);
    const long first = send(view, Sci::SCI_GETFIRSTVISIBLELINE);
    // Goes past the fully visible rows to include one cut off at the bottom; the loop ends early
    // at the end of the document.
    const long rows = send(view, Sci::SCI_LINESONSCREEN) + 1;
    const double height = static_cast<double>(std::max(1l, send(view, Sci::SCI_TEXTHEIGHT, 0)));
    painter.setPen(options_.whitespace);
    std::map<int, QFont> fonts;  // by text style, for this paint only
    for (long row = first; row <= first + rows; ++row) {
        const long line = send(view, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(row));
        if (line >= line_count) break;
        const long sub_lines = std::max(1l, send(view, Sci::SCI_WRAPCOUNT, static_cast<unsigned long>(line)));
        const long sub_line = row - send(view, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
        if (sub_line < 0 || sub_line >= sub_lines) continue;
        const bool last_sub_line = sub_line == sub_lines - 1;
        // The document's last line has no line end after it, so it gets no marker.
        const bool marker = options_.show_end_of_line && last_sub_line && line + 1 < line_count;
        const bool wrap = options_.show_wrap_symbols && !last_sub_line;
        if (!marker && !wrap) continue;

        const long start = send(view, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = send(view, Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        // The marker takes the font of the line's last character; an empty line has none and uses
        // the default style.
        const int style = end > start
                              ? static_cast<int>(send(view, Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(end - 1)))
                              : static_cast<int>(Sci::STYLE_DEFAULT);
        auto found = fonts.find(style);
        if (found == fonts.end()) found = fonts.emplace(style, scintilla_style_font(view, style)).first;
        painter.setFont(found->second);
        const QFontMetricsF metrics(found->second);
        const double y = static_cast<double>(row - first) * height;
        if (marker) {
            const double x = static_cast<double>(send(view, Sci::SCI_POINTXFROMPOSITION, 0, end));
            painter.drawText(QPointF(x, y + metrics.ascent()), options_.end_of_line_text);
        }
        if (wrap) {
            const double w = metrics.horizontalAdvance(wrap_symbol);
            // With a width of 800 and a symbol of 10 it stands at 786. In a very narrow view the
            // second value wins and keeps it out of the margins.
            const double x =
                std::max(static_cast<double>(width()) - w - wrap_symbol_gap, text_left + wrap_symbol_least_x);
            painter.drawText(QPointF(x, y + metrics.ascent()), wrap_symbol);
        }
    }
}

// Needs `current_line_frame` to be set, which the caller checks. Nothing is drawn while text is
// selected.
void EditorPaintLayer::paint_current_line_frame(QPainter& painter, int text_left) {
    QsciScintillaBase& view = editor_;
    if (send(view, Sci::SCI_GETSELECTIONEMPTY) == 0) return;
    const double h = static_cast<double>(send(view, Sci::SCI_TEXTHEIGHT, 0));
    const double left = text_left;
    const double right = width();
    if (h <= 1.0 || right - left <= 1.0) return;
    painter.setPen(QPen(*options_.current_line_frame, 1.0));
    painter.setBrush(Qt::NoBrush);
    const long selections = send(view, Sci::SCI_GETSELECTIONS);
    for (long index = 0; index < selections; ++index) {
        const long caret = send(view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(index));
        const long line = send(view, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
        // A caret inside a folded line has no row to frame.
        if (send(view, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)) == 0) continue;
        const double top = static_cast<double>(send(view, Sci::SCI_POINTYFROMPOSITION, 0, caret));
        if (top + h <= 0 || top >= height()) continue;
        // The half pixels centre the one-pixel pen on whole pixels: top 36 and height 18 give 36.5
        // to 53.5, exactly rows 36 to 53. As the top comes from the caret, a wrapped line is
        // framed only on the caret's row.
        painter.drawRect(QRectF(QPointF(left + 0.5, top + 0.5), QPointF(right - 0.5, top + h - 0.5)));
    }
}

// Finds the editor's existing layer by type, or makes it on first use, so repeated calls share
// one. The editor owns it; callers must not delete it.
EditorPaintLayer& editor_paint_layer(QsciScintilla& editor) {
    if (auto* layer = editor.findChild<EditorPaintLayer*>(QString(), Qt::FindDirectChildrenOnly)) return *layer;
    return *new EditorPaintLayer(editor);
}

}  // namespace quillmark::app
