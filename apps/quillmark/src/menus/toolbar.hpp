// The toolbar: sixteen icon buttons in six groups under the menu bar. Each button runs its
// command's entry in the command table, the same as its menu item or key chord. Enabled and
// pressed states follow the active document, the editor's selection, the zoom and the editor
// preferences.
#pragma once

#include <QToolBar>

#include "window_core/app_state.hpp"
#include "window_core/state_helpers.hpp"
#include "window_core/toolbar_bindings.hpp"

namespace quillmark::app {

// The tooltip: "Save (Ctrl+S)" for the first ten buttons, the label alone for the others.
[[nodiscard]] QString toolbar_tooltip(ToolbarButton button);

// The command a button runs.
[[nodiscard]] CommandId toolbar_button_command(ToolbarButton button);

// Fills the toolbar; the buttons read the active editor's facts.
void build_toolbar(QToolBar& toolbar, AppState& state);

}  // namespace quillmark::app
