// The Summary window: one snapshot of the active document (file, times, line endings, counts of
// the text and of the selection) taken when it opens; it does not follow later edits. Window
// thread only.
#pragma once

#include "panels/panel_access.hpp"

namespace quillmark::app {

// The Summary command (View menu, Ctrl+Alt+Shift+S): brings the open window forward with its old
// values, or reports "No active editor", or takes the snapshot, reports its two headline counts
// and opens the window.
void open_summary_window(PanelAccess panels);

}  // namespace quillmark::app
