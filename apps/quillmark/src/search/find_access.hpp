// What most search commands reach: the search session (the Find cells, the worker, the Search
// Results), the open documents, the shared handles (the settings, where they are written, the
// threads), the main window with the active editor's focus, which the dialog and the bar hand
// back, and the file commands (their reads, the file host and the dialogs), which open the results'
// files, reload what a replacement changed and ask the questions. A function that needs only these
// takes this part, not the whole state; an `AppState&` converts to it once the session is built.
// Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

struct FindAccess {
    FindAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    FindSession& session;
    DocumentAccess documents;
    AppHandles& handles;
    WindowAccess window;
    // None before the file commands are installed.
    FileCommandState* files;
};

}  // namespace quillmark::app
