/*
 * Holds the transitions of the open-folder workspace: they edit a WorkspaceModel and return
 * WorkspaceEffects that tell the caller what to do next, such as run an index, report or save.
 * Indexing itself is not done here. start_workspace_indexing hands out a run with a cancel flag
 * and a generation number, and the run's events come back through apply_workspace_index_event,
 * which drops those of another generation. Expansion and selection are kept as root and path, so
 * they can be checked against new records and, at the end, written to a saved state of bounded
 * size.
 */
#include "quillmark/workspace/workspace_state.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/settings/settings_normalize.hpp"
#include "quillmark/workspace/workspace_rows.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

bool same_root(const fs::path& a, const fs::path& b) { return a.compare(b) == 0; }

bool holds_root(const std::vector<fs::path>& roots, const fs::path& root) {
    return std::any_of(roots.begin(), roots.end(), [&](const fs::path& r) { return same_root(r, root); });
}

// The flag is shared with the run handed out earlier, so the run can still read it after the model
// lets go. With no run in progress this does nothing.
void cancel_run(WorkspaceModel& model) {
    if (model.index_cancel) model.index_cancel->store(true);
    model.index_cancel.reset();
}

// A node exists in the records when its root has a record and its path is the root or an entry.
bool node_exists(const std::vector<WorkspaceRootIndex>& records, const WorkspaceNode& node) {
    const WorkspaceRootIndex* record = find_workspace_record(records, node.root);
    if (!record) return false;
    return node.relative_path.empty() || record->find(node.relative_path).has_value();
}

// Builds the expansion from the saved state alone; a folder opened since that state was saved is
// not in the result. A root without a saved entry starts open, while one saved with an empty list
// stays closed.
WorkspaceNodeSet expanded_from_saved(const std::vector<WorkspaceRootIndex>& records, const WorkspaceTreeState& saved) {
    WorkspaceNodeSet expanded;
    for (const WorkspaceRootIndex& record : records) {
        const auto entry = std::find_if(saved.roots.begin(), saved.roots.end(),
                                        [&](const auto& s) { return same_root(s.root, record.root); });
        if (entry == saved.roots.end()) {
            expanded.insert({record.root, {}});
            continue;
        }
        for (const std::string& text : entry->expanded) {
            const auto relative = relative_path_from_text(text);
            if (!relative) continue;
            if (relative->empty()) {
                expanded.insert({record.root, {}});
            } else if (const auto i = record.find(*relative); i && !record.entries[*i].is_file) {
                expanded.insert({record.root, *relative});
            }
        }
    }
    return expanded;
}

// The old index must stay in the model until the end, because its being empty decides where the
// selection comes from: after an earlier index the live selection is pruned to nodes that still
// exist, otherwise the saved one is restored. The records are moved last, since the steps above
// read them.
void complete_run(WorkspaceModel& model, std::vector<WorkspaceRootIndex> records, const WorkspaceTreeState& saved,
                  WorkspaceEffects& effects) {
    model.status = workspace_ready_status(records);
    effects.report = workspace_ready_report(records);
    model.expanded = expanded_from_saved(records, saved);
    if (!model.index.empty()) {
        retain_workspace_selection(model.selection, [&](const WorkspaceNode& n) { return node_exists(records, n); });
    } else {
        model.selection = {};
        if (saved.selected) {
            const auto relative = relative_path_from_text(saved.selected->relative_path);
            const WorkspaceNode node{saved.selected->root, relative.value_or(fs::path())};
            if (relative && node_exists(records, node)) model.selection = {node, node, {node}};
        }
    }
    model.index = std::move(records);
}

}  // namespace

// Compares whole components, so /work/src contains /work/src/a.cpp but not /work/src2, which a
// text prefix test would accept. A path is within itself. Nothing is resolved on disk, so links
// and .. count as written.
bool path_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

WorkspaceEffects start_workspace_indexing(WorkspaceModel& model, ClearFilter clear) {
    WorkspaceEffects effects;
    if (model.roots.empty()) return effects;
    cancel_run(model);
    // fetch_add returns the old value: from 6 the counter becomes 7 and the run carries 7. The
    // cancel flag only asks the old run to stop; the new number is what makes events it already
    // sent count for nothing.
    const std::uint64_t generation = model.index_generation->fetch_add(1) + 1;
    model.index_cancel = new_shared_flag();
    model.reindex_pending = false;
    if (clear == ClearFilter::yes) model.filter.clear();
    model.indexing = true;
    const std::size_t n = model.roots.size();
    model.status = fmt::format("Indexing {} root{}", n, n == 1 ? "" : "s");
    effects.panel_visible = true;
    effects.report = "Indexing workspace roots";
    effects.run = WorkspaceRun{model.roots, model.index_cancel, generation};
    return effects;
}

// An empty list leaves the model as it is and does not close the workspace. Duplicates are looked
// for after canonicalising, and the first one's position is kept.
WorkspaceEffects set_workspace_roots(WorkspaceModel& model, std::span<const fs::path> folders) {
    std::vector<fs::path> roots;
    for (const fs::path& folder : folders) {
        fs::path root = canonical_path_or_original(folder);
        if (!holds_root(roots, root)) roots.push_back(std::move(root));
    }
    if (roots.empty()) return {};
    model.roots = std::move(roots);
    std::erase_if(model.expanded, [&](const WorkspaceNode& node) { return !holds_root(model.roots, node.root); });
    for (const fs::path& root : model.roots) model.expanded.insert({root, {}});
    WorkspaceEffects effects = start_workspace_indexing(model, ClearFilter::yes);
    effects.monitor = true;
    return effects;
}

WorkspaceEffects add_workspace_root(WorkspaceModel& model, const std::optional<fs::path>& chosen) {
    WorkspaceEffects effects;
    if (!chosen || chosen->empty()) return effects;
    const fs::path root = canonical_path_or_original(*chosen);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        effects.report = "Workspace root is not a directory: " + display_path(root);
        return effects;
    }
    if (holds_root(model.roots, root)) {
        model.expanded.insert({root, {}});
        effects.panel_visible = true;
        effects.report = "Workspace root already open: " + display_path(root);
        return effects;
    }
    // Must be read before the root is added; here only the first root clears the filter.
    const bool first = model.roots.empty();
    model.roots.push_back(root);
    model.expanded.insert({root, {}});
    // This replaces the whole effects object, so monitor and report have to be set afterwards, the
    // report overriding the generic indexing text.
    effects = start_workspace_indexing(model, first ? ClearFilter::yes : ClearFilter::no);
    effects.monitor = true;
    effects.report = "Added workspace root: " + display_path(root);
    return effects;
}

WorkspaceEffects close_folder_workspace(WorkspaceModel& model) {
    // Advancing the generation makes events already sent by the running index stale; without it a
    // late result would fill the closed model again.
    model.index_generation->fetch_add(1);
    cancel_run(model);
    model.index.clear();
    model.roots.clear();
    model.expanded.clear();
    model.selection = {};
    model.reindex_pending = false;
    model.filter.clear();
    model.indexing = false;
    model.status = "No folder open";
    WorkspaceEffects effects;
    effects.monitor = true;
    effects.panel_visible = false;
    effects.report = "Workspace closed";
    effects.refocus = true;
    return effects;
}

WorkspaceEffects remove_workspace_roots(WorkspaceModel& model, std::span<const fs::path> roots, std::uint64_t omitted) {
    // The paths are copied before model.roots is edited, so the span may point into that very
    // vector. Repeats are dropped, so three paths with one repeated are reported as 2 roots.
    std::vector<fs::path> gone;
    for (const fs::path& root : roots) {
        if (!holds_root(gone, root)) gone.push_back(root);
    }
    if (gone.empty()) return {.report = std::string("No selected workspace roots to remove")};
    const std::size_t n = gone.size();
    std::erase_if(model.roots, [&](const fs::path& r) { return holds_root(gone, r); });
    std::erase_if(model.expanded, [&](const WorkspaceNode& node) { return holds_root(gone, node.root); });
    retain_workspace_selection(model.selection,
                               [&](const WorkspaceNode& node) { return !holds_root(gone, node.root); });
    if (model.roots.empty()) return close_folder_workspace(model);
    WorkspaceEffects effects = start_workspace_indexing(model, ClearFilter::no);
    effects.monitor = true;
    effects.save_tree_state = true;
    std::string text = fmt::format("Removed {} workspace root{}", n, n == 1 ? "" : "s");
    if (omitted != 0) text += fmt::format("; {} omitted by the safety limit", omitted);
    effects.report = std::move(text);
    return effects;
}

WorkspaceEffects refresh_workspace(WorkspaceModel& model) {
    if (model.roots.empty()) return {.report = std::string("No workspace folder to refresh")};
    return start_workspace_indexing(model, ClearFilter::no);
}

WorkspaceEffects apply_workspace_index_event(WorkspaceModel& model, WorkspaceIndexEvent event,
                                             const WorkspaceTreeState& saved) {
    WorkspaceEffects effects;
    // Must come first: an event of a cancelled or replaced run would otherwise overwrite the state
    // of the current one.
    if (workspace_event_generation(event) != model.index_generation->load()) return effects;
    if (const auto* progress = std::get_if<WorkspaceIndexProgress>(&event)) {
        model.status = workspace_progress_status(*progress);
        return effects;
    }
    auto* finished = std::get_if<WorkspaceIndexFinished>(&event);
    if (!finished) return effects;  // a current Cancelled cannot happen: cancelling advances the generation
    model.index_cancel.reset();
    model.indexing = false;
    if (finished->error) {
        model.status = "Workspace failed";
        effects.report = *finished->error;
    } else {
        complete_run(model, std::move(finished->records), saved, effects);
    }
    if (model.reindex_pending) {
        model.reindex_pending = false;
        // Only run and panel_visible are taken, so the report of the finished run is not replaced
        // by the text of the new start.
        WorkspaceEffects again = start_workspace_indexing(model, ClearFilter::no);
        effects.run = std::move(again.run);
        effects.panel_visible = again.panel_visible;
    }
    return effects;
}

WorkspaceEffects apply_workspace_changes(WorkspaceModel& model, std::span<const fs::path> changed) {
    // A path counts when it lies inside a root or above it, since changing a parent folder can
    // affect the root too. Both are tested canonicalised and as given, and one match is enough.
    const bool touches = std::any_of(changed.begin(), changed.end(), [&](const fs::path& path) {
        const fs::path canonical = canonical_path_or_original(path);
        return std::any_of(model.roots.begin(), model.roots.end(), [&](const fs::path& root) {
            const fs::path watched = canonical_path_or_original(root);
            return path_within(canonical, watched) || path_within(watched, canonical) || path_within(path, root) ||
                   path_within(root, path);
        });
    });
    if (!touches || model.roots.empty()) return {};
    if (model.indexing) {
        // Restarting on each change could keep a run from finishing while files keep changing. The
        // flag folds the changes into one further run, started by apply_workspace_index_event.
        model.reindex_pending = true;
        model.status = "Changes detected; refresh queued…";
        return {};
    }
    model.status = "Changes detected; refreshing…";
    return start_workspace_indexing(model, ClearFilter::no);
}

WorkspaceListState compute_workspace_list_state(const WorkspaceModel& model) {
    if (model.roots.empty()) return WorkspaceListState::no_folder;
    if (model.indexing) return WorkspaceListState::indexing;
    if (model.index.empty()) return WorkspaceListState::unavailable;
    // list_visible_workspace_entries trims in the same way to decide whether there is a filter, so
    // blank text counts as none here too. A limit of 1 is enough to learn whether anything
    // matches.
    if (!trim_unicode(model.filter).empty() &&
        list_visible_workspace_entries(model.index, model.expanded, model.filter, 1).empty()) {
        return WorkspaceListState::no_matches;
    }
    return WorkspaceListState::rows;
}

std::string_view workspace_panel_action_label(WorkspaceListState state) {
    switch (state) {
        case WorkspaceListState::no_folder:
            return "Add folder…";
        case WorkspaceListState::no_matches:
            return "Clear filter";
        case WorkspaceListState::unavailable:
            return "Refresh";
        case WorkspaceListState::rows:
        case WorkspaceListState::indexing:
            break;
    }
    return {};
}

// Callers must tell nullopt, which is rejected text, from an empty path, which names the root
// itself.
std::optional<fs::path> relative_path_from_text(std::string_view text) {
    if (!check_workspace_relative_path(text)) return std::nullopt;
    return fs::path(std::string(text));
}

// Joins the components with / and refuses what could not be read back: the closing check is the
// one relative_path_from_text applies when loading.
std::optional<std::string> portable_relative_path(const fs::path& relative) {
    std::string text;
    std::size_t parts = 0;
    for (const fs::path& part : relative) {
        const std::string& bytes = part.native();
        if (!is_valid_utf8(bytes)) return std::nullopt;
        if (++parts > 256) return std::nullopt;
        if (!text.empty()) text += '/';
        text += bytes;
    }
    if (!check_workspace_relative_path(text)) return std::nullopt;
    return text;
}

// Keeps roots in order of their last store, newest at the back. Removing the old entry and
// appending the new one moves the root there, so trimming drops those stored longest ago: of 65
// entries the first goes.
void store_workspace_root_state(std::vector<SavedWorkspaceRootState>& roots, const fs::path& root,
                                const WorkspaceNodeSet& expanded) {
    if (!is_valid_workspace_root(root)) return;
    SavedWorkspaceRootState entry{root, {}};
    for (auto it = expanded.lower_bound(WorkspaceNode{root, {}});
         it != expanded.end() && same_root(it->root, root) && entry.expanded.size() < 4096; ++it) {
        if (auto text = portable_relative_path(it->relative_path)) entry.expanded.push_back(std::move(*text));
    }
    std::erase_if(roots, [&](const auto& s) { return same_root(s.root, root); });
    roots.push_back(std::move(entry));
    if (roots.size() > 64) roots.erase(roots.begin(), roots.end() - 64);
}

void save_workspace_tree_state(const WorkspaceModel& model, WorkspaceTreeState& saved) {
    std::optional<WorkspaceNode> remember;
    const WorkspaceSelection& selection = model.selection;
    // The focus is remembered only while it is selected, since toggling a node off leaves the
    // focus on it. Otherwise the first selected node in set order is taken; with none,
    // saved.selected stays as it was.
    if (selection.focus && selection.selected.contains(*selection.focus)) {
        remember = selection.focus;
    } else if (!selection.selected.empty()) {
        remember = *selection.selected.begin();
    }
    const auto record_root = [&](const fs::path& root) {
        store_workspace_root_state(saved.roots, root, model.expanded);
    };
    std::vector<fs::path> done;
    for (const fs::path& root : model.roots) {
        if (holds_root(done, root) || !is_valid_workspace_root(root)) continue;
        done.push_back(root);
        record_root(root);
    }
    if (remember && is_valid_workspace_root(remember->root)) {
        if (auto text = portable_relative_path(remember->relative_path)) {
            // Gives the remembered node's root an entry even when it was not among the roots
            // stored above.
            if (!holds_root(done, remember->root)) record_root(remember->root);
            saved.selected = SavedWorkspaceNode{remember->root, std::move(*text)};
        }
    }
    normalize_workspace_tree(saved);
}

}  // namespace quillmark
