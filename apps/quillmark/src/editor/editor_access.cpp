/*
 * Binds the editor commands' references to what `AppState` reaches; they copy nothing, so their
 * targets must outlive them.
 */
#include "editor/editor_access.hpp"

namespace quillmark::app {

EditorAccess::EditorAccess(AppState& state)
    : documents(state),
      settings(state.handles.settings.settings),
      read_only_policy(state.handles.read_only_policy),
      clock(state.clock()),
      deferred(state.deferred()),
      ports(state.ports),
      events(state.events) {}

}  // namespace quillmark::app
