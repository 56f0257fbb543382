#include "editor/editor_gutter.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "editor/document_views.hpp"
#include "editor/fold_commands.hpp"
#include "ui/editor_paint_layer.hpp"

namespace quillmark::app {

namespace {

using Sci = QsciScintillaBase;

long send(QsciScintillaBase& view, unsigned int message, unsigned long w = 0, long l = 0) {
    return view.SendScintilla(message, w, l);
}

void fill_triangle(QPainter& painter, QPointF a, QPointF b, QPointF c) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    painter.fillPath(path, painter.brush());
}

}  // namespace

GutterMarkLayer::GutterMarkLayer(EditorView& view, MarksForLine marks, MarkerClick click)
    : QWidget(&view), view_(view), marks_(std::move(marks)), click_(std::move(click)) {
    setObjectName(QStringLiteral("gutter_marks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    viewport_ = view.viewport();
    setGeometry(viewport_->geometry());
    viewport_->installEventFilter(this);
    // The current-line band follows the caret and the selection.
    connect(&view, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if ((updated & QsciScintillaBase::SC_UPDATE_SELECTION) != 0 &&
            view_.property(gutter_current_line_property).value<QColor>().isValid()) {
            update(0, 0, gutter_width(), height());
        }
    });
    raise();
    show();
}

int GutterMarkLayer::gutter_width() const { return editor_margins_width(view_); }

std::optional<std::size_t> GutterMarkLayer::line_at(int y) const {
    const long height = std::max(1l, send(view_, Sci::SCI_TEXTHEIGHT, 0));
    const long visible = send(view_, Sci::SCI_GETFIRSTVISIBLELINE) + y / height;
    const long line = send(view_, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(visible));
    if (visible >=
        send(view_, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(send(view_, Sci::SCI_GETLINECOUNT)))) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(line);
}

void GutterMarkLayer::paintEvent(QPaintEvent*) {
    const int width = gutter_width();
    if (width <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setClipRect(QRect(0, 0, width, height()));
    const QColor ink = view_.color().isValid() ? view_.color() : QColor(Qt::black);
    const double w = width;
    const double mx = w - gutter_right_margin / 2;
    paint_current_line_band(painter, width);
    const long line_count = send(view_, Sci::SCI_GETLINECOUNT);
    const long first_visible = send(view_, Sci::SCI_GETFIRSTVISIBLELINE);
    const long rows = send(view_, Sci::SCI_LINESONSCREEN) + 1;
    for (long row = first_visible; row <= first_visible + rows; ++row) {
        const long line = send(view_, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(row));
        if (line >= line_count) break;
        // A wrapped line shows its markers once, on its first visual line.
        if (send(view_, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line)) != row) continue;
        const long start = send(view_, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const double top = static_cast<double>(send(view_, Sci::SCI_POINTYFROMPOSITION, 0, start));
        const double lh = static_cast<double>(send(view_, Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
        const double cy = top + lh / 2;
        const double bottom = top + lh;
        const GutterMarks marks = marks_(static_cast<std::size_t>(line), static_cast<std::size_t>(start));

        painter.setBrush(ink);
        if (marks.bookmark) painter.drawEllipse(QPointF(gutter_left_margin / 2, cy), 4.0, 4.0);
        if (marks.fold == FoldState::collapsed) {
            fill_triangle(painter, {mx - 3, cy - 5}, {mx + 4, cy}, {mx - 3, cy + 5});
        } else if (marks.fold == FoldState::expanded) {
            fill_triangle(painter, {mx - 5, cy - 3}, {mx + 5, cy - 3}, {mx, cy + 4});
        }
        painter.setBrush(hidden_lines_marker_color);
        if (marks.after_hidden_lines) {
            painter.fillRect(QRectF(0, top, w, 1.5), hidden_lines_marker_color);
            fill_triangle(painter, {mx - 5, top - 1}, {mx + 5, top - 1}, {mx, top + 5});
        }
        if (marks.before_hidden_lines) {
            painter.fillRect(QRectF(0, bottom - 1.5, w, 1.5), hidden_lines_marker_color);
            fill_triangle(painter, {mx - 5, bottom + 1}, {mx + 5, bottom + 1}, {mx, bottom - 5});
        }
    }
}

// The band lies under the markers; it hides the component's number of the caret's line, which
// is drawn again over it in the text colour.
void GutterMarkLayer::paint_current_line_band(QPainter& painter, int width) {
    const QColor band = view_.property(gutter_current_line_property).value<QColor>();
    if (!band.isValid() || send(view_, Sci::SCI_GETSELECTIONEMPTY) == 0) return;
    const long caret = send(view_, Sci::SCI_GETCURRENTPOS);
    const long line = send(view_, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    if (send(view_, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)) == 0) return;
    const double top = static_cast<double>(send(view_, Sci::SCI_POINTYFROMPOSITION, 0, caret));
    const double lh = static_cast<double>(send(view_, Sci::SCI_TEXTHEIGHT, static_cast<unsigned long>(line)));
    if (top + lh <= 0 || top >= height()) return;
    painter.fillRect(QRectF(0, top, width, lh), band);
    const long start = send(view_, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long numbers = send(view_, Sci::SCI_GETMARGINWIDTHN, line_number_margin);
    // Numbers show on the first visual line of a wrapped line only.
    if (numbers <= 0 || send(view_, Sci::SCI_POINTYFROMPOSITION, 0, start) != static_cast<long>(top)) return;
    const QFont font = scintilla_style_font(view_, Sci::STYLE_LINENUMBER);
    const QFontMetricsF metrics(font);
    const QString number = QString::number(line + 1);
    // The component's own place for numbers: right-aligned, 3 px inside the number margin.
    const double x = static_cast<double>(numbers) - metrics.horizontalAdvance(number) - 3.0;
    painter.save();
    painter.setFont(font);
    painter.setPen(view_.color().isValid() ? view_.color() : QColor(Qt::black));
    painter.drawText(QPointF(x, top + metrics.ascent()), number);
    painter.restore();
}

bool GutterMarkLayer::eventFilter(QObject* watched, QEvent* event) {
    // The viewport, not the view: filters still run while the view is being destroyed.
    if (watched != viewport_) return false;
    if (event->type() == QEvent::Resize) setGeometry(viewport_->geometry());
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        if (handle_press(static_cast<const QMouseEvent&>(*event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool GutterMarkLayer::handle_press(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    const QPointF at = event.position();
    const int width = gutter_width();
    if (at.x() >= width) return false;
    const bool left = at.x() < gutter_left_margin;
    const bool right = at.x() >= width - gutter_right_margin;
    if (!left && !right) return false;
    const std::optional<std::size_t> line = line_at(static_cast<int>(at.y()));
    if (!line) return false;
    const auto start = static_cast<std::size_t>(send(view_, Sci::SCI_POSITIONFROMLINE, *line));
    if (left) return click_(*line, start, GutterMarkerKind::bookmark);
    const GutterMarks marks = marks_(*line, start);
    if ((marks.after_hidden_lines || marks.before_hidden_lines) &&
        click_(*line, start, GutterMarkerKind::hidden_block_boundary)) {
        return true;
    }
    return marks.fold != FoldState::no_fold && click_(*line, start, GutterMarkerKind::fold);
}

void attach_editor_gutter(AppState& state, EditorView& view) {
    const DocumentId id = view.document();
    // The right-hand margin holds the fold and hidden-line markers; the component draws nothing in it.
    send(view, Sci::SCI_SETMARGINTYPEN, gutter_marker_margin, Sci::SC_MARGIN_SYMBOL);
    send(view, Sci::SCI_SETMARGINMASKN, gutter_marker_margin, 0);
    send(view, Sci::SCI_SETMARGINSENSITIVEN, gutter_marker_margin, 0);
    const SplitPane pane = view.pane();
    new GutterMarkLayer(
        view,
        [&state, id](std::size_t line, std::size_t line_start) {
            const DocumentWindowParts* parts = state.document_views().find(id);
            if (parts == nullptr) return GutterMarks{};
            return gutter_marks_for_line(parts->styling.syntax, parts->styling.bookmarks, line, line_start);
        },
        [&state, id, pane](std::size_t line, std::size_t line_start, GutterMarkerKind kind) {
            return gutter_marker_click(state, id, pane, line, line_start, kind);
        });
    if (const DocumentWindowParts* parts = state.document_views().find(id)) apply_line_layout(view, parts->styling);
}

void apply_line_layout(EditorView& view, const DocumentStyling& styling) {
    const long line_count = send(view, Sci::SCI_GETLINECOUNT);
    if (line_count > 0) {
        if (send(view, Sci::SCI_GETALLLINESVISIBLE) == 0) {
            send(view, Sci::SCI_SHOWLINES, 0, line_count - 1);
        }
        for (const LineRange& range : styling.syntax.merged_hidden_ranges()) {
            if (range.first >= static_cast<std::size_t>(line_count)) break;
            const auto last = std::min<std::size_t>(range.last, static_cast<std::size_t>(line_count - 1));
            // The component ignores any request that starts at its first line, which it always
            // shows; the rest of such a range still hides.
            const std::size_t first = std::max<std::size_t>(range.first, 1);
            if (first <= last) send(view, Sci::SCI_HIDELINES, first, static_cast<long>(last));
        }
    }
    repaint_gutter_marks(view);
}

void repaint_gutter_marks(EditorView& view) {
    for (QObject* child : view.children()) {
        if (auto* layer = dynamic_cast<GutterMarkLayer*>(child))
            layer->update(0, 0, layer->gutter_width(), layer->height());
    }
}

}  // namespace quillmark::app
