// The edit-then-Apply bars of the main window, between the recovery bar and the editor: "Custom
// matched pairs" (the three user-defined auto-insert pairs) and "On Selection search engine" (the
// web search template). They run the same handlers as `qm-inspect prefs click band:…` over
// drafts of their own that only Apply stores. A bar is built once and only shown and hidden:
// opening it reloads its drafts from the settings and empties its message line, "×" hides it
// with its drafts as they are. Hidden in distraction-free mode. Window thread only.
#pragma once

#include <QMainWindow>

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Once, after the settings dialogs' cells and the recovery bar.
void build_settings_bars(AppState& state, QMainWindow& window);

// Closes the Preferences window and opens the pairs bar.
void open_custom_pairs_dialog(AppState& state);

// Edit > On Selection > "Change Search Engine…": opens the search-engine bar.
void open_search_engine_dialog(AppState& state);

}  // namespace quillmark::app
