// The "Quillmark Software Updates" tool window: a header with the installed build, the card of
// the current update state (rebuilt whenever the update state changes) and the policy,
// Check Again, Open Release Page and Close buttons. One at a time; every text that comes from the
// release feed is shown as plain text. Window thread only.
#pragma once

#include <QWidget>

#include "quillmark/ui/ui_palette.hpp"
#include "updates/update_view_state.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Opens the window, or brings the open one forward; a new window starts a check while the state
// is still idle.
void open_software_updates_window(AppState& state);

// The window's root view and the card of one state, its badge in the palette's accent.
[[nodiscard]] QWidget* build_software_updates_view(AppState& state, QWidget& window);
[[nodiscard]] QWidget* build_update_state_view(const UpdateViewState& shown, const UpdateSettings& settings,
                                               const UiPalette& palette);

}  // namespace quillmark::app
