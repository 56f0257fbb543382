/*
 * Hides the main window behind a notification area icon and brings it back. install_tray creates
 * the state, the action channel with its stream, the menu and the minimise watch, and must run
 * before a TrayAccess is built from an AppState. Clicks and menu rows put a TrayAction code into
 * the channel, and apply_tray_menu_event carries it out. move_to_system_tray and restore_from_tray
 * share tray.icon: a set icon means the window is in the tray.
 */
#include "instance/tray.hpp"

#include <QApplication>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "files/file_commands.hpp"
#include "instance/program_exit.hpp"
#include "widgets/app_icon.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {

namespace {

class SystemTrayHost final : public TrayHost {
public:
    std::expected<std::unique_ptr<QObject>, std::string> show_icon(const QIcon& image, const QString& tooltip,
                                                                   QMenu& menu,
                                                                   std::function<void()> restore_click) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return std::unexpected(std::string("could not install the tray icon: no notification area"));
        }
        auto icon = std::make_unique<QSystemTrayIcon>(image);
        icon->setToolTip(tooltip);
        // The icon does not take ownership of the menu, so the menu has to live as long as the
        // icon uses it.
        icon->setContextMenu(&menu);
        QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                         [restore_click = std::move(restore_click)](QSystemTrayIcon::ActivationReason reason) {
                             // Trigger is a left click on release; the context menu has its own reason.
                             if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                                 // If one double click reports both reasons, restore runs twice;
                                 // the second run finds no icon and leaves the status text alone.
                                 restore_click();
                             }
                         });
        icon->show();
        return std::unique_ptr<QObject>(std::move(icon));
    }
};

void send(Sender<std::uint8_t>& actions, TrayAction action) {
    // A receiver that is gone only means the window is going too.
    (void)actions.try_send(static_cast<std::uint8_t>(action));
}

struct TrayRow {
    WindowCommand command;
    TrayAction action;
    const char* id;  // the menu item's id
};

// The menu's rows only send their code: the action stream applies it.
void install_tray_menu(MenuCommands table, TrayState& tray) {
    constexpr TrayRow rows[] = {
        {WindowCommand::tray_restore, TrayAction::restore, "quillmark.tray.restore"},
        {WindowCommand::tray_new_document, TrayAction::new_document, "quillmark.tray.new-document"},
        {WindowCommand::tray_open_file, TrayAction::open_file, "quillmark.tray.open-file"},
        {WindowCommand::tray_exit, TrayAction::exit, "quillmark.tray.exit"},
    };
    tray.menu = std::make_unique<QMenu>();
    for (const auto& [command, action, id] : rows) {
        // The handler refers to the tray state, which therefore has to outlive the command table's
        // entry; the action is captured by value.
        table.commands.set(command, [&tray, action] { send(tray.actions, action); });
        if (action == TrayAction::exit) tray.menu->addSeparator();
        add_command_item(*tray.menu, table, command)->setObjectName(QString::fromLatin1(id));
    }
}

// Minimising hides into the tray when `minimize_to_tray` is on.
class MinimiseWatch final : public QObject {
public:
    MinimiseWatch(TrayAccess access, const Settings& settings, QObject* parent)
        : QObject(parent), access_(access), settings_(settings) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QPointer<QWidget>& window = access_.window.main_window;
        if (event->type() == QEvent::WindowStateChange && watched == window.data() && window->isMinimized() &&
            settings_.misc.minimize_to_tray) {
            (void)move_to_system_tray(access_);
        }
        // The base filter answers false, so the window still handles the state change itself, even
        // after being hidden.
        return QObject::eventFilter(watched, event);
    }

private:
    TrayAccess access_;
    // Held by reference so that a changed preference counts at the next minimising.
    const Settings& settings_;
};

}  // namespace

std::unique_ptr<TrayHost> make_system_tray_host() { return std::make_unique<SystemTrayHost>(); }

TrayAccess::TrayAccess(AppState& state) : window(state), tray(*state.tray) {}

void install_tray(AppState& state, QWidget& window, std::unique_ptr<TrayHost> host, bool tray_at_start) {
    state.tray = std::make_unique<TrayState>();
    TrayState& tray = *state.tray;
    tray.host = std::move(host);
    // Unbounded, so a click is not refused because earlier actions are still waiting.
    auto [sender, receiver] = make_channel<std::uint8_t>(unbounded);
    tray.actions = std::move(sender);
    tray.action_results = std::make_unique<ResultStream<std::uint8_t>>(
        state.handles.threads, std::string(tray_results_thread_name), "tray action stream", std::move(receiver),
        [&state](std::uint8_t code) { apply_tray_menu_event(state, code); });
    install_tray_menu(state, tray);
    // The window is the watch's parent and deletes it.
    window.installEventFilter(new MinimiseWatch(state, state.handles.settings.settings, &window));
    if (tray_at_start) {
        state.deferred().schedule(DeferredKind::tray_at_start, [&state] { (void)move_to_system_tray(state); });
    }
}

TrayState& tray_state(AppState& state) { return *state.tray; }

// Calling it again while the icon exists skips the creation and only hides the window again, with
// the same status text.
bool move_to_system_tray(TrayAccess access) {
    TrayState& tray = access.tray;
    if (!tray.icon) {
        // Starts as an error rather than as a null success; each of the three branches below
        // replaces it.
        std::expected<std::unique_ptr<QObject>, std::string> icon = std::unexpected(std::string());
        if (auto image = app_icon_at(32); !image) {
            icon = std::unexpected("could not create the tray icon: " + image.error());
        } else if (!tray.host) {
            icon = std::unexpected(std::string("could not install the tray icon: no notification area"));
        } else {
            // The click handler owns a copy of the sender, so it does not refer back to the tray
            // state.
            icon = tray.host->show_icon(*image, QStringLiteral("Quillmark"), *tray.menu,
                                        [actions = tray.actions]() mutable { send(actions, TrayAction::restore); });
        }
        if (!icon) {
            set_status_text(access.window.cells, "System tray is unavailable: " + icon.error());
            refocus_active_editor(access.window.focus);
            return false;
        }
        tray.icon = std::move(*icon);
    }
    set_status_text(access.window.cells, "Quillmark is running in the system tray");
    if (QWidget* window = access.window.main_window.data()) {
        window->hide();
        // A window hidden while its close request or its minimising is handled shows again when
        // that handling ends; it hides for good right after.
        QTimer::singleShot(0, window, [&tray, window] {
            // A restore that ran in the meantime has removed the icon, and then the window must
            // stay visible.
            if (tray.icon) window->hide();
        });
    }
    return true;
}

void restore_from_tray(WindowAccess window_access, TrayState* tray) {
    if (QWidget* window = window_access.main_window.data()) {
        // Clearing just the minimised bit lets a maximised window come back maximised.
        if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
    // Dropping the icon also disarms a hide still queued by move_to_system_tray. Without an icon
    // the status text stays, so a second launch onto a visible window is not reported as a return
    // from the tray.
    if (tray != nullptr && tray->icon) {
        tray->icon.reset();
        set_status_text(window_access.cells, "Restored Quillmark from the system tray");
    }
    refocus_active_editor(window_access.focus);
}

void apply_tray_menu_event(AppState& state, std::uint8_t code) {
    // The codes 0 to 3 are the TrayAction values; another code matches no case and does nothing.
    // New document and open file restore first, so their result appears in a visible window.
    switch (static_cast<TrayAction>(code)) {
        case TrayAction::restore:
            restore_from_tray(state, state.tray.get());
            break;
        case TrayAction::new_document:
            restore_from_tray(state, state.tray.get());
            new_document_command(state);
            break;
        case TrayAction::open_file:
            restore_from_tray(state, state.tray.get());
            open_file_command(state);
            break;
        case TrayAction::exit:
            // Never hidden instead: a cancelled save prompt leaves the window where it was.
            exit_program(state);
            break;
    }
}

bool close_to_tray_or_exit(AppState& state) {
    // The close that follows an agreed exit: the program is ending, not hiding.
    if (exit_agreed(state.file_commands)) return false;
    // A tray that cannot be set up must not trap the window: move_to_system_tray then answers
    // false and the exit sequence runs, whose true means the exit was cancelled.
    if (state.handles.settings.settings.misc.close_to_tray && move_to_system_tray(state)) return true;
    return request_exit(state);
}

}  // namespace quillmark::app
