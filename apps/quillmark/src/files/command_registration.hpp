// The files area's entries in the command table: Open and Save until the File menu's own, the
// read-only toggle, and the Encoding menu's rows, each taking its encoding. The shell registers
// them once, before anything shows or runs a command. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

void register_files_commands(AppState& state);

}  // namespace quillmark::app
