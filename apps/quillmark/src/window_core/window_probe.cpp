#include "window_core/window_probe.hpp"

#include <Qsci/qsciscintillabase.h>
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace quillmark::app {
namespace {

// A menu row as it reads: without the mnemonic's marker.
QString row_text(const QAction& action) { return QString(action.text()).remove(QLatin1Char('&')); }

QString widget_text(const QWidget& widget) {
    if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        QStringList rows;
        for (const QAction* action : menu->actions()) {
            if (action->isVisible() && !action->isSeparator()) rows << row_text(*action);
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
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model() != nullptr) {
        // The top rows as the model words them; enough of them for a panel a test fills.
        const QAbstractItemModel& model = *view->model();
        QStringList rows;
        for (int row = 0; row < std::min(model.rowCount(), 200); ++row) {
            rows << model.index(row, 0).data(Qt::DisplayRole).toString();
        }
        return rows.join(QStringLiteral(" | "));
    }
    return {};
}

// The probe keeps a bounded start of a document view's text and counts the caret's column over a
// bounded stretch, so a large file or a long line costs the window little at each reading.
constexpr long shown_text_limit = 16384;

struct DocumentReading {
    QString text;  // line ends written as \n (and a backslash as \\), so the probe's line stays one line
    long caret_line = 1;
    long caret_column = 1;  // in characters; in bytes past the bounded stretch of a long line
};

// An editing component's text and caret, read from the component itself: the views keep their
// accessible text interface off while no assistive tool listens.
std::optional<DocumentReading> document_reading(QWidget& widget) {
    auto* view = qobject_cast<QsciScintillaBase*>(&widget);
    if (view == nullptr) return std::nullopt;
    using Sci = QsciScintillaBase;
    const long shown = std::min(view->SendScintilla(Sci::SCI_GETLENGTH), shown_text_limit);
    QByteArray bytes(shown + 1, '\0');
    view->SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(shown + 1), bytes.data());
    bytes.resize(shown);
    const long caret = view->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const long line = view->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long line_start = view->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    DocumentReading reading;
    reading.caret_line = line + 1;
    reading.caret_column =
        (caret - line_start <= shown_text_limit
             ? view->SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(line_start), caret)
             : caret - line_start) +
        1;
    const QString start = QString::fromUtf8(bytes);
    reading.text.reserve(start.size());
    for (const QChar c : start) {
        if (c == QLatin1Char('\\')) {
            reading.text += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            reading.text += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\r')) {
            reading.text += QStringLiteral("\\r");
        } else {
            reading.text += c;
        }
    }
    return reading;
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

void add_line(QString& text, QWidget& widget) {
    const std::optional<DocumentReading> document = document_reading(widget);
    QString shown = document ? document->text : widget_text(widget);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text += widget.objectName() + QLatin1Char('\t') + shown + QLatin1Char('\n');
    if (widget.isWindow()) return;
    // Where it lies: its rectangle and the part of it left uncut, both in window coordinates.
    const QRect whole(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
    text += QLatin1Char('@') + widget.objectName() + QLatin1Char('\t') + rect_text(whole) + QLatin1Char(' ') +
            rect_text(unclipped_part(widget)) + QLatin1Char('\t') + shown + QLatin1Char('\n');
    if (document) {
        text += QLatin1Char('^') + widget.objectName() +
                QStringLiteral("\t%1 %2\n").arg(document->caret_line).arg(document->caret_column);
    }
}

// Where each row of an open menu lies on the screen: a menu is a window of its own, placed by the
// program, so its rows are given in screen coordinates.
void add_menu_rows(QString& text, const QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QRect row = menu.actionGeometry(action);
        const QString place = rect_text(QRect(menu.mapToGlobal(row.topLeft()), row.size()));
        text += QStringLiteral("@menu_row\t") + place + QLatin1Char(' ') + place + QLatin1Char('\t') +
                row_text(*action) + QLatin1Char('\n');
    }
}

QByteArray probe_text() {
    QString text;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        // Open menus are windows of their own, mostly without a name.
        const auto* menu = qobject_cast<const QMenu*>(top);
        if (menu && menu->objectName().isEmpty()) {
            text += QStringLiteral("menu\t") + widget_text(*menu) + QLatin1Char('\n');
        } else if (!top->objectName().isEmpty()) {
            add_line(text, *top);
        }
        if (menu) add_menu_rows(text, *menu);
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
