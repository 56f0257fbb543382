/*
 * Draws the extras that the Scintilla view leaves out, on a mouse-transparent child widget laid
 * exactly over the viewport. Changed options store the new look, reserve room for the wrap symbol
 * and schedule a repaint. Painting then asks the component for its current geometry through
 * messages, so the layer keeps no positions of its own between paints. The free functions turn
 * those answers into fonts, row ranges and margin widths, and the paint methods share them.
 * Content, selection, zoom and resize signals from the view decide when the layer repaints or
 * adjusts itself.
 */
#include "widgets/editor_paint_layer.hpp"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

long send(QsciScintillaBase& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

const QString wrap_symbol = QString::fromUtf8("\u21A9");
constexpr double wrap_symbol_gap = 4.0;
constexpr double wrap_symbol_least_x = 2.0;

}  // namespace

// Sizes come back in hundredths of a point and the zoom is added in whole points: 1050 with zoom 2
// gives 12.5 pt. The floor of 2 keeps a strongly zoomed-out font at a valid size.
QFont scintilla_style_font(QsciScintillaBase& view, int style) {
    std::array<char, 256> family{};
    view.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(style), static_cast<void*>(family.data()));
    const double size = static_cast<double>(send(view, Sci::SCI_STYLEGETSIZEFRACTIONAL, style)) / 100.0;
    const double zoomed = std::max(2.0, size + static_cast<double>(send(view, Sci::SCI_GETZOOM)));
    // A style without a family of its own takes the default style's, as the component does.
    if (family[0] == '\0' && style != Sci::STYLE_DEFAULT) {
        // Only the family is replaced; the size computed above remains the requested style's own.
        view.SendScintilla(Sci::SCI_STYLEGETFONT, static_cast<unsigned long>(Sci::STYLE_DEFAULT),
                           static_cast<void*>(family.data()));
    }
    QFont font(QString::fromUtf8(family.data()));
    font.setPointSizeF(zoomed);
    return font;
}

// Never less than 1, because shown_rows divides by it.
int editor_line_height(QsciScintillaBase& view) {
    return static_cast<int>(std::max(1l, send(view, Sci::SCI_TEXTHEIGHT, 0)));
}

int editor_room_above_text(QsciScintillaBase& view) { return static_cast<int>(send(view, Sci::SCI_GETEXTRAASCENT)); }

// Rounds outwards, so partly covered rows count: at a height of 20, the stretch [30, 70) gives
// first_row 1 and end_row 4, which are the rows from pixel 20 to 80. Negative bounds are taken as
// 0.
ShownRows shown_rows(QsciScintillaBase& view, int top, int bottom) {
    ShownRows rows;
    rows.top_display_line = send(view, Sci::SCI_GETFIRSTVISIBLELINE);
    const long height = editor_line_height(view);
    rows.row_height = static_cast<double>(height);
    // Asking for the line after the last one yields the total number of display lines, with
    // wrapped rows counted and folded lines left out.
    const long displayed =
        send(view, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(send(view, Sci::SCI_GETLINECOUNT)));
    rows.first_row = std::max(0, top) / height;
    rows.end_row = std::min<long>((std::max(0, bottom) + height - 1) / height, displayed - rows.top_display_line);
    // A stretch wholly below the document's end would give an end before the start; this makes it
    // an empty range instead.
    rows.end_row = std::max(rows.end_row, rows.first_row);
    return rows;
}

int editor_margins_width(QsciScintillaBase& view) {
    const long margins = send(view, Sci::SCI_GETMARGINS);
    long width = 0;
    for (long margin = 0; margin < margins; ++margin) {
        width += send(view, Sci::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin));
    }
    return static_cast<int>(width);
}

// The layer is a sibling of the viewport inside the editor, so it can take over the viewport's
// geometry unchanged, and the component's viewport coordinates are then valid in the layer without
// conversion.
EditorPaintLayer::EditorPaintLayer(QsciScintilla& editor) : QWidget(&editor), editor_(editor) {
    setObjectName(QStringLiteral("editor_paint_layer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport_ = editor.viewport();
    setGeometry(viewport_->geometry());
    viewport_->installEventFilter(this);
    // The frame follows the caret, which the component repaints only around itself.
    connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (options_.current_line_frame && (updated & QsciScintillaBase::SC_UPDATE_SELECTION) != 0) update();
        // The placeholder comes and goes with the text; a layer repainted whole makes the view
        // under it repaint whole, so only a change of emptiness repaints, and only the first row.
        if (!options_.placeholder.isEmpty() && (updated & QsciScintillaBase::SC_UPDATE_CONTENT) != 0) {
            const bool empty = send(editor_, Sci::SCI_GETLENGTH) == 0;
            if (empty != shown_empty_) {
                shown_empty_ = empty;
                update(0, 0, width(), editor_line_height(editor_) + 1);
            }
        }
    });
    // A zoom step changes the symbol's width, and with it the room it needs.
    connect(&editor, &QsciScintillaBase::SCN_ZOOM, this, [this] { reserve_wrap_symbol_space(); });
    raise();
    show();
}

// Wrapped text stops short of the symbol's place at the right edge, so the two never overlap
// while the viewport is wide enough.
void EditorPaintLayer::reserve_wrap_symbol_space() {
    QsciScintillaBase& view = editor_;
    long margin = 1;  // the component's own default
    if (options_.show_wrap_symbols) {
        const QFontMetricsF metrics(scintilla_style_font(view, Sci::STYLE_DEFAULT));
        // Rounded up so that the reserved room is never narrower than the symbol and its gap: an
        // advance of 11.3 plus 4 becomes 16, plus 1 makes 17.
        margin = static_cast<long>(std::ceil(metrics.horizontalAdvance(wrap_symbol) + wrap_symbol_gap)) + 1;
    }
    if (send(view, Sci::SCI_GETMARGINRIGHT) != margin) send(view, Sci::SCI_SETMARGINRIGHT, 0, margin);
}

void EditorPaintLayer::set_options(const EditorPaintOptions& options) {
    // Styling may be applied again with nothing changed; equal options must not cost a repaint of
    // the layer and the view under it.
    if (options == options_) return;
    options_ = options;
    reserve_wrap_symbol_space();
    update();
}

// Only watches: the event is passed on to the base class, so the viewport still handles its own
// resize.
bool EditorPaintLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Resize) setGeometry(viewport_->geometry());
    return QWidget::eventFilter(watched, event);
}

void EditorPaintLayer::paintEvent(QPaintEvent* event) {
    const bool lines = options_.show_end_of_line || options_.show_wrap_symbols;
    const bool placeholder = !options_.placeholder.isEmpty() && send(editor_, Sci::SCI_GETLENGTH) == 0;
    if (!lines && !options_.current_line_frame && !placeholder) return;
    const int text_left = editor_margins_width(editor_);
    if (text_left >= width()) return;
    // Only the rows the repaint covers: a caret blink repaints a caret's few pixels.
    const QRect area = event->rect().intersected(QRect(text_left, 0, width() - text_left, height()));
    if (area.isEmpty()) return;
    QPainter painter(this);
    // Text scrolled sideways can have positions left of the text area; the clip keeps anything
    // drawn there off the margins.
    painter.setClipRect(QRect(text_left, 0, width() - text_left, height()));
    if (placeholder) paint_placeholder(painter, text_left);
    if (lines) paint_line_additions(painter, text_left, area);
    if (options_.current_line_frame) paint_current_line_frame(painter, text_left, area);
}

void EditorPaintLayer::paint_placeholder(QPainter& painter, int text_left) {
    QsciScintillaBase& view = editor_;
    const QFont font = scintilla_style_font(view, Sci::STYLE_DEFAULT);
    const QFontMetricsF metrics(font);
    // Just after the caret at the text's start, on its line.
    const double x = static_cast<double>(send(view, Sci::SCI_POINTXFROMPOSITION, 0, 0)) + 2.0;
    // drawText takes a baseline, so the row's top is moved down by the extra room above the text
    // and then by the font's ascent.
    const double y = static_cast<double>(send(view, Sci::SCI_POINTYFROMPOSITION, 0, 0));
    painter.setFont(font);
    painter.setPen(options_.placeholder_color);
    painter.drawText(
        QPointF(std::max(x, static_cast<double>(text_left)), y + editor_room_above_text(view) + metrics.ascent()),
        options_.placeholder);
}

// Answers true only when certain; false merely means that the caller has to ask for the real
// position. With a narrowest advance of 4, no scrolling and a width of 800, enough is 201: a line
// of 150 bytes returns false unread, while a longer one needs 201 printable bytes among its first
// 804.
bool EditorPaintLayer::line_end_beyond_view(long start, long end) {
    QsciScintillaBase& view = editor_;
    const long zoom = send(view, Sci::SCI_GETZOOM);
    if (zoom != least_advance_zoom_) {
        const QFontMetricsF metrics(scintilla_style_font(view, Sci::STYLE_DEFAULT));
        least_advance_ = std::numeric_limits<double>::max();
        for (char c = ' '; c <= '~'; ++c)
            least_advance_ = std::min(least_advance_, metrics.horizontalAdvance(QChar(c)));
        least_advance_zoom_ = zoom;
    }
    if (least_advance_ < 1.0) return false;
    // Every printable ASCII byte takes at least the narrowest advance; other bytes may take none.
    const double right = static_cast<double>(send(view, Sci::SCI_GETXOFFSET) + width());
    const auto enough = static_cast<long>(right / least_advance_) + 1;
    if (end - start < enough) return false;
    // The extra byte holds the terminating zero that the component writes after the text; it is
    // not printable and so does not affect the count.
    std::string bytes(static_cast<std::size_t>(std::min(end - start, 4 * enough)) + 1, '\0');
    view.SendScintilla(Sci::SCI_GETTEXTRANGE, start, start + static_cast<long>(bytes.size()) - 1, bytes.data());
    long printable = 0;
    for (const char c : bytes) printable += c >= ' ' && c <= '~';
    return printable >= enough;
}

void EditorPaintLayer::paint_line_additions(QPainter& painter, int text_left, const QRect& area) {
    QsciScintillaBase& view = editor_;
    const long line_count = send(view, Sci::SCI_GETLINECOUNT);
    // QRect::bottom() is the last row of pixels inside the area, while shown_rows expects an
    // exclusive end, hence the 1.
    const ShownRows rows = shown_rows(view, area.top(), area.bottom() + 1);
    const double height = rows.row_height;
    const double room_above = editor_room_above_text(view);
    painter.setPen(options_.whitespace);
    std::map<int, QFont> fonts;  // by text style, for this paint only
    for (long row = rows.first_row; row < rows.end_row; ++row) {
        const long display = rows.top_display_line + row;
        const long line = send(view, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(display));
        if (line >= line_count) break;
        const long sub_lines = std::max(1l, send(view, Sci::SCI_WRAPCOUNT, static_cast<unsigned long>(line)));
        const long sub_line = display - send(view, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
        if (sub_line < 0 || sub_line >= sub_lines) continue;
        const bool last_sub_line = sub_line == sub_lines - 1;
        const long start = send(view, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = send(view, Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        // The width test applies to unwrapped lines only: a wrapped line's bytes are spread over
        // several rows, so their total width says nothing about where the last row ends.
        const bool marker = options_.show_end_of_line && last_sub_line && line + 1 < line_count &&
                            (sub_lines > 1 || !line_end_beyond_view(start, end));
        const bool wrap = options_.show_wrap_symbols && !last_sub_line;
        if (!marker && !wrap) continue;

        // The additions use the font of the line's last character, so they share its baseline and
        // size; an empty line has no such character and takes the default style.
        const int style = end > start
                              ? static_cast<int>(send(view, Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(end - 1)))
                              : static_cast<int>(Sci::STYLE_DEFAULT);
        auto found = fonts.find(style);
        if (found == fonts.end()) found = fonts.emplace(style, scintilla_style_font(view, style)).first;
        painter.setFont(found->second);
        const QFontMetricsF metrics(found->second);
        const double y = static_cast<double>(row) * height + room_above;
        if (marker) {
            const double x = static_cast<double>(send(view, Sci::SCI_POINTXFROMPOSITION, 0, end));
            painter.drawText(QPointF(x, y + metrics.ascent()), options_.end_of_line_text);
        }
        if (wrap) {
            const double w = metrics.horizontalAdvance(wrap_symbol);
            // Right-aligned with the gap: width 600 and a symbol 11 wide give x 585. In a very
            // narrow view the lower bound keeps the symbol right of the margins.
            const double x =
                std::max(static_cast<double>(width()) - w - wrap_symbol_gap, text_left + wrap_symbol_least_x);
            painter.drawText(QPointF(x, y + metrics.ascent()), wrap_symbol);
        }
    }
}

void EditorPaintLayer::paint_current_line_frame(QPainter& painter, int text_left, const QRect& area) {
    QsciScintillaBase& view = editor_;
    if (send(view, Sci::SCI_GETSELECTIONEMPTY) == 0) return;
    // Called with an empty stretch because only the top display line and the row height are
    // needed.
    const ShownRows rows = shown_rows(view, 0, 0);
    const double h = rows.row_height;
    const double left = text_left;
    const double right = width();
    if (h <= 1.0 || right - left <= 1.0) return;
    const bool wrapped = send(view, Sci::SCI_GETWRAPMODE) != Sci::SC_WRAP_NONE;
    // The caller has checked that the frame colour is set; without that, this dereference would be
    // invalid.
    painter.setPen(QPen(*options_.current_line_frame, 1.0));
    painter.setBrush(Qt::NoBrush);
    const long selections = send(view, Sci::SCI_GETSELECTIONS);
    for (long index = 0; index < selections; ++index) {
        const long caret = send(view, Sci::SCI_GETSELECTIONNCARET, static_cast<unsigned long>(index));
        const long line = send(view, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
        // A line hidden by folding has no row to frame.
        if (send(view, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)) == 0) continue;
        // Unwrapped, a line's row follows from the display rows; a wrapped one needs its layout.
        const double top =
            wrapped ? static_cast<double>(send(view, Sci::SCI_POINTYFROMPOSITION, 0, caret))
                    : static_cast<double>(send(view, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line)) -
                                          rows.top_display_line) *
                          h;
        if (top + h <= area.top() || top > area.bottom() || top + h <= 0 || top >= height()) continue;
        // A one-pixel pen is centred on the path, so half-pixel insets keep the stroke inside the
        // row: with top 40 and height 20 it runs from 40.5 to 59.5, covering pixel rows 40 to 59.
        painter.drawRect(QRectF(QPointF(left + 0.5, top + 0.5), QPointF(right - 0.5, top + h - 0.5)));
    }
}

}  // namespace quillmark::app
