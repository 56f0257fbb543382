// The Folder as Workspace state that the window thread owns, and the operations that change the
// set of roots and apply indexing events. Each operation returns what the window must do besides
// (a status report, whether to show the panel, a run to start); it never starts threads or
// touches settings itself, so the rules are tested without a window. The generation counters are
// shared with the threads and only ever advanced here, on the window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/interface_preferences.hpp"
#include "quillmark/workspace/workspace_index.hpp"

namespace quillmark {

struct WorkspaceModel {
    std::vector<std::filesystem::path> roots;
    std::vector<WorkspaceRootIndex> index;
    WorkspaceNodeSet expanded;
    SharedFlag index_cancel;
    std::shared_ptr<std::atomic<std::uint64_t>> index_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> reveal_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool reindex_pending = false;
    std::string filter;
    WorkspaceSelection selection;
    bool indexing = false;
    std::string status = "No folder open";
};

// A run for the window to start on its own thread.
struct WorkspaceRun {
    std::vector<std::filesystem::path> roots;
    SharedFlag cancel;
    std::uint64_t generation = 0;
};

// What an operation asks of the window after it changed the model.
struct WorkspaceEffects {
    std::optional<std::string> report;  // the status bar text
    std::optional<bool> panel_visible;  // set_workspace_panel_visible
    std::optional<WorkspaceRun> run;    // start this indexing run
    bool monitor = false;               // bring the watcher in line with the roots
    bool save_tree_state = false;       // save_workspace_tree_state
    bool refocus = false;               // give the focus back to the editor
};

enum class ClearFilter : std::uint8_t { no, yes };

// Stops any run, advances the generation and describes the new run; nothing without roots.
[[nodiscard]] WorkspaceEffects start_workspace_indexing(WorkspaceModel& model, ClearFilter clear);

// Replaces the roots (canonical, first occurrence kept); nothing without folders.
[[nodiscard]] WorkspaceEffects set_workspace_roots(WorkspaceModel& model,
                                                   std::span<const std::filesystem::path> folders);
// The folder dialog's result (none: cancelled).
[[nodiscard]] WorkspaceEffects add_workspace_root(WorkspaceModel& model,
                                                  const std::optional<std::filesystem::path>& chosen);
[[nodiscard]] WorkspaceEffects remove_workspace_roots(WorkspaceModel& model,
                                                      std::span<const std::filesystem::path> roots,
                                                      std::uint64_t omitted);
[[nodiscard]] WorkspaceEffects close_folder_workspace(WorkspaceModel& model);
[[nodiscard]] WorkspaceEffects refresh_workspace(WorkspaceModel& model);

// A stale event changes nothing and gives no effects. `saved` is the settings' tree state.
[[nodiscard]] WorkspaceEffects apply_workspace_index_event(WorkspaceModel& model, WorkspaceIndexEvent event,
                                                           const WorkspaceTreeState& saved);

// The watcher reported these paths; a path inside a root, or holding one, asks for a refresh
// (queued while a run is in progress). Paths are compared whole component by component.
[[nodiscard]] WorkspaceEffects apply_workspace_changes(WorkspaceModel& model,
                                                       std::span<const std::filesystem::path> changed);

// The relative path of a saved text ("" is the root), or none when the text is invalid.
[[nodiscard]] std::optional<std::filesystem::path> relative_path_from_text(std::string_view text);
// The saved text of a relative path ("/" between names, "" for the root itself), or none when it
// has no valid text form.
[[nodiscard]] std::optional<std::string> portable_relative_path(const std::filesystem::path& relative);

// Stores the root's expanded folders (at most 4,096, in the set's order) as the newest entry of
// the saved roots, replacing an older entry of the same root and keeping the newest 64 entries.
// A root that cannot be stored leaves the list as it is.
void store_workspace_root_state(std::vector<SavedWorkspaceRootState>& roots, const std::filesystem::path& root,
                                const WorkspaceNodeSet& expanded);

// Writes the open roots' expanded nodes and the node to remember into the saved tree state,
// then normalises it.
void save_workspace_tree_state(const WorkspaceModel& model, WorkspaceTreeState& saved);

// What the panel's list area shows.
enum class WorkspaceListState : std::uint8_t { rows, no_folder, indexing, no_matches, unavailable };
[[nodiscard]] WorkspaceListState compute_workspace_list_state(const WorkspaceModel& model);
// The label of the empty state's one button: "Add folder…", "Clear filter" or "Refresh"; empty
// for the states that offer no action (rows, indexing).
[[nodiscard]] std::string_view workspace_panel_action_label(WorkspaceListState state);

// Whether `inner` equals `outer` or lies below it, component by component.
[[nodiscard]] bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace quillmark
