#include "editor/sliced_paint.hpp"

#include <Qsci/qsciscintillabase.h>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

#include "widgets/editor_paint_layer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

long send(QsciScintillaBase& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

QColor page_colour(QsciScintillaBase& view) {
    const long bgr = send(view, Sci::SCI_STYLEGETBACK, Sci::STYLE_DEFAULT);
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

}  // namespace

std::vector<QRect> paint_slices(QsciScintillaBase& view, const QRect& area) {
    std::vector<QRect> slices;
    if (area.isEmpty()) return slices;
    const ShownRows rows = shown_rows(view, area.top(), area.bottom() + 1);
    const int height = static_cast<int>(rows.row_height);
    bool any_long = false;
    bool open_short = false;  // whether the last slice gathers short rows and may grow
    long previous_line = -1;
    for (long row = rows.first_row; row < rows.end_row; ++row) {
        const long line =
            send(view, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(rows.top_display_line + row));
        const bool long_line =
            send(view, Sci::SCI_LINELENGTH, static_cast<unsigned long>(line)) >= sliced_paint_line_bytes;
        const QRect band = QRect(area.left(), static_cast<int>(row) * height, area.width(), height).intersected(area);
        any_long = any_long || long_line;
        // The rows of one wrapped line share its layout: they go together.
        if (!slices.empty() && ((!long_line && open_short) || line == previous_line)) {
            slices.back() = slices.back().united(band);
        } else {
            slices.push_back(band);
            open_short = !long_line;
        }
        previous_line = line;
    }
    if (!any_long) return {};
    // Below the last line: the page colour, painted with the last stretch.
    const int covered = slices.empty() ? area.top() : slices.back().bottom() + 1;
    if (covered <= area.bottom()) {
        const QRect rest(area.left(), covered, area.width(), area.bottom() + 1 - covered);
        if (slices.empty()) {
            slices.push_back(rest);
        } else {
            slices.back() = slices.back().united(rest);
        }
    }
    return slices;
}

SlicedPaint::SlicedPaint(QsciScintillaBase& view, PaintRect paint) : view_(view), paint_(std::move(paint)) {}

bool SlicedPaint::paint(const QPaintEvent& event) {
    // The component's own paint of one slice comes back through the viewport's event handler.
    if (!enabled || painting_) return false;
    const std::vector<QRect> slices = paint_slices(view_, event.rect());
    if (slices.empty()) return false;
    painting_ = true;
    QElapsedTimer clock;
    clock.start();
    QRegion later;
    for (const QRect& slice : slices) {
        if (!later.isEmpty() || (clock.elapsed() >= sliced_paint_budget.count() && &slice != &slices.front())) {
            later += slice;
            continue;
        }
        paint_(slice);
    }
    if (!later.isEmpty()) {
        // The margins cost nothing to paint; the text of rows still to come shows the page.
        const int text_left = editor_margins_width(view_);
        for (const QRect& rect : later) {
            const QRect margin = rect.intersected(QRect(0, rect.top(), text_left, rect.height()));
            if (!margin.isEmpty()) paint_(margin);
        }
        QPainter painter(view_.viewport());
        const QColor page = page_colour(view_);
        for (const QRect& rect : later) {
            painter.fillRect(rect.intersected(QRect(QPoint(text_left, rect.top()), rect.bottomRight())), page);
        }
        // Qt keeps the region with the viewport's own pending repaints, which move as it scrolls.
        view_.viewport()->update(later);
    }
    painting_ = false;
    return true;
}

}  // namespace quillmark::app
