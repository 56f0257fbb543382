// The editor's entries in the command table: bookmarks, folds and hidden lines. The shell
// registers them once, before anything shows or runs a command. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

void register_editor_commands(AppState& state);

}  // namespace quillmark::app
