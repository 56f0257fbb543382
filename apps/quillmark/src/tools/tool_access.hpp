// What the Tools and Run menus' commands reach beside the open documents: the external commands'
// session (the Command Output, the runs, the Run dialog's form), the runs of Generate from files…,
// the settings that keep the saved commands (with where they are written, and the cells), the file
// commands' dialogs that ask and tell, and the active editor's focus. The hash runs and the dialogs
// are reached through the state's slots, since they are built after the session. An `AppState&`
// converts to it. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

class DialogService;

struct ToolAccess {
    ToolAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    [[nodiscard]] DialogService& dialogs() const;

    ExternalCommandSession& session;
    Owned<HashSession>& hashes;
    SettingsAccess settings;
    Owned<FileCommandState>& files;
    EditorFocus focus;
};

}  // namespace quillmark::app
