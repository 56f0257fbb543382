// The one way tool windows open: a window already open (its cell holds it) is restored, shown
// and focused; otherwise a new top-level window owned by the main window is made from its row of
// the tool-window table, in the interface theme, recorded in its cell before its view is built,
// and shown. Closing it clears the cell only while the cell still names it, then gives the focus
// back to the main window and the active editor. Window thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quillmark/panels/tool_windows.hpp"
#include "window_core/app_state.hpp"

class QPushButton;
class QWidget;

namespace quillmark::app {

struct ToolWindowOptions {
    // Replaces the table's title (the Find dialog names its window after its tab).
    std::optional<std::string> title;
    // The window's own clean-up when it closes, before the focus goes back.
    std::function<void()> on_close;
};

// What a tool window reaches of the main window: the window that owns it and gets the focus back
// when it closes, and the settings whose interface theme it takes. An `AppState&` converts to it.
struct ToolWindowAccess {
    ToolWindowAccess(WindowAccess owner_in, SettingsAccess settings_in) : owner(owner_in), settings(settings_in) {}
    ToolWindowAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    WindowAccess owner;
    SettingsAccess settings;
};

// `cell` is null for windows that may be open several times (Compare and Diff). `build` fills the
// new window; it may keep the window to close it from its own buttons. Returns the window.
QWidget* open_tool_window(ToolWindowAccess access, WindowSignal* cell, ToolWindow kind,
                          const std::function<void(QWidget& window)>& build, ToolWindowOptions options = {});

// Keeps the window's width and makes it as tall as its contents need where its own height is too
// small for them (wrapped texts counted at that width); a window that fits keeps its size.
void grow_to_fit_contents(QWidget& window);

// A dialog's main button in the accent look of the current theme, following theme changes.
void apply_accent_look(SettingsAccess settings, QPushButton& button);

// What every tool window does as it closes: its cell (null for a window without one) is cleared
// only while it still names this window, so a newer window of the same kind keeps its own; the
// window's own reset runs; then the main window and the active editor get the focus back.
void on_tool_window_closed(WindowAccess owner, WindowSignal* cell, const QWidget* window,
                           const std::function<void()>& reset = {});

// The window takes the interface theme now and again after every settings change, while it is open.
void follow_interface_theme(SettingsAccess settings, QWidget& window);
// Gives a built window the look of its body in the current theme (nothing for `own`); its plain
// push buttons take the text-button outline and the body's button colours.
void apply_window_body(SettingsAccess settings, QWidget& window, WindowBody body);

}  // namespace quillmark::app
