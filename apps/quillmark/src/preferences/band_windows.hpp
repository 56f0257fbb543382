// The small windows that edit one band of settings as drafts stored only by Apply, through the
// same handlers as `qm-inspect prefs click band:…`: "Custom matched pairs" (the three
// user-defined auto-insert pairs) and "On Selection search engine" (the web search template).
// Each is one window; opening it again brings it forward with the stored values reloaded, so an
// unapplied draft is replaced then and only then. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

// Closes the Preferences window and shows the pairs window with the stored pairs in its fields
// and an empty message line.
void open_custom_pairs_dialog(AppState& state);

// Edit > On Selection > "Change Search Engine…": shows the search-engine window with the stored
// template in its field and an empty message line.
void open_search_engine_dialog(AppState& state);

}  // namespace quillmark::app
