#include "editor/editor_gutter.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "editor/document_views.hpp"
#include "editor/fold_commands.hpp"
#include "widgets/editor_paint_layer.hpp"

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
    const long height = editor_line_height(view_);
    const long visible = send(view_, Sci::SCI_GETFIRSTVISIBLELINE) + y / height;
    const long line = send(view_, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(visible));
    if (visible >=
        send(view_, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(send(view_, Sci::SCI_GETLINECOUNT)))) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(line);
}

GutterMarkLayer::ShownLine GutterMarkLayer::shown_line(long component_line) const {
    const EditorBuffer* buffer = view_.buffer.data();
    if (buffer == nullptr || !buffer->shown_in_pieces()) {
        const long start = send(view_, Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(component_line));
        return {static_cast<std::size_t>(component_line), static_cast<std::size_t>(start), true};
    }
    const DisplayBreaks::TextLine text = buffer->display_breaks().text_line(static_cast<std::size_t>(component_line));
    const std::size_t start =
        view_.text_offset(send(view_, Sci::SCI_POSITIONFROMLINE,
                               static_cast<unsigned long>(buffer->display_breaks().display_line(text.line))));
    return {text.line, start, text.first_piece};
}

void GutterMarkLayer::paintEvent(QPaintEvent* event) {
    const int width = gutter_width();
    // A repaint of the text area alone (a caret blink, a typed character) passes over the layer
    // too; it has nothing to draw there.
    const QRect area = event->rect().intersected(QRect(0, 0, width, height()));
    if (width <= 0 || area.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setClipRect(QRect(0, 0, width, height()));
    const QColor ink = view_.color().isValid() ? view_.color() : QColor(Qt::black);
    const double w = width;
    const double mx = w - gutter_right_margin / 2;
    const std::optional<double> band_top = paint_current_line_band(painter, width, area);
    const EditorBuffer* buffer = view_.buffer.data();
    const bool pieces = buffer != nullptr && buffer->shown_in_pieces();
    const long caret_line =
        send(view_, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(send(view_, Sci::SCI_GETCURRENTPOS)));
    // Line tops come from the display rows alone (every row is one text height in the
    // component): asking the component for a line's position lays out the whole line.
    const ShownRows rows = shown_rows(view_, area.top(), area.bottom() + 1);
    for (long row = rows.first_row; row < rows.end_row; ++row) {
        const long display = rows.top_display_line + row;
        const long line = send(view_, Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(display));
        // A wrapped line shows its markers once, on its first visual line.
        if (send(view_, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line)) != display) continue;
        const double top = static_cast<double>(row) * rows.row_height;
        const double lh = rows.row_height;
        const double cy = top + lh / 2;
        const double bottom = top + lh;
        const ShownLine shown = shown_line(line);
        // The component numbers its own lines; a line shown in pieces has the document's number
        // on its first piece and none on the others.
        const bool band_here = band_top && line == caret_line && *band_top == top;
        if (pieces)
            paint_line_number(painter, top, shown.first_piece ? std::optional(shown.line) : std::nullopt, band_here);
        if (!pieces && band_here) paint_line_number(painter, top, shown.line, true);
        if (!shown.first_piece) continue;
        const GutterMarks marks = marks_(shown.line, shown.start);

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
// is drawn again over it in the text colour. Answers the band's top.
std::optional<double> GutterMarkLayer::paint_current_line_band(QPainter& painter, int width, const QRect& area) {
    const QColor band = view_.property(gutter_current_line_property).value<QColor>();
    if (!band.isValid() || send(view_, Sci::SCI_GETSELECTIONEMPTY) == 0) return std::nullopt;
    const long caret = send(view_, Sci::SCI_GETCURRENTPOS);
    const long line = send(view_, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    if (send(view_, Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line)) == 0) return std::nullopt;
    const ShownRows rows = shown_rows(view_, 0, 0);
    const double lh = rows.row_height;
    const long first_display = send(view_, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const double line_top = static_cast<double>(first_display - rows.top_display_line) * lh;
    // Only a wrapped line needs the caret's own row, which takes the line's layout (the caret's
    // line is the one the component keeps laid out).
    const double top = send(view_, Sci::SCI_GETWRAPMODE) == Sci::SC_WRAP_NONE
                           ? line_top
                           : static_cast<double>(send(view_, Sci::SCI_POINTYFROMPOSITION, 0, caret));
    if (top + lh <= area.top() || top > area.bottom()) return std::nullopt;
    painter.fillRect(QRectF(0, top, width, lh), band);
    // Numbers show on the first visual line of a wrapped line only.
    return top;
}

void GutterMarkLayer::paint_line_number(QPainter& painter, double top, std::optional<std::size_t> line, bool on_band) {
    const long numbers = send(view_, Sci::SCI_GETMARGINWIDTHN, line_number_margin);
    if (numbers <= 0) return;
    const double lh = editor_line_height(view_);
    if (!on_band) {
        const long bgr = send(view_, Sci::SCI_STYLEGETBACK, Sci::STYLE_LINENUMBER);
        const QColor margin(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                            static_cast<int>((bgr >> 16) & 0xFF));
        painter.fillRect(QRectF(gutter_left_margin, top, static_cast<double>(numbers) - gutter_left_margin, lh),
                         margin);
    }
    if (!line) return;
    const QFont font = scintilla_style_font(view_, Sci::STYLE_LINENUMBER);
    const QFontMetricsF metrics(font);
    const QString number = QString::number(*line + 1);
    // The component's own place for numbers: right-aligned, 3 px inside the number margin.
    const double x = static_cast<double>(numbers) - metrics.horizontalAdvance(number) - 3.0;
    QColor pen = view_.color().isValid() ? view_.color() : QColor(Qt::black);
    if (!on_band) {
        const long bgr = send(view_, Sci::SCI_STYLEGETFORE, Sci::STYLE_LINENUMBER);
        pen = QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                     static_cast<int>((bgr >> 16) & 0xFF));
    }
    painter.save();
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(QPointF(x, top + editor_room_above_text(view_) + metrics.ascent()), number);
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
    const std::optional<std::size_t> component_line = line_at(static_cast<int>(at.y()));
    if (!component_line) return false;
    const ShownLine shown = shown_line(static_cast<long>(*component_line));
    // The other pieces of a line shown in pieces carry no markers.
    if (!shown.first_piece) return false;
    const std::size_t line = shown.line;
    const std::size_t start = shown.start;
    if (left) return click_(line, start, GutterMarkerKind::bookmark);
    const GutterMarks marks = marks_(line, start);
    if ((marks.after_hidden_lines || marks.before_hidden_lines) &&
        click_(line, start, GutterMarkerKind::hidden_block_boundary)) {
        return true;
    }
    return marks.fold != FoldState::no_fold && click_(line, start, GutterMarkerKind::fold);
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
    // A text loaded off the window thread arrives as a new document, which the component does not
    // report as a change of content: the number margin would keep the width of the empty one.
    follow_line_count(view);
    repaint_gutter_marks(view);
}

void repaint_gutter_marks(EditorView& view) {
    for (QObject* child : view.children()) {
        if (auto* layer = dynamic_cast<GutterMarkLayer*>(child))
            layer->update(0, 0, layer->gutter_width(), layer->height());
    }
}

}  // namespace quillmark::app
