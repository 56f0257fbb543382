/*
 * Turns a mouse drag on a thin bar into a stored dock size. install_dock_handles places each
 * handle beside its dock; a press arms it, and the release maps the pointer into the container,
 * bounds the size, sets the dock's signal and then saves all three sizes. Nothing is resized while
 * the pointer moves. The handles and the restore button colour, show and hide themselves in
 * effects that follow the window mode and the settings revision.
 */
#include "shell/dock_handles.hpp"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <string>

#include "panels/side_panel.hpp"
#include "quillmark/ui/pane_arrangement.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "widgets/style_binding.hpp"
#include "widgets/tooltip_view.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {

namespace {

// Room kept for the centre column and the two side handles, and for the editor area and the
// bottom handle.
constexpr double centre_minimum = 320 + 2 * dock_handle_thickness;
constexpr double editor_minimum = 220 + dock_handle_thickness;

// Alpha goes from a byte to a fraction: 255 becomes 1 and 51 becomes 0.2.
QString css(Rgba colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.r).arg(colour.g).arg(colour.b).arg(colour.a / 255.0);
}

std::string_view status_label(DockHandleSide side) {
    switch (side) {
        case DockHandleSide::left:
            return "Left dock";
        case DockHandleSide::right:
            return "Right dock";
        case DockHandleSide::bottom:
            return "Bottom dock";
    }
    return {};
}

// The bottom dock counts as filled when either the search results or the command output is shown.
// Both are read with get(), so an effect that calls this runs again when they change.
bool side_has_panel(AppSignals& cells, DockHandleSide side) {
    switch (side) {
        case DockHandleSide::left:
            return dock_has_visible_panel(cells, DockSide::left);
        case DockHandleSide::right:
            return dock_has_visible_panel(cells, DockSide::right);
        case DockHandleSide::bottom:
            return cells.search_results_shown.get() || cells.command_output_shown.get();
    }
    return false;
}

// A press with the primary button while the dock shows a panel starts a drag; the release sets
// the size once.
class DockHandle final : public QWidget {
public:
    // `container` is the widget whose coordinates and size a release is measured in.
    DockHandle(AppState& state, DockHandleSide side, QWidget* container, QWidget* parent)
        : QWidget(parent), state_(state), side_(side), container_(container) {
        setObjectName(QString::fromLatin1(side == DockHandleSide::left    ? "left_dock_handle"
                                          : side == DockHandleSide::right ? "right_dock_handle"
                                                                          : "bottom_dock_handle"));
        // A plain QWidget subclass paints a style sheet background only with this attribute;
        // WA_Hover repaints it when the pointer enters or leaves, for the :hover colour.
        setAttribute(Qt::WA_StyledBackground, true);
        setAttribute(Qt::WA_Hover, true);
        if (side == DockHandleSide::bottom) {
            setFixedHeight(dock_handle_thickness);
            setCursor(Qt::SizeVerCursor);
        } else {
            setFixedWidth(dock_handle_thickness);
            setCursor(Qt::SizeHorCursor);
        }
        bind_effect(*this, [this] {
            AppSignals& cells = state_.cells();
            (void)cells.settings_revision.get();
            // The theme is read from plain settings data; the revision read above is what runs
            // this effect again after a theme change.
            const UiPalette palette = make_ui_palette(state_.handles.settings.settings.editor.theme);
            setStyleSheet(QStringLiteral("QWidget{background:%1;} QWidget:hover{background:%2;}")
                              .arg(css(palette.sunken), css(at_percent(palette.accent, 55))));
            setVisible(dock_shown(side_has_panel(cells, side_), cells.window_mode.get()));
        });
    }

    [[nodiscard]] bool dragging() const { return dragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Without a shown panel the press arms nothing, so its release neither changes a size nor
        // writes the settings.
        if (event->button() == Qt::LeftButton && side_has_panel(state_.cells(), side_)) dragging_ = true;
        QWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Cleared ahead of the early return, so a later release is not taken for the end of this
        // drag.
        const bool was_dragging = std::exchange(dragging_, false);
        QWidget::mouseReleaseEvent(event);
        if (!was_dragging || container_->width() <= 0 || container_->height() <= 0) return;
        // The event's own position is relative to the narrow handle; the size needs the distance
        // from the container's edge.
        const QPointF at = container_->mapFromGlobal(event->globalPosition());
        AppSignals& cells = state_.cells();
        std::uint16_t size = 0;
        switch (side_) {
            case DockHandleSide::left:
                // The opposite dock keeps its width while it shows no panel but takes no room
                // then, so it counts as 0.
                size = dock_size_after_release(
                    side_, at.x(), container_->width(),
                    dock_has_visible_panel(cells, DockSide::right) ? cells.right_dock_width.peek() : 0);
                cells.left_dock_width.set(size);
                break;
            case DockHandleSide::right:
                size = dock_size_after_release(
                    side_, at.x(), container_->width(),
                    dock_has_visible_panel(cells, DockSide::left) ? cells.left_dock_width.peek() : 0);
                cells.right_dock_width.set(size);
                break;
            case DockHandleSide::bottom:
                size = dock_size_after_release(side_, at.y(), container_->height(), 0);
                cells.bottom_dock_height.set(size);
                break;
        }
        set_status_text(state_, std::string(status_label(side_)) + " — " + std::to_string(size) + " px");
        // Reads the sizes back from the signals, so it must follow the set() calls above.
        store_dock_sizes(state_);
    }

private:
    AppState& state_;
    DockHandleSide side_;
    QWidget* container_;
    bool dragging_ = false;
};

// Inserts on either side of the neighbour, as `before` says. The neighbour must already be in a
// box layout of its parent, or in one nested directly inside it; otherwise the handle is left out
// of the layout.
void insert_after(QWidget* neighbour, QWidget* handle, bool before) {
    QWidget* parent = neighbour->parentWidget();
    auto* layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr;
    // The side docks sit in the main row, a layout nested in the central widget's column.
    if (layout != nullptr && layout->indexOf(neighbour) < 0) {
        // indexOf sees only a layout's direct items, hence the search one level down.
        for (int i = 0; i < layout->count(); ++i) {
            auto* nested = qobject_cast<QBoxLayout*>(layout->itemAt(i)->layout());
            if (nested != nullptr && nested->indexOf(neighbour) >= 0) {
                layout = nested;
                break;
            }
        }
    }
    if (layout == nullptr || layout->indexOf(neighbour) < 0) return;
    // With the neighbour at index 2, `before` inserts at 2 and moves it to 3; otherwise the handle
    // goes in at 3.
    const int index = layout->indexOf(neighbour);
    layout->insertWidget(before ? index : index + 1, handle);
}

// Shown in every window mode but the normal one; a click returns to the normal mode.
QPushButton* build_restore_chrome_button(WindowAccess window, SettingsAccess settings, QWidget& root) {
    auto* button = new QPushButton(QStringLiteral("+"), &root);
    button->setObjectName(QStringLiteral("restore_chrome_button"));
    set_tooltip_text(*button, QStringLiteral("Restore window chrome"), TooltipLook::plain);
    button->setFixedSize(24, 24);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // Top right corner: in a root 800 wide the button's x is 800 - 6 - 24 = 770.
    const auto place = [button, &root] { button->move(root.width() - 6 - button->width(), 5); };
    QObject::connect(button, &QPushButton::clicked, button,
                     [window] { apply_window_mode(window, WindowMode::normal); });
    bind_effect(*button, [button, settings, place] {
        AppSignals& cells = settings.cells;
        (void)cells.settings_revision.get();
        const UiPalette palette = make_ui_palette(settings.cell.settings.editor.theme);
        button->setStyleSheet(
            QStringLiteral("QPushButton{padding:0;font-size:16px;border-radius:4px;color:%1;"
                           "border:1px solid %2;background:%3;}")
                .arg(css(palette.text), css(at_percent(palette.text, 35)), css(at_percent(palette.surface, 92))));
        const bool shown = cells.window_mode.get() != WindowMode::normal;
        button->setVisible(shown);
        if (shown) {
            place();
            // Widgets added to the root later would otherwise be stacked above it.
            button->raise();
        }
    });
    // Keeps its corner when the window is resized.
    class Follow final : public QObject {
    public:
        Follow(std::function<void()> place, QObject* parent) : QObject(parent), place_(std::move(place)) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Qt sends the resize event after the new geometry is set, so place_ already reads the
            // new width.
            if (event->type() == QEvent::Resize) place_();
            return QObject::eventFilter(watched, event);
        }

    private:
        std::function<void()> place_;
    };
    // Owned by the button, so the filter goes away with the button it moves.
    root.installEventFilter(new Follow(place, button));
    return button;
}

}  // namespace

// Example with limits 240 and 520: in a window 1000 wide with the other dock at 300, the room is
// 1000 - 300 - 332 = 368, so a request for 450 gives 368.
std::uint16_t dock_width_from_drag(double requested, double other, double window_width, double minimum,
                                   double maximum) {
    const double room = window_width - other - centre_minimum;
    // The minimum wins over missing room, which also keeps the bounds in order for std::clamp. At
    // a window width of 800 the room is 168, yet the upper bound stays 240.
    const double upper = std::min(maximum, std::max(minimum, room));
    return static_cast<std::uint16_t>(std::clamp(std::round(std::clamp(requested, minimum, upper)), 0.0, 65535.0));
}

std::uint16_t dock_size_after_release(DockHandleSide side, double pointer, double extent, double other) {
    switch (side) {
        case DockHandleSide::left:
            return dock_width_from_drag(pointer, other, extent, 240.0, 520.0);
        case DockHandleSide::right:
            // The right dock grows leftwards, so its width is the distance from the pointer to the
            // right edge.
            return dock_width_from_drag(extent - pointer, other, extent, 260.0, 600.0);
        case DockHandleSide::bottom:
            break;
    }
    // In a container 700 high, a release at y = 100 asks for 600 and gets 700 - 226 = 474; in one
    // 300 high the result is 150 wherever the release falls.
    const double size = std::clamp(extent - pointer, 150.0, std::min(520.0, std::max(150.0, extent - editor_minimum)));
    return static_cast<std::uint16_t>(std::clamp(std::round(size), 0.0, 65535.0));
}

void store_dock_sizes(SettingsAccess settings) {
    AppSignals& cells = settings.cells;
    InterfacePreferences& interface = settings.cell.settings.interface;
    interface.left_dock_width = cells.left_dock_width.peek();
    interface.right_dock_width = cells.right_dock_width.peek();
    interface.bottom_dock_height = cells.bottom_dock_height.peek();
    persist_settings_and_report(settings);
}

// The docks must already sit in their layouts, since the containers are found through their
// parents. Qt parents own the handles; the returned pointers only refer to them.
DockHandles install_dock_handles(AppState& state, const RootView& view) {
    DockHandles handles;
    QWidget* row_container = view.left_dock->parentWidget();
    QWidget* centre = view.bottom_dock->parentWidget();
    handles.left = new DockHandle(state, DockHandleSide::left, row_container, row_container);
    handles.right = new DockHandle(state, DockHandleSide::right, row_container, row_container);
    handles.bottom = new DockHandle(state, DockHandleSide::bottom, centre, centre);
    insert_after(view.left_dock, handles.left, false);
    insert_after(view.right_dock, handles.right, true);
    insert_after(view.bottom_dock, handles.bottom, true);
    // Without a main window, restore_chrome stays null.
    if (QWidget* window = state.main_window.data()) {
        handles.restore_chrome = build_restore_chrome_button(state, state, *window);
    }
    return handles;
}

}  // namespace quillmark::app
