// The window's Folder as Workspace roots: the folders that the command line names become the
// roots, kept in the application state for the workspace panel. Window thread only.
#pragma once

#include <filesystem>
#include <span>

#include "app/app_state.hpp"

namespace quillmark::app {

// Replaces the workspace roots with the folders (canonical, each once) and names them in the
// status bar; nothing changes when no folder is given.
void set_workspace_roots(AppState& state, std::span<const std::filesystem::path> folders);

}  // namespace quillmark::app
