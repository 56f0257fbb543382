// What the Folder as Workspace context menu acts on, gathered once when the menu is built, with
// a cap on every list (128 files, 32 folders, 1,000 lines and 1 MiB of path text, 64 roots), and
// the texts its actions report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/workspace/workspace_reveal.hpp"
#include "quillmark/workspace/workspace_state.hpp"

namespace quillmark {

inline constexpr std::size_t workspace_open_cap = 128;
inline constexpr std::size_t workspace_root_remove_cap = 64;
inline constexpr std::size_t workspace_copy_line_cap = 1000;
inline constexpr std::size_t workspace_copy_byte_cap = 1048576;

struct WorkspaceMenuGathering {
    std::vector<std::filesystem::path> files_to_open;      // ascending, distinct
    std::vector<std::filesystem::path> folders_to_reveal;  // ascending, distinct
    std::string relative_text;
    std::string full_text;
    std::vector<std::filesystem::path> roots_to_remove;
    std::uint64_t selected_files = 0, selected_folders = 0, selected_roots = 0, duplicate_files = 0, files_over_cap = 0,
                  folders_over_cap = 0, relative_omitted = 0, full_omitted = 0, roots_over_cap = 0;
};

// The selected set when the clicked node is in it, else the clicked node alone.
[[nodiscard]] WorkspaceMenuGathering gather_workspace_menu(const WorkspaceModel& model, const WorkspaceNode& clicked);

struct WorkspaceOpenCounts {
    std::uint64_t scheduled = 0, already_open = 0, already_loading = 0, non_files = 0, duplicate_limited = 0;
};
// "Workspace Open: {} scheduled, {} already open, {} already loading, {} non-file item(s) skipped,
// {} duplicate/limited".
[[nodiscard]] std::string workspace_open_text(const WorkspaceOpenCounts& counts);
// "Opening {n} workspace folder{s}{; k omitted by the safety limit}…".
[[nodiscard]] std::string workspace_reveal_start_text(std::uint64_t folders, std::uint64_t over_cap);
// "Copied {lines} workspace {kind} path(s){; k omitted by the safety limit}".
[[nodiscard]] std::string workspace_copied_text(std::string_view text, std::uint64_t omitted, std::string_view kind);

}  // namespace quillmark
