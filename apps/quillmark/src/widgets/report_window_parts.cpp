/*
 * Builds the labels and accent button of the report windows and closes such a window on Escape.
 * The closing works through an event filter on the whole application that picks out the keys meant
 * for its own window. The filter is a child of that window and goes away with it.
 */
#include "widgets/report_window_parts.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include "quillmark/ui/style_fragments.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"

namespace quillmark::app {

namespace {

class EscapeCloses final : public QObject {
public:
    explicit EscapeCloses(QWidget& window) : QObject(&window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt asks with ShortcutOverride before it looks for shortcuts. Accepting it keeps Escape
        // from firing one and brings it back as a KeyPress, which alone closes the window.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad flag tells where a key sits, so it does not count as a modifier.
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
                auto* widget = qobject_cast<QWidget*>(watched);
                // Objects that are not widgets, such as the native window that gets the key first,
                // are passed over, and so are widgets in other windows.
                if (widget != nullptr && widget->window() == &window_) {
                    if (event->type() == QEvent::KeyPress) window_.close();
                    event->accept();
                    return true;
                }
            }
        }
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

PlainLabel* report_label(QWidget& parent, const QString& text, int pixel_size, Bold bold) {
    auto* label = new PlainLabel(text, &parent);
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    font.setBold(bold == Bold::yes);
    label->setFont(font);
    return label;
}

QPushButton* accent_button(AppState& state, QWidget& parent, const QString& text, int min_width) {
    auto* button = new QPushButton(text, &parent);
    // In a dialog, an auto-default button could be pressed by Enter from another field.
    button->setAutoDefault(false);
    // `state` is held by reference, so it must outlive the style binding.
    bind_style(*button, [&state, min_width] {
        (void)state.cells().settings_revision.get();
        const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
        Style outline = style_text_button();
        return style_accent_button(std::move(outline.set_min_width(static_cast<float>(min_width))), palette);
    });
    return button;
}

void close_on_escape(QWidget& window) {
    // Installed on the application: the key goes to whichever child of the window has the focus.
    qApp->installEventFilter(new EscapeCloses(window));
}

}  // namespace quillmark::app
