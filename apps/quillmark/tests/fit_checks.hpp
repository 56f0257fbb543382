// Whether a window's contents fit it: every shown label, button and field lies inside the window
// (or inside the content of a scroll area, which must not scroll sideways), a label is at least
// as large as its size hint asks and a button as its text, so no text is cut, and none overlaps
// its siblings. A field's own hint is a default width, not its text, and is not compared.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <string>
#include <vector>

#include "widgets/plain_label.hpp"

namespace quillmark::app::testing {

inline std::string widget_name(const QWidget& widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) text = button->text();
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) text = field->placeholderText();
    return (widget.objectName() + QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"")).toStdString();
}

// The scroll area whose content holds the widget, if any.
inline const QScrollArea* scrolled_in(const QWidget& widget, const QWidget& window) {
    for (const QWidget* up = widget.parentWidget(); up != nullptr && up != &window; up = up->parentWidget()) {
        if (const auto* area = qobject_cast<const QScrollArea*>(up)) return area;
    }
    return nullptr;
}

inline void expect_contents_fit(QWidget& window) {
    std::vector<QWidget*> leaves;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window)) continue;
        const bool leaf = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                          qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget);
        if (!leaf || qobject_cast<QScrollBar*>(widget->parentWidget())) continue;
        if (widget->parentWidget() != nullptr && qobject_cast<QComboBox*>(widget->parentWidget())) continue;
        leaves.push_back(widget);
        const QScrollArea* area = scrolled_in(*widget, window);
        const QWidget& frame = area != nullptr ? *area->widget() : window;
        const QRect at(widget->mapTo(&frame, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(frame.rect().contains(at)) << widget_name(*widget) << " lies outside its window";
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* plain = qobject_cast<PlainLabel*>(widget);
        if (plain != nullptr && plain->elides()) continue;
        if (label != nullptr && label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << widget_name(*widget) << " is cut";
            continue;
        }
        if (label != nullptr) {
            const QSize hint = label->sizeHint();
            EXPECT_LE(hint.width(), label->width()) << widget_name(*widget) << " is cut";
            EXPECT_LE(hint.height(), label->height()) << widget_name(*widget) << " is cut";
        } else if (const auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A button's own size hint has the style's minimum width; its text is what must fit.
            const QRect text = button->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, button->text());
            EXPECT_LE(text.width(), button->width()) << widget_name(*widget) << " is cut";
            EXPECT_LE(text.height(), button->height()) << widget_name(*widget) << " is cut";
        }
    }
    for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(&window)) continue;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "a scroll area scrolls sideways";
        // Without a sideways scroll bar, content wider than the viewport is cut at its right.
        if (area->widget() != nullptr) {
            EXPECT_LE(area->widget()->width(), area->viewport()->width())
                << widget_name(*area) << " cuts its content at the right";
        }
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        for (std::size_t k = i + 1; k < leaves.size(); ++k) {
            if (leaves[i]->parentWidget() != leaves[k]->parentWidget()) continue;
            EXPECT_FALSE(leaves[i]->geometry().intersects(leaves[k]->geometry()))
                << widget_name(*leaves[i]) << " overlaps " << widget_name(*leaves[k]);
        }
    }
}

}  // namespace quillmark::app::testing
