/*
 * Paints the box its style gives it, then the icon on top, rendered anew on each paint in the
 * palette's foreground colour.
 */
#include "widgets/icon_view.hpp"

#include <QPainter>
#include <QStyleOption>

namespace quillmark::app {

IconView::IconView(IconName icon, QWidget* parent) : QWidget(parent), icon_(icon) {}

void IconView::set_icon(IconName icon) {
    if (icon_ == icon) return;
    icon_ = icon;
    update();
}

void IconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect area = contentsRect();
    // The icon fills the largest centred square: contents of 30 by 24 give a side of 24 and shift
    // it 3 to the right.
    const int side = std::min(area.width(), area.height());
    if (side <= 0) return;
    const QPixmap pixmap = render_icon(icon_, palette().color(foregroundRole()), side, devicePixelRatioF());
    painter.drawPixmap(area.x() + (area.width() - side) / 2, area.y() + (area.height() - side) / 2, pixmap);
}

}  // namespace quillmark::app
