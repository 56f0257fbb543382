// Whether a window system is reachable, so that start-up knows if a message box can be shown.
#pragma once

namespace quillmark::app::platform {

// False on the headless Qt platforms and when no X11 or Wayland display is named.
[[nodiscard]] bool display_available();

}  // namespace quillmark::app::platform
