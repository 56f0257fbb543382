#include "editor/editor_access.hpp"

namespace quillmark::app {

EditorAccess::EditorAccess(AppState& state)
    : documents(state), settings(state.handles.settings.settings), deferred(state.deferred()), ports(state.ports) {}

}  // namespace quillmark::app
