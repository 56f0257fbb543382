// The commands of the editor context menu that no shortcut or fixed chord names: the editor's own
// Delete, and the selection's Open File and Search on Internet (which the Edit menu's On Selection
// rows run too). The menu's other kinds are shortcut and comment commands. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

// The editor's own Delete: no read-only guard (a read-only view refuses it) and no macro step.
void delete_selection_command(AppState& state);

}  // namespace quillmark::app
