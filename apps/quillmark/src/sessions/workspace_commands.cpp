#include "sessions/workspace_commands.hpp"

#include "quillmark/startup/workspace_roots.hpp"

namespace quillmark::app {

void set_workspace_roots(AppState& state, std::span<const std::filesystem::path> folders) {
    std::vector<std::filesystem::path> roots = workspace_root_list(folders);
    if (roots.empty()) return;
    set_status_text(state, added_workspace_roots_text(roots));
    state.handles.workspace_roots = std::move(roots);
}

}  // namespace quillmark::app
