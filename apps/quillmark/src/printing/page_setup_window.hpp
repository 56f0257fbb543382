// The "Page Setup" window: the print preferences as drafts (paper, orientation, margins, font size,
// tab width, line numbers, wrapping, header and footer) with a live preview; Apply checks every
// field and stores them, closing without Apply stores nothing. One window at a time; the drafts
// outlive it and are reloaded from the stored preferences each time it opens.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Opens the window, or brings the open one forward with its drafts as they are.
void open_page_setup(AppState& state);

}  // namespace quillmark::app
