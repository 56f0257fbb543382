#include "editor/editor_access.hpp"

namespace quillmark::app {

EditorAccess::EditorAccess(AppState& state)
    : documents(state), settings(state.handles.settings.settings), deferred(state.deferred()), ports(state.ports) {}

void refocus_active_editor(EditorAccess editor) {
    refocus_active_editor(editor.documents.cells, editor.deferred, editor.ports);
}

}  // namespace quillmark::app
