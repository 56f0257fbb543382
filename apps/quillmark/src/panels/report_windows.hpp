// Puts the report windows where the user reaches them: "Go To…" in the Search menu and Ctrl+G,
// "Summary…" in the View menu and Ctrl+Alt+Shift+S, the documentation, project page, Debug Info
// and About items of the "?" menu, and F1. Menus that are rebuilt when they open get their items
// back each time. Window thread only.
#pragma once

#include <vector>

#include "window_core/app_state.hpp"

class QMenu;
class QWidget;

namespace quillmark::app {

// Also builds the Markdown preview page into the right dock.
void install_report_windows(AppState& state, const std::vector<QMenu*>& menus, QWidget* right_dock);

}  // namespace quillmark::app
