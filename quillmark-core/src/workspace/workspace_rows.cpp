/*
 * Turns indexed workspace roots into the rows of a tree or filter list, and applies clicks to the
 * selection over them. A blank filter gives a depth-first walk of the expanded folders; other text
 * gives a flat list of files ranked by how well they match. A row holds a root and an index into
 * that root's entries, so it has meaning only beside the records it was built from. Converting
 * rows to nodes replaces the index with a relative path, and the selection works on such nodes in
 * visible order.
 */
#include "quillmark/workspace/workspace_rows.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

struct FilterMatch {
    std::uint8_t rank = 0;
    std::size_t position = 0;
    std::string name;
    std::string path;
    std::string root;
    WorkspaceRow row;
};

// Lower sorts first. For the filter "row", rows.cpp has rank 0, arrow.txt rank 1 at position 2,
// and rows/a.txt rank 2 because only its folder matches. The full path and root come last to
// settle ties, since partial_sort does not keep the input order of equal elements.
bool match_less(const FilterMatch& a, const FilterMatch& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.position != b.position) return a.position < b.position;
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
    if (const int c = a.path.compare(b.path); c != 0) return c < 0;
    return a.root < b.root;
}

// The filter must already be lower-cased, because find compares bytes against lower-cased paths.
// The limit is applied after ranking, so a good match in the last root still beats a weak one in
// the first.
std::vector<WorkspaceRow> filtered_rows(std::span<const WorkspaceRootIndex> records, const std::string& filter,
                                        std::size_t limit) {
    std::vector<FilterMatch> matches;
    for (const WorkspaceRootIndex& record : records) {
        std::string root_text;
        for (std::size_t i = 0; i < record.entries.size(); ++i) {
            const WorkspaceEntry& entry = record.entries[i];
            if (!entry.is_file) continue;
            // The cached list is used only when it has one item per entry, since the same i
            // indexes both; otherwise the text is computed here.
            const bool cached = record.lower_paths.size() == record.entries.size();
            const std::string computed =
                cached ? std::string() : workspace_lower(plain_display_text(entry.relative_path));
            const std::string& path = cached ? record.lower_paths[i] : computed;
            const std::size_t in_path = path.find(filter);
            if (in_path == std::string::npos) continue;
            const std::size_t slash = path.rfind('/');
            std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            // A filter containing a slash cannot occur in a name, so it ends up in rank 2:
            // "src/ma" finds src/main.cpp at path position 0.
            const std::size_t in_name = name.find(filter);
            FilterMatch match;
            if (in_name == 0) {
                match.rank = 0;
                match.position = 0;
            } else if (in_name != std::string::npos) {
                match.rank = 1;
                match.position = in_name;
            } else {
                match.rank = 2;
                match.position = in_path;
            }
            if (root_text.empty()) root_text = workspace_lower(plain_display_text(record.root));
            match.name = std::move(name);
            match.path = path;
            match.root = root_text;
            match.row = {record.root, i};
            matches.push_back(std::move(match));
        }
    }
    const std::size_t kept = std::min(limit, matches.size());
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(kept), matches.end(), match_less);
    std::vector<WorkspaceRow> rows;
    rows.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) rows.push_back(std::move(matches[i].row));
    return rows;
}

// Adds a folder's row before descending into it. The limit counts the whole list, rows of earlier
// roots included, and once it is reached each level of the recursion returns at its next child.
void append_visible_children(const WorkspaceRootIndex& record, const fs::path& folder,
                             const std::set<fs::path, ComponentPathLess>& expanded, std::vector<WorkspaceRow>& rows,
                             std::size_t limit) {
    const auto list = record.children.find(folder);
    if (list == record.children.end()) return;
    for (const std::size_t child : list->second) {
        if (rows.size() >= limit) return;
        rows.push_back({record.root, child});
        const WorkspaceEntry& entry = record.entries[child];
        if (!entry.is_file && expanded.contains(entry.relative_path)) {
            append_visible_children(record, entry.relative_path, expanded, rows, limit);
        }
    }
}

}  // namespace

std::vector<WorkspaceRow> list_visible_workspace_entries(std::span<const WorkspaceRootIndex> records,
                                                         const WorkspaceNodeSet& expanded, std::string_view filter,
                                                         std::size_t limit) {
    const std::string needle = unicode_lower(trim_unicode(filter));
    if (!needle.empty()) return filtered_rows(records, needle, limit);
    std::vector<WorkspaceRow> rows;
    for (const WorkspaceRootIndex& record : records) {
        if (rows.size() >= limit) break;
        rows.push_back({record.root, std::nullopt});
        // A node with an empty path marks the root itself as open. A collapsed root still gets its
        // own row.
        if (!expanded.contains(WorkspaceNode{record.root, {}})) continue;
        std::set<fs::path, ComponentPathLess> folders;
        // Relies on the set ordering nodes by root first with the empty path lowest, so one root's
        // nodes form a single run starting here.
        for (auto it = expanded.lower_bound(WorkspaceNode{record.root, {}});
             it != expanded.end() && it->root.compare(record.root) == 0; ++it) {
            folders.insert(it->relative_path);
        }
        append_visible_children(record, {}, folders, rows, limit);
    }
    return rows;
}

// The pointer refers into the caller's records and is valid only while they stay in place; null
// means no record has this root.
const WorkspaceRootIndex* find_workspace_record(std::span<const WorkspaceRootIndex> records, const fs::path& root) {
    for (const WorkspaceRootIndex& record : records) {
        if (record.root.compare(root) == 0) return &record;
    }
    return nullptr;
}

std::optional<WorkspaceNode> workspace_row_node(std::span<const WorkspaceRootIndex> records, const WorkspaceRow& row) {
    if (!row.index) return WorkspaceNode{row.root, {}};
    const WorkspaceRootIndex* record = find_workspace_record(records, row.root);
    if (!record || *row.index >= record->entries.size()) return std::nullopt;
    return WorkspaceNode{row.root, record->entries[*row.index].relative_path};
}

std::vector<WorkspaceNode> workspace_row_nodes(std::span<const WorkspaceRootIndex> records,
                                               std::span<const WorkspaceRow> rows) {
    std::vector<WorkspaceNode> nodes;
    nodes.reserve(rows.size());
    for (const WorkspaceRow& row : rows) {
        if (auto node = workspace_row_node(records, row)) nodes.push_back(std::move(*node));
    }
    return nodes;
}

// The anchor is the end a range is measured from, and the focus is the node clicked last. The
// early returns come before anything is changed, so a hidden target or an exceeded limit leaves
// the selection as it was.
WorkspaceSelectOutcome select_workspace_range(WorkspaceSelection& selection, std::span<const WorkspaceNode> visible,
                                              const WorkspaceNode& clicked, WorkspaceSelectMode mode) {
    const auto position = [&](const WorkspaceNode& node) -> std::optional<std::size_t> {
        const auto it = std::find(visible.begin(), visible.end(), node);
        if (it == visible.end()) return std::nullopt;
        return static_cast<std::size_t>(it - visible.begin());
    };
    const std::optional<std::size_t> target = position(clicked);
    if (!target) return WorkspaceSelectOutcome::unchanged;
    WorkspaceSelectOutcome outcome = WorkspaceSelectOutcome::changed;
    bool replace = mode == WorkspaceSelectMode::replace;
    if (mode == WorkspaceSelectMode::range) {
        const WorkspaceNode reference = selection.anchor  ? *selection.anchor
                                        : selection.focus ? *selection.focus
                                                          : clicked;
        const std::optional<std::size_t> from = position(reference);
        // The reference may be hidden by a collapsed folder or a filter; with no start to measure
        // from, the click selects just its target.
        if (!from) {
            replace = true;
        } else {
            const std::size_t low = std::min(*from, *target), high = std::max(*from, *target);
            // Both ends are included, so the range has high - low + 1 items: low 0 and high
            // workspace_row_limit - 1 exactly fill the limit, and one more is refused.
            if (high - low >= workspace_row_limit) return WorkspaceSelectOutcome::limit_exceeded;
            WorkspaceNodeSet range(visible.begin() + static_cast<std::ptrdiff_t>(low),
                                   visible.begin() + static_cast<std::ptrdiff_t>(high) + 1);
            if (range == selection.selected && selection.focus == clicked) outcome = WorkspaceSelectOutcome::unchanged;
            selection.selected = std::move(range);
        }
    } else if (mode == WorkspaceSelectMode::toggle) {
        if (selection.selected.contains(clicked)) {
            selection.selected.erase(clicked);
        } else if (selection.selected.size() >= workspace_row_limit) {
            return WorkspaceSelectOutcome::limit_exceeded;
        } else {
            selection.selected.insert(clicked);
        }
        selection.anchor = clicked;
    }
    if (replace) {
        // Computed before the assignments below overwrite what it compares; the size test comes
        // first so that begin() can be dereferenced.
        const bool same = selection.selected.size() == 1 && *selection.selected.begin() == clicked &&
                          selection.anchor == clicked && selection.focus == clicked;
        selection.selected = {clicked};
        selection.anchor = clicked;
        outcome = same ? WorkspaceSelectOutcome::unchanged : WorkspaceSelectOutcome::changed;
    }
    selection.focus = clicked;
    return outcome;
}

std::string workspace_selection_limit_text() {
    return fmt::format("Workspace selection is limited to {} items", workspace_row_limit);
}

}  // namespace quillmark
