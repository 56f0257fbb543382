// Leaving the program (File > Exit, the tray's Exit, closing the window): the plugins hear the
// intent, then the automatic session, the Project Panels' workspaces, the settings, the staged
// update and the background work each get their step, in the core's order, and unsaved documents
// are asked about. Window thread only.
#pragma once

namespace quillmark::app {

class AppState;

// True keeps the window open ("Exit cancelled").
[[nodiscard]] bool request_exit(AppState& state);
// File > Exit and the tray's Exit: the exit's questions once, then the program quits.
void exit_program(AppState& state);

}  // namespace quillmark::app
