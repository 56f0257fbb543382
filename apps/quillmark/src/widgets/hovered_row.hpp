// The row of an item view under the pointer, for row looks that change while hovered: the view
// tracks the mouse and the callback runs whenever the pointer moves to another row or leaves the
// view. Owned by the view. Window thread only.
#pragma once

#include <QObject>

#include <functional>

class QAbstractItemView;

namespace quillmark::app {

class HoveredRow final : public QObject {
public:
    HoveredRow(QAbstractItemView& view, std::function<void()> changed);
    // The row under the pointer, or -1.
    [[nodiscard]] int row() const { return row_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView& view_;
    std::function<void()> changed_;
    int row_ = -1;
};

}  // namespace quillmark::app
