// The window's place in the notification area: Move to System Tray, the icon with its menu
// while the window hides, and the way back. The menu's rows run entries of the command table;
// they and the icon's clicks only send a code over `tray_actions`, whose result stream applies
// them on the window thread in arrival order.
// The close request and the minimise watch hide into the tray when the preferences ask for it.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "window_core/app_state.hpp"
#include "window_core/result_stream.hpp"

namespace quillmark::app {

inline constexpr std::string_view tray_results_thread_name = "quillmark-results-tray";

enum class TrayAction : std::uint8_t { restore = 0, new_document = 1, open_file = 2, exit = 3 };

// The notification area: shows an icon with its image, tooltip and menu, and reports clicks that
// restore (a left click on release or a left double click). The icon leaves the area when the
// returned object goes. Tests give a fake.
class TrayHost {
public:
    virtual ~TrayHost() = default;
    [[nodiscard]] virtual std::expected<std::unique_ptr<QObject>, std::string> show_icon(
        const QIcon& image, const QString& tooltip, QMenu& menu, std::function<void()> restore_click) = 0;
};

// The system's notification area through QSystemTrayIcon; an error when there is none.
[[nodiscard]] std::unique_ptr<TrayHost> make_system_tray_host();

struct TrayState {
    std::unique_ptr<TrayHost> host;
    // Present exactly while the window is in the tray.
    std::unique_ptr<QObject> icon;
    // Built with the tray state.
    std::unique_ptr<QMenu> menu;
    Sender<std::uint8_t> actions;
    std::unique_ptr<ResultStream<std::uint8_t>> action_results;
};

// The tray state, the action stream and the minimise watch; once, at start. A launch with
// -systemtray moves into the tray shortly after the window is built.
void install_tray(AppState& state, QWidget& window, std::unique_ptr<TrayHost> host, bool tray_at_start);
[[nodiscard]] TrayState& tray_state(AppState& state);

// What going into the tray and back reaches: the main window and its focus, and the tray state.
// An `AppState&` converts to it.
struct TrayAccess {
    TrayAccess(WindowAccess window_in, TrayState& tray_in) : window(window_in), tray(tray_in) {}
    TrayAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    WindowAccess window;
    TrayState& tray;
};

// True when the window now hides in the tray; false (the window stays, the status names the
// failing step) when the tray cannot be built.
bool move_to_system_tray(TrayAccess access);
// Shows the window again; the tray icon, when there is one, goes.
void restore_from_tray(WindowAccess window_access, TrayState* tray);
void apply_tray_menu_event(AppState& state, std::uint8_t code);
// The main window's close request: hides into the tray when `close_to_tray` is on and the tray
// works, else the Exit sequence. True keeps the window open.
[[nodiscard]] bool close_to_tray_or_exit(AppState& state);

}  // namespace quillmark::app
