/*
 * Addresses, lists and edits the tree of projects, virtual folders and files, and imports
 * directories from disk into it. A ProjectNodePath names a node by its project index and one child
 * index per level; an empty child list is the project itself. Lookups walk these indices from the
 * top and check each against its list, so a stale path that runs off the tree yields an error or
 * nothing. Edits shift positions, so paths kept from before may then name another item.
 */
#include "quillmark/project_workspace/project_tree.hpp"

#include <algorithm>

#include "project_workspace/project_fail.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

using Kind = ProjectWorkspaceError::Kind;

using project_detail::fail;

// Shared by project_tree_rows and find_project_item, so both describe an item alike. It queries
// the file system for each file row.
ProjectTreeRow item_row(const ProjectItem& item, const ProjectNodePath& node, std::size_t depth) {
    ProjectTreeRow row;
    row.node = node;
    row.depth = depth;
    if (const ProjectFolder* folder = item.folder()) {
        row.label = folder->name;
        row.kind = ProjectRowKind::folder;
    } else {
        const fs::path path(item.file()->path());
        row.label = project_file_label(path);
        row.file_path = path;
        std::error_code ec;
        // The error_code form returns false when the file cannot be examined, so such a file shows
        // as not present instead of throwing.
        row.file_present = fs::is_regular_file(path, ec);
        row.kind = ProjectRowKind::file;
    }
    return row;
}

// Parents come before their children. A collapsed folder hides its whole subtree, even folders
// inside it that are in the expanded set.
void append_project_rows(const std::vector<ProjectItem>& items, const ProjectNodePath& parent, std::size_t depth,
                         const ProjectNodeSet& expanded, std::vector<ProjectTreeRow>& rows) {
    for (std::size_t k = 0; k < items.size(); ++k) {
        const ProjectNodePath node = new_project_node(parent, k);
        rows.push_back(item_row(items[k], node, depth));
        if (const ProjectFolder* folder = items[k].folder(); folder && expanded.contains(node)) {
            append_project_rows(folder->children, node, depth + 1, expanded, rows);
        }
    }
}

// Lower-cased once per path: a folder may hold 100,000 entries.
void sort_by_key(std::vector<fs::path>& paths) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(paths.size());
    // The move here is only a cast: the key is complete before emplace_back constructs the pair
    // and empties the path.
    for (fs::path& path : paths) keyed.emplace_back(unicode_lower(plain_display_text(path)), std::move(path));
    // Stable, so names differing only in case, such as "A.txt" and "a.txt", keep the order they
    // were listed in.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) paths[i] = std::move(keyed[i].second);
}

}  // namespace

// A path ending in a separator, such as "/home/docs/", has no file name, so the whole path is the
// label.
std::string project_file_label(const fs::path& path) {
    const fs::path name = path.filename();
    return name.empty() ? plain_display_text(path) : plain_display_text(name);
}

ProjectNodePath new_project_node(const ProjectNodePath& parent, std::size_t index) {
    ProjectNodePath node = parent;
    node.children.push_back(index);
    return node;
}

std::optional<ProjectTreeRow> find_project_item(const std::vector<Project>& projects, const ProjectNodePath& node) {
    if (node.project >= projects.size()) return std::nullopt;
    if (node.children.empty()) {
        return ProjectTreeRow{node, projects[node.project].name, std::nullopt, 0, true, ProjectRowKind::project};
    }
    const std::vector<ProjectItem>* list = &projects[node.project].items;
    const ProjectItem* item = nullptr;
    for (const std::size_t step : node.children) {
        if (!list || step >= list->size()) return std::nullopt;
        item = &(*list)[step];
        const ProjectFolder* folder = item->folder();
        // A file has nothing below it; the null list makes any further step return nullopt.
        list = folder ? &folder->children : nullptr;
    }
    // At least one step was taken, so the item is set. The depth matches project_tree_rows: {0,
    // {2, 1}} is at depth 2.
    return item_row(*item, node, node.children.size());
}

std::vector<ProjectTreeRow> project_tree_rows(const ProjectWorkspace& workspace, const ProjectNodeSet& expanded) {
    std::vector<ProjectTreeRow> rows;
    for (std::size_t i = 0; i < workspace.projects.size(); ++i) {
        const ProjectNodePath node{i, {}};
        rows.push_back({node, workspace.projects[i].name, std::nullopt, 0, true, ProjectRowKind::project});
        if (expanded.contains(node)) append_project_rows(workspace.projects[i].items, node, 1, expanded, rows);
    }
    return rows;
}

// Returns the list that new children of the node go into: the project's own for an empty child
// list, else the folder's. The pointer leads into the projects and lasts only until a list
// containing it is changed.
std::expected<std::vector<ProjectItem>*, ProjectWorkspaceError> resolve_add_target(std::vector<Project>& projects,
                                                                                   const ProjectNodePath& node) {
    if (node.project >= projects.size()) return fail(Kind::item_missing);
    std::vector<ProjectItem>* list = &projects[node.project].items;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const std::size_t step = node.children[i];
        if (step >= list->size()) return fail(Kind::item_missing);
        ProjectFolder* folder = (*list)[step].folder();
        // A file as the last step exists but cannot hold children; a file earlier means the path
        // leads nowhere. With item 3 a file, {0, {3}} is invalid_target and {0, {3, 0}} is
        // item_missing.
        if (!folder) return fail(i + 1 == node.children.size() ? Kind::invalid_target : Kind::item_missing);
        list = &folder->children;
    }
    return list;
}

std::expected<ProjectItem*, ProjectWorkspaceError> resolve_project_item(std::vector<Project>& projects,
                                                                        const ProjectNodePath& node) {
    const auto split = split_project_node(node);
    if (!split) return fail(Kind::item_missing);
    auto list = resolve_add_target(projects, split->first);
    // Any failure is reported as item_missing here, because invalid_target only has meaning when
    // adding.
    if (!list) return fail(Kind::item_missing);
    if (split->second >= (*list)->size()) return fail(Kind::item_missing);
    return &(**list)[split->second];
}

// Undoes new_project_node: {0, {2, 5}} splits into {0, {2}} and 5. A project has no parent node
// and gives nullopt.
std::optional<std::pair<ProjectNodePath, std::size_t>> split_project_node(const ProjectNodePath& node) {
    if (node.children.empty()) return std::nullopt;
    ProjectNodePath parent = node;
    const std::size_t index = parent.children.back();
    parent.children.pop_back();
    return std::pair{std::move(parent), index};
}

// Swaps the node with its neighbour in the same list, so it never changes parent, and returns its
// new path. Expanded sets are not adjusted and still hold the old indices.
std::expected<ProjectNodePath, ProjectWorkspaceError> move_project_item(ProjectWorkspace& workspace,
                                                                        const ProjectNodePath& node, bool down) {
    const auto swap_in = [&](auto& list, std::size_t index) -> std::expected<std::size_t, ProjectWorkspaceError> {
        if (index >= list.size()) return fail(Kind::item_missing);
        // Checked before the neighbour is computed, as index 0 minus one would wrap around.
        if ((down && index + 1 >= list.size()) || (!down && index == 0)) return fail(Kind::at_edge);
        const std::size_t neighbour = down ? index + 1 : index - 1;
        std::swap(list[index], list[neighbour]);
        workspace.dirty = true;
        return neighbour;
    };
    ProjectNodePath moved = node;
    if (const auto split = split_project_node(node)) {
        auto list = resolve_add_target(workspace.projects, split->first);
        if (!list) return std::unexpected(list.error());
        auto neighbour = swap_in(**list, split->second);
        if (!neighbour) return std::unexpected(neighbour.error());
        moved.children.back() = *neighbour;
    } else {
        auto neighbour = swap_in(workspace.projects, node.project);
        if (!neighbour) return std::unexpected(neighbour.error());
        moved.project = *neighbour;
    }
    return moved;
}

// Removes the node with everything below it; later siblings move down one index. Unlike
// move_project_item it sees only the projects, so it does not set the dirty flag.
std::expected<void, ProjectWorkspaceError> remove_project_node(std::vector<Project>& projects,
                                                               const ProjectNodePath& node) {
    if (const auto split = split_project_node(node)) {
        auto list = resolve_add_target(projects, split->first);
        if (!list) return std::unexpected(list.error());
        if (split->second >= (*list)->size()) return fail(Kind::item_missing);
        (*list)->erase((*list)->begin() + static_cast<std::ptrdiff_t>(split->second));
        return {};
    }
    if (node.project >= projects.size()) return fail(Kind::item_missing);
    projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(node.project));
    return {};
}

// The counter is shared by the whole recursion and counts this folder, its subfolders and files.
// It keeps what it reached when the import fails.
std::expected<ProjectItem, ProjectWorkspaceError> import_project_directory(const fs::path& folder,
                                                                           std::uint64_t& counter, std::size_t level) {
    if (++counter > project_workspace_max_entries) return fail(Kind::import_too_large);
    if (level > project_workspace_max_depth) return fail(Kind::too_deep);
    ProjectFolder result{project_file_label(folder), {}};
    std::vector<fs::path> folders, files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(Kind::io, ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return fail(Kind::io, ec.message());
        const fs::path& path = it->path();
        if (path.filename().native().starts_with('.')) continue;
        // Does not follow symbolic links: a link to a directory is listed as a file, so a link
        // back to a parent cannot cause endless recursion.
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return fail(Kind::io, ec.message());
        (fs::is_directory(status) ? folders : files).push_back(path);
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its own check; without this one a partial listing would pass as complete.
    if (ec) return fail(Kind::io, ec.message());
    sort_by_key(folders);
    sort_by_key(files);
    for (const fs::path& sub : folders) {
        auto imported = import_project_directory(sub, counter, level + 1);
        if (!imported) return std::unexpected(imported.error());
        result.children.push_back(std::move(*imported));
    }
    for (const fs::path& file : files) {
        if (++counter > project_workspace_max_entries) return fail(Kind::import_too_large);
        result.children.push_back({ProjectFile{file.native()}});
    }
    return ProjectItem{std::move(result)};
}

namespace {
void collect_files(const std::vector<ProjectItem>& items, std::vector<fs::path>& out) {
    for (const ProjectItem& item : items) {
        if (const ProjectFolder* folder = item.folder()) {
            collect_files(folder->children, out);
        } else {
            out.emplace_back(item.file()->path());
        }
    }
}
// Folders count as well as their contents: a folder with two files makes 3.
std::uint64_t count_items(const std::vector<ProjectItem>& items) {
    std::uint64_t count = items.size();
    for (const ProjectItem& item : items)
        if (const ProjectFolder* folder = item.folder()) count += count_items(folder->children);
    return count;
}
}  // namespace

std::expected<std::size_t, ProjectWorkspaceError> append_new_project(ProjectWorkspace& workspace) {
    std::uint64_t entries = workspace.projects.size();
    for (const Project& project : workspace.projects) entries += count_items(project.items);
    // Refuses at the limit itself, since one more project would make a workspace that
    // load_project_workspace rejects.
    if (entries >= project_workspace_max_entries)
        return project_detail::fail(ProjectWorkspaceError::Kind::too_many_entries);
    workspace.projects.push_back({"New Project", {}});
    workspace.dirty = true;
    return workspace.projects.size() - 1;
}

// Files come in tree order, and a path listed twice appears twice.
std::vector<fs::path> collect_project_files(const std::vector<Project>& projects) {
    std::vector<fs::path> files;
    for (const Project& project : projects) collect_files(project.items, files);
    return files;
}

// Only the projects are expanded; their folders start collapsed.
ProjectNodeSet project_nodes_expanded(const std::vector<Project>& projects) {
    ProjectNodeSet nodes;
    for (std::size_t i = 0; i < projects.size(); ++i) nodes.insert({i, {}});
    return nodes;
}

}  // namespace quillmark
