// The "Custom matched pairs" window: the three user-defined auto-insert pairs edited as drafts and
// stored only by Apply, through the same handlers as `qm-inspect prefs click band:custom-pairs`.
// Window thread only.
#pragma once

#include "app/app_state.hpp"

namespace quillmark::app {

// Closes the Preferences window and shows the pairs window with the stored pairs in its fields
// and an empty message line (an open one is brought forward and loaded again).
void open_custom_pairs_dialog(AppState& state);

}  // namespace quillmark::app
