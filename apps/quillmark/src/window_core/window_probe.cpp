#include "window_core/window_probe.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace quillmark::app {
namespace {

QString widget_text(const QWidget& widget) {
    if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        QStringList rows;
        for (const QAction* action : menu->actions()) {
            // As the row reads: without the mnemonic's marker.
            if (action->isVisible() && !action->isSeparator()) rows << QString(action->text()).remove(QLatin1Char('&'));
        }
        return rows.join(QStringLiteral(" | "));
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) return field->text();
    if (const auto* list = qobject_cast<const QListWidget*>(&widget)) {
        QStringList rows;
        for (int row = 0; row < list->count(); ++row) {
            if (!list->item(row)->isHidden()) rows << list->item(row)->text();
        }
        return rows.join(QStringLiteral(" | "));
    }
    return {};
}

// A widget is on screen when it is shown and some of it is not scrolled away or covered by its parents.
bool on_screen(const QWidget& widget) { return widget.isVisible() && !widget.visibleRegion().isEmpty(); }

// The part of the widget that its ancestors leave uncut, in its window's coordinates.
QRect unclipped_part(const QWidget& widget) {
    const QWidget& window = *widget.window();
    QRect part(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget()) {
        part &= QRect(parent->mapTo(&window, QPoint(0, 0)), parent->size());
    }
    return part;
}

QString rect_text(const QRect& rect) {
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void add_line(QString& text, const QWidget& widget) {
    QString shown = widget_text(widget);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text += widget.objectName() + QLatin1Char('\t') + shown + QLatin1Char('\n');
    if (widget.isWindow()) return;
    // Where it lies: its rectangle and the part of it left uncut, both in window coordinates.
    const QRect whole(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    text += QLatin1Char('@') + widget.objectName() + QLatin1Char('\t') + rect_text(whole) + QLatin1Char(' ') +
            rect_text(unclipped_part(widget)) + QLatin1Char('\t') + shown + QLatin1Char('\n');
}

QByteArray probe_text() {
    QString text;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        // Open menus are windows of their own, mostly without a name.
        if (const auto* menu = qobject_cast<const QMenu*>(top); menu && menu->objectName().isEmpty()) {
            text += QStringLiteral("menu\t") + widget_text(*menu) + QLatin1Char('\n');
        } else if (!top->objectName().isEmpty()) {
            add_line(text, *top);
        }
        const QList<QWidget*> widgets = top->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (!widget->objectName().isEmpty() && on_screen(*widget)) add_line(text, *widget);
        }
    }
    return text.toUtf8();
}

}  // namespace

void start_window_probe(QObject& owner) {
    const char* path = std::getenv("QUILLMARK_WINDOW_PROBE");
    if (path == nullptr || *path == '\0') return;
    auto* timer = new QTimer(&owner);
    const QString file = QString::fromLocal8Bit(path);
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, &owner, [file, last] {
        QByteArray text = probe_text();
        if (text == *last) return;
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) return;
        *last = std::move(text);
    });
    timer->start(100);
}

}  // namespace quillmark::app
