#include "ui/window_theme.hpp"

#include <QApplication>

#include "quillmark/ui/ui_palette.hpp"
#include "ui/style_adapter.hpp"

namespace quillmark::app {

void apply_theme_to_window(QWidget& window, Theme theme) {
    window.setProperty(theme_property, theme == Theme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QPalette palette = make_qt_palette(make_ui_palette(theme));
    // A widget with a style sheet, and a window of its own, starts from the application's palette
    // rather than its parent's: without this, every styled button and every dialog that no style
    // colours would keep the platform's light colours in the dark theme.
    if (QApplication::palette() != palette) QApplication::setPalette(palette);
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
