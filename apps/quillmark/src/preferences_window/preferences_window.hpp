// The Preferences window: one at a time, a page list on the left, the selected page on the
// right and a footer with the status text and "Close". Every control changes the settings at once
// through the pages' change sequence; closing stores nothing. Window thread only.
#pragma once

#include <QMenu>

#include <cstdint>
#include <vector>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Shows the window on the page: the open one is brought forward and switched, else a new one
// opens with the working copies loaded from the settings.
void open_preferences(AppState& state, PreferencePageId page);

// Settings › "Preferences…".
void install_preferences_commands(AppState& state);

}  // namespace quillmark::app
