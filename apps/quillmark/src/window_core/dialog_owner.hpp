// The owner of a native message box or file dialog: the tool window the user is working in,
// else a tool window that is showing, else the main window, so that a question raised while a
// tool window is in use appears over it. Reads the tool windows' window signals; no side
// effects. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

[[nodiscard]] QWidget* dialog_parent_window(WindowAccess window);

}  // namespace quillmark::app
