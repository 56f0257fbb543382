// The commands of the report windows: "Go To…" (the Search menu and Ctrl+G), "Summary…" (the View
// menu and Ctrl+Alt+Shift+S), the documentation, project page, Debug Info and About rows of the "?"
// menu, and F1. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

class QWidget;

namespace quillmark::app {

// Also builds the Markdown preview page into the right dock.
void install_report_windows(AppState& state, QWidget* right_dock);

}  // namespace quillmark::app
