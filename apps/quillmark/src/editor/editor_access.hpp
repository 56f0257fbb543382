// What the editor tier's commands reach of the window: the open documents, the settings they are
// edited with and the read-only policy of new ones, the clock, the deferred steps, the ports up
// the tiers (the focus going back to the editor, the recovery snapshot) and the events that the
// other areas hear an edit by. A command that needs no other area takes this part; an `AppState&`
// converts to it, and it converts to the `DocumentAccess` it holds. Window thread only.
#pragma once

#include "window_core/app_state.hpp"

namespace quillmark::app {

struct EditorAccess {
    EditorAccess(AppState& state);  // NOLINT(google-explicit-constructor): the narrowing is the point
    operator DocumentAccess() const { return documents; }  // NOLINT(google-explicit-constructor)
    operator EditorFocus() const {                         // NOLINT(google-explicit-constructor)
        return {ports.editor_boxes, deferred, documents.cells};
    }

    DocumentAccess documents;
    const Settings& settings;
    const ReadOnlyPolicy& read_only_policy;
    const Clock& clock;
    DeferredTimer& deferred;
    WindowPorts& ports;
    WindowEvents& events;
};

}  // namespace quillmark::app
