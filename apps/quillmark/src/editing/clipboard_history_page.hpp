// The Clipboard page of the side panel: the captured texts newest first, each row with its
// preview, its statistics and a Remove button; a click or Enter pastes the row's text into the
// active editor, Delete removes it. Header buttons pause or resume capture, clear the history and
// close the page. Rebuilt whenever the history changes. Window thread only.
#pragma once

#include <QWidget>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Builds the page into the dock (shown while `clipboard_history_shown` is set).
void build_clipboard_history_page(AppState& state, QWidget& dock);

}  // namespace quillmark::app
