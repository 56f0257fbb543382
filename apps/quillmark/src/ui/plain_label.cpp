/*
 * Shows text literally, with markup characters as they are, and can cut it with an ellipsis to the
 * width at hand. The full string stays in text(); shortening happens afresh at each paint, so
 * widening the label brings the rest back.
 */
#include "ui/plain_label.hpp"

#include <QPainter>
#include <QStyle>

namespace quillmark::app {

PlainLabel::PlainLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setText(text);
}

void PlainLabel::set_elide(bool elide) {
    if (elide_ == elide) return;
    elide_ = elide;
    setWordWrap(false);
    updateGeometry();
    update();
}

QString PlainLabel::shown_text() const {
    if (!elide_) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize PlainLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    // Otherwise the full text's width would stop a layout from shrinking the label, and nothing
    // would get elided.
    if (elide_) hint.setWidth(std::min(hint.width(), minimumWidth()));
    return hint;
}

void PlainLabel::paintEvent(QPaintEvent* event) {
    if (!elide_) {
        QLabel::paintEvent(event);
        return;
    }
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, static_cast<int>(alignment() | Qt::TextSingleLine), palette(), isEnabled(),
                          shown_text(), foregroundRole());
}

}  // namespace quillmark::app
