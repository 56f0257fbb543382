/*
 * Switches the label to plain text before any text arrives, and replaces QLabel's drawing while
 * eliding is on. shown_text works out the cut from the current width and font at each paint, so
 * nothing has to be stored or refreshed on a resize.
 */
#include "widgets/plain_label.hpp"

#include <QPainter>
#include <QStyle>

namespace quillmark::app {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

void PlainLabel::set_elide(bool elide) {
    // This return also protects wrapped labels: a style without an ellipsis asks for false again,
    // and their word wrap below is left alone.
    if (elide_ == elide) return;
    elide_ = elide;
    setWordWrap(false);
    updateGeometry();
    update();
}

void PlainLabel::set_kept_tail(const QString& tail) {
    if (kept_tail_ == tail) return;
    kept_tail_ = tail;
    update();
}

int PlainLabel::kept_tail_width() const {
    if (kept_tail_.isEmpty() || !text().endsWith(kept_tail_)) return 0;
    // Frame, margins and padding together, taken from the present geometry.
    const int padding = width() - contentsRect().width();
    return fontMetrics().horizontalAdvance(QStringLiteral("\u2026") + kept_tail_) + padding + 1;
}

QString PlainLabel::shown_text() const {
    if (!elide_) return text();
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width();
    const QString whole = text();
    if (kept_tail_.isEmpty() || !whole.endsWith(kept_tail_) || metrics.horizontalAdvance(whole) <= width) {
        return metrics.elidedText(whole, Qt::ElideRight, width);
    }
    const int tail_width = metrics.horizontalAdvance(kept_tail_);
    if (tail_width >= width) return metrics.elidedText(kept_tail_, Qt::ElideRight, width);
    const QString head = whole.left(whole.size() - kept_tail_.size());
    // The head gets what the tail leaves: at width 100 with a tail of 30, it is cut to 70.
    QString shown = metrics.elidedText(head, Qt::ElideRight, width - tail_width);
    // An ellipsis always stands for what was cut, even when nothing of the head fits.
    if (shown.isEmpty()) shown = QStringLiteral("\u2026");
    return shown + kept_tail_;
}

QSize PlainLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // QLabel would ask for room for its text; an elided label may shrink to the minimum width set
    // on it, or 0.
    if (elide_) hint.setWidth(std::min(hint.width(), minimumWidth()));
    return hint;
}

void PlainLabel::paintEvent(QPaintEvent* event) {
    if (!elide_) {
        QLabel::paintEvent(event);
        return;
    }
    // Draws the frame alone, as QLabel's own painting would add the uncut text.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, static_cast<int>(alignment() | Qt::TextSingleLine), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}

}  // namespace quillmark::app
