/*
 * Chooses an installed fixed-pitch family and builds fonts from it, for the editor and for widgets
 * that keep their own size.
 */
#include "widgets/code_font.hpp"

#include <QFontDatabase>
#include <QWidget>

#include "quillmark/styles/style_editor.hpp"

namespace quillmark::app {

QString resolved_code_family(std::string_view configured) {
    const QString family = QString::fromUtf8(configured.data(), static_cast<qsizetype>(configured.size())).trimmed();
    // Asked of the installed families, not of the matcher: the matcher answers every unknown name
    // with some font, often a proportional one.
    if (!family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return family;
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString editor_code_family() { return resolved_code_family(style_editor_default_font_family); }

QFont code_font(double point_size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFamily(editor_code_family());
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    font.setFixedPitch(true);
    if (point_size > 0) font.setPointSizeF(point_size);
    return font;
}

void use_code_font(QWidget& widget) {
    const QFont current = widget.font();
    QFont font = code_font();
    // A font is sized in pixels or in points, and the unit not in use reads as -1, so this test
    // keeps the widget's unit. Apart from the size, only boldness is carried over.
    if (current.pixelSize() > 0) {
        font.setPixelSize(current.pixelSize());
    } else {
        font.setPointSizeF(current.pointSizeF());
    }
    font.setBold(current.bold());
    widget.setFont(font);
}

}  // namespace quillmark::app
