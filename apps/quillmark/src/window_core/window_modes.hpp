// The four window modes: normal, full screen, Post-It and distraction free. The mode decides
// the window's full-screen state and level; the root view hides bars and panels by it.
#pragma once

#include "quillmark/startup/window_mode.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Toggling entry of the menu items and keys: the current mode asked again returns to normal.
void set_window_mode(WindowAccess window, WindowMode requested);

// Sets the mode without toggling.
void apply_window_mode(WindowAccess window, WindowMode mode);

}  // namespace quillmark::app
