/*
 * Watches the whole application for windows being shown and centres those that belong to the main
 * window, once each. The filter is installed on the application because the windows do not exist
 * yet when placement is set up. It only moves windows and lets each event go on.
 */
#include "widgets/window_placement.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quillmark::app {

namespace {

constexpr const char* placed_property = "qm_placed_over_main";

class WindowPlacement final : public QObject {
public:
    explicit WindowPlacement(QWidget& main) : QObject(&main), main_(&main) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || !main_) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || window == main_) return false;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Tool && type != Qt::Dialog) return false;
        // Placed by its own command, or already shown once: the user's place is kept.
        if (window->testAttribute(Qt::WA_Moved) || window->property(placed_property).toBool()) return false;
        QWidget* owner = window->parentWidget();
        // The owner may be any widget inside the main window; a dialog opened from another dialog
        // is left alone.
        if (owner == nullptr || owner->window() != main_) return false;
        window->setProperty(placed_property, true);
        centre_on_window(*window, *main_);
        return false;
    }

private:
    QPointer<QWidget> main_;
};

}  // namespace

void centre_on_window(QWidget& window, const QWidget& main) {
    const QRect frame = main.frameGeometry();
    // A 400 by 300 window over a centre of (960, 540) starts at (760, 390).
    QPoint top_left = frame.center() - QPoint(window.width() / 2, window.height() / 2);
    if (const QScreen* screen = main.screen()) {
        const QRect area = screen->availableGeometry();
        // For a window wider than the area the upper bound would fall below the lower one, which
        // std::clamp does not allow; max then pins it to the left edge.
        top_left.setX(std::clamp(top_left.x(), area.left(), std::max(area.left(), area.right() - window.width())));
        top_left.setY(std::clamp(top_left.y(), area.top(), std::max(area.top(), area.bottom() - window.height())));
    }
    window.move(top_left);
}

void install_window_placement(QWidget& main) { new WindowPlacement(main); }

}  // namespace quillmark::app
