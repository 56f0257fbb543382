// What most search commands reach: the search session (the Find cells, the worker, the Search
// Results) and the open documents. A function that needs only these takes this part, not the whole
// state; an `AppState&` converts to it once the session is built. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

struct FindAccess {
    FindAccess(FindSession& session_in, DocumentAccess documents_in) : session(session_in), documents(documents_in) {}
    FindAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point

    FindSession& session;
    DocumentAccess documents;
};

}  // namespace quillmark::app
