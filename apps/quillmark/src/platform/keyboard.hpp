// The physical key behind a key event, as chords name it: Shift+0 is the key "0" with Shift,
// whatever character the keyboard layout makes of it. Window thread only.
#pragma once

#include <QKeyEvent>

#include <optional>

namespace quillmark::app::platform {

// The Qt key code that the event's physical key gives without Shift (Key_0 for a Shift+0 that
// arrived as Key_ParenRight); none when the window system cannot say (synthetic events, headless
// platforms), in which case the event's own key stands.
[[nodiscard]] std::optional<int> unshifted_key(const QKeyEvent& event);

}  // namespace quillmark::app::platform
