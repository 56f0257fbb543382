// The Folder as Workspace roots as a list of folders: the list that replaces the open roots
// when start-up or a second launch names folders, and the status text that names them. Paths
// are canonical where the system can give that form; nothing here reads a folder's content.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quillmark {

// Each folder made canonical (kept as given when that fails), repeats after the first
// occurrence dropped, order kept. Empty when no folder was given: the open roots then stay.
[[nodiscard]] std::vector<std::filesystem::path> workspace_root_list(std::span<const std::filesystem::path> folders);

// "Added workspace root: " and the display path of each root, separated by "; ".
[[nodiscard]] std::string added_workspace_roots_text(std::span<const std::filesystem::path> roots);

}  // namespace quillmark
