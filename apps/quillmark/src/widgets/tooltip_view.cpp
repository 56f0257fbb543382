/*
 * Opens a small window with a freshly built view once the pointer has been over a control for the
 * set time. attach_tooltip hangs a Tooltip object on the control as its child, event filter and
 * dynamic property; the control's events start or stop its timer, and the timeout builds the view
 * and shows it near the pointer. The free functions find that object again through the property,
 * so no separate registry is kept.
 */
#include "widgets/tooltip_view.hpp"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "quillmark/ui/toolbar_tooltips.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/view_builders.hpp"

namespace quillmark::app {

namespace {

constexpr int rest_milliseconds = 600;
const char* const tooltip_property = "quillmark_tooltip";

// Child of the control, so it goes when the control does; the destructor closes a window still
// open, which has no parent to do that.
class Tooltip : public QObject {
public:
    Tooltip(QWidget& control, std::function<std::unique_ptr<QWidget>()> content)
        : QObject(&control), control_(&control), content_(std::move(content)) {
        timer_.setSingleShot(true);
        timer_.setInterval(rest_milliseconds);
        connect(&timer_, &QTimer::timeout, this, &Tooltip::open);
        control.installEventFilter(this);
        control.setProperty(tooltip_property, QVariant::fromValue(static_cast<QObject*>(this)));
    }
    ~Tooltip() override { close(); }

    [[nodiscard]] QWidget* window() const { return window_.data(); }
    [[nodiscard]] std::unique_ptr<QWidget> build() const { return content_(); }

protected:
    // The time counts from Enter, and moves inside the control do not restart it. After a press
    // the tooltip stays away until the pointer enters again. Returning false lets the control
    // handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
                timer_.start();
                return false;
            case QEvent::Leave:
            case QEvent::MouseButtonPress:
            case QEvent::Hide:
            case QEvent::EnabledChange:
                timer_.stop();
                close();
                return false;
            case QEvent::ToolTip:
                return true;  // ours, not Qt's own timing
            default:
                return false;
        }
    }

private:
    void open() {
        close();
        if (!control_->isVisible()) return;
        auto* window = new QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        window->setFrameStyle(QFrame::Box | QFrame::Plain);
        window->setPalette(QToolTip::palette());
        window->setAutoFillBackground(true);
        window->setObjectName(QStringLiteral("tooltip_window"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(content_().release());
        window->adjustSize();
        // Set off from the pointer, so (300, 200) puts the corner at (302, 216); a window right
        // under the pointer could make the control get a Leave, which closes the tooltip.
        window->move(QCursor::pos() + QPoint(2, 16));
        window->show();
        window_ = window;
    }
    void close() {
        if (window_) window_->close();
        // Deletion on close is deferred, so the pointer is cleared here; otherwise shown_tooltip
        // could still return the closing window.
        window_.clear();
    }

    QWidget* control_;
    std::function<std::unique_ptr<QWidget>()> content_;
    QTimer timer_;
    QPointer<QWidget> window_;
};

// Null when the property is unset or holds another kind of object.
Tooltip* tooltip_of(const QWidget& control) {
    return dynamic_cast<Tooltip*>(control.property(tooltip_property).value<QObject*>());
}

}  // namespace

std::unique_ptr<PlainLabel> make_tooltip_text_view(const QString& text) {
    auto view = std::make_unique<PlainLabel>(text);
    view->setObjectName(QStringLiteral("tooltip_text"));
    // A styled label would add an indent of its own beside the padding.
    view->setIndent(0);
    apply_style(*view, style_tooltip_text());
    return view;
}

void attach_tooltip(QWidget& control, std::function<std::unique_ptr<QWidget>()> content) {
    // A control has one tooltip: a new content function replaces the one it had.
    delete tooltip_of(control);
    // Must directly follow the delete: the constructor overwrites the property, which until then
    // holds the deleted object's address.
    new Tooltip(control, std::move(content));
}

void set_tooltip_text(QWidget& control, const QString& text, TooltipLook look) {
    // Qt never shows this one (the tooltip below takes its event), so it holds the bare text.
    control.setToolTip(text);
    if (look == TooltipLook::styled) {
        attach_tooltip(control, [text] { return make_tooltip_text_view(text); });
    } else {
        attach_tooltip(control, [text] { return make_plain_label(text); });
    }
}

std::unique_ptr<QWidget> build_tooltip_view(const QWidget& control) {
    auto* tooltip = tooltip_of(control);
    return tooltip ? tooltip->build() : nullptr;
}

QWidget* shown_tooltip(const QWidget& control) {
    auto* tooltip = tooltip_of(control);
    return tooltip ? tooltip->window() : nullptr;
}

}  // namespace quillmark::app
