// The visible rows of the Folder as Workspace tree and how a click changes the selection. The
// tree list walks only expanded folders through each record's `children`; the quick-open filter
// ranks every file entry. Both stop at the caller's limit (10,000 for the panel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "quillmark/workspace/workspace_index.hpp"

namespace quillmark {

inline constexpr std::size_t workspace_row_limit = 10000;

// A Root row has no index; an Entry row names a position in its root's record.
struct WorkspaceRow {
    std::filesystem::path root;
    std::optional<std::size_t> index;
    friend bool operator==(const WorkspaceRow&, const WorkspaceRow&) = default;
};

[[nodiscard]] std::vector<WorkspaceRow> list_visible_workspace_entries(std::span<const WorkspaceRootIndex> records,
                                                                       const WorkspaceNodeSet& expanded,
                                                                       std::string_view filter, std::size_t limit);

// The node a row stands for; a row whose record or entry is gone gives none.
[[nodiscard]] std::optional<WorkspaceNode> workspace_row_node(std::span<const WorkspaceRootIndex> records,
                                                              const WorkspaceRow& row);
[[nodiscard]] std::vector<WorkspaceNode> workspace_row_nodes(std::span<const WorkspaceRootIndex> records,
                                                             std::span<const WorkspaceRow> rows);
[[nodiscard]] const WorkspaceRootIndex* find_workspace_record(std::span<const WorkspaceRootIndex> records,
                                                              const std::filesystem::path& root);

enum class WorkspaceSelectMode : std::uint8_t { replace, toggle, range };
enum class WorkspaceSelectOutcome : std::uint8_t { changed, unchanged, limit_exceeded };

[[nodiscard]] WorkspaceSelectOutcome select_workspace_range(WorkspaceSelection& selection,
                                                            std::span<const WorkspaceNode> visible,
                                                            const WorkspaceNode& clicked, WorkspaceSelectMode mode);

// Drops nodes that fail `exists` from the selection, then refills focus and anchor: the focus
// from the first selected node, the anchor from the focus.
template <class Exists>
void retain_workspace_selection(WorkspaceSelection& selection, Exists exists) {
    std::erase_if(selection.selected, [&](const WorkspaceNode& node) { return !exists(node); });
    if (selection.anchor && !exists(*selection.anchor)) selection.anchor.reset();
    if (selection.focus && !exists(*selection.focus)) selection.focus.reset();
    if (!selection.focus && !selection.selected.empty()) selection.focus = *selection.selected.begin();
    if (!selection.anchor) selection.anchor = selection.focus;
}

// "Workspace selection is limited to 10000 items".
[[nodiscard]] std::string workspace_selection_limit_text();

}  // namespace quillmark
