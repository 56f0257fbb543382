// The File menu: built again from the current state each time it opens (labels, shortcut texts,
// enabled states, the recent and pinned files). Window thread only.
#pragma once

#include "files/file_commands.hpp"
#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

void install_file_menu(QMenu& menu, AppState& state);
void build_file_menu(QMenu& menu, AppState& state);

// Close All: asks about every unsaved document first, then closes all of them, remembered.
void close_all_command(FileCommandAccess files);

}  // namespace quillmark::app
