// Positions, rows and in-place edits of a project workspace: a node is a project index and the
// child indexes below it; rows list the expanded tree; the directory import builds a virtual
// folder from a tree on disk. Every failure leaves the workspace as it was. Window thread only.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/project_workspace/project_workspace.hpp"

namespace quillmark {

struct ProjectNodePath {
    std::size_t project = 0;
    std::vector<std::size_t> children;
    friend auto operator<=>(const ProjectNodePath&, const ProjectNodePath&) = default;
    friend bool operator==(const ProjectNodePath&, const ProjectNodePath&) = default;
};
using ProjectNodeSet = std::set<ProjectNodePath>;

enum class ProjectRowKind : std::uint8_t { project, folder, file };

struct ProjectTreeRow {
    ProjectNodePath node;
    std::string label;
    std::optional<std::filesystem::path> file_path;
    std::size_t depth = 0;
    bool file_present = true;
    ProjectRowKind kind = ProjectRowKind::project;
};

[[nodiscard]] ProjectNodePath new_project_node(const ProjectNodePath& parent, std::size_t index);
[[nodiscard]] std::optional<ProjectTreeRow> find_project_item(const std::vector<Project>& projects,
                                                              const ProjectNodePath& node);
[[nodiscard]] std::vector<ProjectTreeRow> project_tree_rows(const ProjectWorkspace& workspace,
                                                            const ProjectNodeSet& expanded);
[[nodiscard]] std::expected<std::vector<ProjectItem>*, ProjectWorkspaceError> resolve_add_target(
    std::vector<Project>& projects, const ProjectNodePath& node);
[[nodiscard]] std::expected<ProjectItem*, ProjectWorkspaceError> resolve_project_item(std::vector<Project>& projects,
                                                                                      const ProjectNodePath& node);
[[nodiscard]] std::optional<std::pair<ProjectNodePath, std::size_t>> split_project_node(const ProjectNodePath& node);
[[nodiscard]] std::expected<ProjectNodePath, ProjectWorkspaceError> move_project_item(ProjectWorkspace& workspace,
                                                                                      const ProjectNodePath& node,
                                                                                      bool down);
// Removes the node with everything inside it.
[[nodiscard]] std::expected<void, ProjectWorkspaceError> remove_project_node(std::vector<Project>& projects,
                                                                             const ProjectNodePath& node);
// A virtual folder from a folder on disk, to be placed at nesting `level` (1: directly in a
// project); `counter` counts every folder and file against 100,000. A subfolder that would lie
// deeper than 64 levels gives TooDeep, as the workspace could not be saved.
[[nodiscard]] std::expected<ProjectItem, ProjectWorkspaceError> import_project_directory(
    const std::filesystem::path& folder, std::uint64_t& counter, std::size_t level = 1);
[[nodiscard]] std::vector<std::filesystem::path> collect_project_files(const std::vector<Project>& projects);
// Appends an empty project named "New Project" and returns its index. Refused with TooManyEntries
// when the workspace already holds the 100,000 projects, folders and files that it can be saved with.
[[nodiscard]] std::expected<std::size_t, ProjectWorkspaceError> append_new_project(ProjectWorkspace& workspace);
// Every project expanded, every folder collapsed.
[[nodiscard]] ProjectNodeSet project_nodes_expanded(const std::vector<Project>& projects);
// The label of a file item: its last path component, or the whole path without one.
[[nodiscard]] std::string project_file_label(const std::filesystem::path& path);

}  // namespace quillmark
