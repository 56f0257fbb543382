#include "widgets/window_theme.hpp"

#include <QApplication>

#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {

namespace {

// The application's palette as the platform gave it, kept for the light theme.
constexpr const char* platform_palette_property = "qmPlatformPalette";

}  // namespace

void apply_theme_to_window(QWidget& window, Theme theme) {
    const QString name = theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    window.setProperty(theme_property, name);
    const QPalette palette = make_qt_palette(make_ui_palette(theme));
    // A widget with a style sheet, and a window of its own, starts from the application's palette
    // rather than its parent's: without the dark palette there, every styled button and every
    // dialog that no style colours would keep the platform's light colours in the dark theme. The
    // light theme keeps the platform's own palette, which is light already. Only a change of theme
    // sets it: setting it repolishes every widget, which would cost each settings change a moment
    // in which menus, focus and typing are disturbed.
    const QString applied = qApp->property(theme_property).toString();
    if (applied != name) {
        if (!qApp->property(platform_palette_property).isValid()) {
            qApp->setProperty(platform_palette_property, QVariant::fromValue(QApplication::palette()));
        }
        qApp->setProperty(theme_property, name);
        if (theme == Theme::dark) {
            QApplication::setPalette(palette);
        } else if (applied == QStringLiteral("dark")) {
            QApplication::setPalette(qApp->property(platform_palette_property).value<QPalette>());
        }
    }
    window.setPalette(palette);
}

int apply_window_theme(QWidget& main_window, Theme theme, const OpenWindowLookup& open_window) {
    int requests = 1;
    apply_theme_to_window(main_window, theme);
    if (!open_window) return requests;
    for (BroadcastWindow kind : window_theme_pass()) {
        if (QWidget* window = open_window(kind)) {
            apply_theme_to_window(*window, theme);
            ++requests;
        }
    }
    for (const auto& [kind, title] : window_title_pass()) {
        if (QWidget* window = open_window(kind)) {
            apply_theme_to_window(*window, theme);
            window->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
            requests += 2;
        }
    }
    return requests;
}

}  // namespace quillmark::app
