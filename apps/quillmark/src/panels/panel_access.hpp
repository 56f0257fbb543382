// What the dock panels' commands reach of the window: the main window (to find their pages and
// lay out the docks), the settings that keep their choices, and the editor's part (the documents
// they list and activate). An `AppState&` converts to it, and it converts to the part that opens
// the panels' tool windows. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "widgets/tool_window.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct PanelAccess {
    PanelAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    operator ToolWindowAccess() const { return {window, settings}; }  // NOLINT(google-explicit-constructor)

    WindowAccess window;
    SettingsAccess settings;
    EditorAccess editor;
};

}  // namespace quillmark::app
