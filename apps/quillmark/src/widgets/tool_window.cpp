/*
 * Opens, themes and closes tool windows, with a signal cell holding a pointer to the open one.
 * Opening first looks in the cell and brings an existing window forward; otherwise it creates a
 * frame, records it, lets the caller build the contents and then styles the body. Closing runs the
 * other way: the cell is emptied, the caller's callback runs, and focus returns to the main
 * window's editor. Theme and body looks are effects owned by the window, so they follow settings
 * changes until it is deleted.
 */
#include "widgets/tool_window.hpp"

#include <QCloseEvent>
#include <QLayout>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "quillmark/ui/main_window_styles.hpp"
#include "quillmark/ui/style_fragments.hpp"
#include "widgets/style_adapter.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/window_theme.hpp"

namespace quillmark::app {

namespace {

class ToolWindowFrame final : public QWidget {
public:
    ToolWindowFrame(WindowAccess owner, WindowSignal* cell, std::function<void()> on_close)
        : QWidget(owner.main_window, Qt::Window), owner_(owner), cell_(cell), on_close_(std::move(on_close)) {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (!event->isAccepted()) return;
        // The frame still exists here, since Qt defers the deletion on close, so its address can
        // be compared with the one in the cell.
        on_tool_window_closed(owner_, cell_, this, on_close_);
    }

private:
    WindowAccess owner_;
    WindowSignal* cell_;
    std::function<void()> on_close_;
};

// The body's buttons: entry reaches the window's plain push buttons too, in the text-button
// outline; buttons with a look of their own keep it.
void mark_plain_buttons(QWidget& window) {
    // Searches all descendants that exist at this moment; a button added later is not reached.
    // Marked buttons and those with a style sheet are passed over, so a second call changes
    // nothing on them.
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->property(button_marker_property).toBool() || !button->styleSheet().isEmpty()) continue;
        button->setProperty(button_marker_property, true);
        // Makes Qt repaint the button when the pointer enters or leaves, which a hover look
        // depends on.
        button->setAttribute(Qt::WA_Hover, true);
        apply_style(*button, style_text_button());
    }
}

}  // namespace

ToolWindowAccess::ToolWindowAccess(AppState& state) : owner(state), settings(state) {}

void follow_interface_theme(SettingsAccess settings, QWidget& window) {
    bind_effect(window, [settings, &window] {
        (void)settings.cells.settings_revision.get();
        apply_theme_to_window(window, settings.cell.settings.editor.theme);
    });
}

void apply_window_body(SettingsAccess settings, QWidget& window, WindowBody body) {
    // A window with its own body gets neither the button outline nor the body style.
    if (body == WindowBody::own) return;
    // The marker property is set before the effect's first run, so the body's style sheet already
    // finds it on the buttons.
    mark_plain_buttons(window);
    bind_effect(window, [settings, &window, body] {
        (void)settings.cells.settings_revision.get();
        const UiPalette palette = make_ui_palette(settings.cell.settings.editor.theme);
        apply_window_style(
            window, body == WindowBody::dialog ? style_dialog_body(Style{}, palette) : style_panel_body(palette));
    });
}

void on_tool_window_closed(WindowAccess owner, WindowSignal* cell, const QWidget* window,
                           const std::function<void()>& reset) {
    // The cell is emptied only if it still points to this window, so one that has moved on to
    // another window keeps it. This comes before the callback, which therefore no longer finds the
    // closing window there.
    if (cell != nullptr && cell->peek().data() == window) cell->set(QPointer<QWidget>());
    if (reset) reset();
    if (owner.main_window) owner.main_window->activateWindow();
    refocus_active_editor(owner.focus);
}

QWidget* open_tool_window(ToolWindowAccess access, WindowSignal* cell, ToolWindow kind,
                          const std::function<void(QWidget& window)>& build, ToolWindowOptions options) {
    const ToolWindowShape& shape = tool_window_shape(kind);
    if (cell != nullptr) {
        // For a window already open, this call's build function, title and close callback are not
        // used.
        if (QWidget* open = cell->peek().data()) {
            if (shape.restore == Restore::yes && open->isMinimized()) {
                // Clears only the minimized bit, so a window that was also maximized comes back
                // maximized.
                open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
            }
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto* window = new ToolWindowFrame(access.owner, cell, std::move(options.on_close));
    follow_interface_theme(access.settings, *window);
    const std::string title = options.title.value_or(std::string(shape.title));
    window->setWindowTitle(QString::fromStdString(title));
    if (shape.resizable == Resizable::yes) {
        window->resize(shape.width, shape.height);
    } else {
        window->setFixedSize(shape.width, shape.height);
    }
    // Recorded first: a command run while the view is built only brings the window forward.
    if (cell != nullptr) cell->set(QPointer<QWidget>(window));
    build(*window);
    // Must follow the build, because the plain buttons are looked up among the children it
    // created.
    apply_window_body(access.settings, *window, shape.body);
    window->show();
    window->activateWindow();
    return window;
}

void grow_to_fit_contents(QWidget& window) {
    QLayout* layout = window.layout();
    if (layout == nullptr) return;
    // Brings the layout up to date first, so the sizes read below include contents that were just
    // added or changed.
    layout->activate();
    int needed = layout->totalMinimumSize().height();
    // Wrapped text can need more height at the current width than the plain minimum says. With a
    // minimum of 300 and 340 for the width, a window 320 high grows to 340; one already 360 high
    // stays, as nothing is shrunk.
    if (layout->hasHeightForWidth()) needed = std::max(needed, layout->totalHeightForWidth(window.width()));
    if (needed <= window.height()) return;
    // Equal limits mean a fixed height, which a plain resize could not exceed, so both limits are
    // moved together.
    const bool fixed = window.minimumHeight() == window.maximumHeight();
    if (fixed) {
        window.setFixedHeight(needed);
    } else {
        window.resize(window.width(), needed);
    }
}

void apply_accent_look(SettingsAccess settings, QPushButton& button) {
    // The style is rebuilt from an empty one on each run, so nothing of the former theme's colours
    // carries over.
    bind_style(button, [settings] {
        (void)settings.cells.settings_revision.get();
        return style_accent_button(std::move(Style{}.set_border(1).set_radius(4)),
                                   make_ui_palette(settings.cell.settings.editor.theme));
    });
}

}  // namespace quillmark::app
