// What each kind of the editor context menu runs when chosen: the editor's own commands, the case
// and comment commands, Duplicate line, and the selection's Open File and Search on Internet.
// Window thread only.
#pragma once

#include "quillmark/preferences/editor_preferences.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

void run_context_menu_item(AppState& state, EditorContextMenuItem kind);

}  // namespace quillmark::app
