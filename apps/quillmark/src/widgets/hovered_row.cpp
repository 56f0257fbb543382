/*
 * Watches the view's viewport for mouse moves and leaves, turns them into a row number and calls
 * back only when that number changes. The events still go on to the view.
 */
#include "widgets/hovered_row.hpp"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace quillmark::app {

HoveredRow::HoveredRow(QAbstractItemView& view, std::function<void()> changed)
    : QObject(&view), view_(view), changed_(std::move(changed)) {
    view.setMouseTracking(true);
    view.viewport()->installEventFilter(this);
}

bool HoveredRow::eventFilter(QObject* watched, QEvent* event) {
    int row = row_;
    if (event->type() == QEvent::MouseMove) {
        // Over empty space the index is invalid and its row is -1.
        row = view_.indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).row();
    } else if (event->type() == QEvent::Leave) {
        row = -1;
    }
    if (row != row_) {
        row_ = row;
        if (changed_) changed_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quillmark::app
