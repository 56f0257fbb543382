// What the dock panels' commands reach of the window: the main window (to find their pages and
// lay out the docks), the settings that keep their choices, and the editor's part (the documents
// they list and activate). An `AppState&` converts to it. Window thread only.
#pragma once

#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct PanelAccess {
    PanelAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    WindowAccess window;
    SettingsAccess settings;
    EditorAccess editor;
};

}  // namespace quillmark::app
