// The View menu, built again from the current state each time it opens: window modes, display
// toggles, zoom, tab navigation and colours, moving and cloning to the other view, folding and
// the split view, with marks, chords and enabled states of that moment. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QMenu;

namespace quillmark::app {

void build_view_menu(QMenu& menu, AppState& state);
void install_view_menu(QMenu& menu, AppState& state);

}  // namespace quillmark::app
