// Menu items as the window's menus write them: a toggle's mark ("● ", three spaces, or "✓ ")
// before the label and a chord four spaces after it, all in the item's text.
#pragma once

#include <QAction>
#include <QString>

namespace quillmark::app::testing {

// The item's label without a toggle's mark and without the chord after it; a label that itself
// holds four spaces ("Short    YYYY-MM-DD HH:MM") is cut there too.
inline QString menu_item_label(const QAction& action) {
    QString text = action.text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    for (const QString& mark : {QStringLiteral("\u25cf "), QStringLiteral("\u2713 "), QStringLiteral("   ")}) {
        if (text.startsWith(mark)) {
            text = text.mid(mark.size());
            break;
        }
    }
    const qsizetype chord = text.indexOf(QStringLiteral("    "));
    return chord < 0 ? text : text.left(chord);
}

// Whether the item is a toggle shown on ("● " or "✓ " before its label).
inline bool menu_item_marked(const QAction& action) {
    return action.text().startsWith(QStringLiteral("\u25cf ")) || action.text().startsWith(QStringLiteral("\u2713 "));
}

}  // namespace quillmark::app::testing
