// The Folder as Workspace index: the nodes of the tree, the record of one indexed root and the
// thread body that walks the roots. A run owns its copy of the roots; it shares only its cancel
// flag and the event sender with the window thread, which alone judges a run's messages current
// by their generation. Paths below a root are relative, made of normal components only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/concurrency/channel.hpp"

namespace quillmark {

inline constexpr std::size_t workspace_entry_limit = 50000;
inline constexpr std::size_t workspace_error_limit = 100;
inline constexpr std::size_t workspace_progress_every = 250;

// One node of the tree: a root as held in the roots list and a path below it (empty: the root).
// Ordered by root, then relative path, each compared component by component, bytes within one.
struct WorkspaceNode {
    std::filesystem::path root;
    std::filesystem::path relative_path;

    friend bool operator==(const WorkspaceNode& a, const WorkspaceNode& b) {
        return a.root.compare(b.root) == 0 && a.relative_path.compare(b.relative_path) == 0;
    }
    friend bool operator<(const WorkspaceNode& a, const WorkspaceNode& b) {
        if (const int c = a.root.compare(b.root); c != 0) return c < 0;
        return a.relative_path.compare(b.relative_path) < 0;
    }
};
using WorkspaceNodeSet = std::set<WorkspaceNode>;

struct WorkspaceSelection {
    std::optional<WorkspaceNode> anchor;
    std::optional<WorkspaceNode> focus;
    WorkspaceNodeSet selected;
    friend bool operator==(const WorkspaceSelection&, const WorkspaceSelection&) = default;
};

struct WorkspaceEntry {
    std::filesystem::path relative_path;  // never empty
    bool is_file = false;
};

struct WorkspaceIndexError {
    std::filesystem::path path;
    std::string message;
};

// Orders folder paths component by component, as the `children` map keys them.
struct ComponentPathLess {
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const { return a.compare(b) < 0; }
};

struct WorkspaceRootIndex {
    std::filesystem::path root;
    std::vector<WorkspaceEntry> entries;  // sorted by compare_workspace_entries
    std::vector<WorkspaceIndexError> errors;
    // Each folder's direct children (the empty path: the root's) as positions in `entries`.
    std::map<std::filesystem::path, std::vector<std::size_t>, ComponentPathLess> children;
    // Each entry's relative path as lower-cased text, for the quick-open filter; made with the
    // index on the indexing thread so that a keystroke only searches.
    std::vector<std::string> lower_paths;
    std::uint64_t item_count = 0;
    std::uint64_t skipped_count = 0;
    bool limit_reached = false;

    // The position of the entry with this relative path, if indexed.
    [[nodiscard]] std::optional<std::size_t> find(const std::filesystem::path& relative_path) const;
};

// Unicode lower case, with a fast path for ASCII text (most paths): same result, no ICU round trip.
[[nodiscard]] std::string workspace_lower(std::string_view text);

// Parent folder text, folders before files, name text (both Unicode lower-cased), then the paths.
[[nodiscard]] bool compare_workspace_entries(const WorkspaceEntry& a, const WorkspaceEntry& b);

struct WorkspaceIndexProgress {
    std::uint64_t generation = 0;
    std::uint64_t root_number = 0;  // 1-based
    std::uint64_t root_count = 0;
    std::uint64_t items = 0;    // this run so far, earlier roots included
    std::uint64_t skipped = 0;  // this run so far, earlier roots included
};
struct WorkspaceIndexFinished {
    std::uint64_t generation = 0;
    std::vector<WorkspaceRootIndex> records;  // one per root, in root order
    std::optional<std::string> error;         // set instead of records when a root failed
};
struct WorkspaceIndexCancelled {
    std::uint64_t generation = 0;
};
using WorkspaceIndexEvent = std::variant<WorkspaceIndexProgress, WorkspaceIndexFinished, WorkspaceIndexCancelled>;

[[nodiscard]] std::uint64_t workspace_event_generation(const WorkspaceIndexEvent& event);

using SharedFlag = std::shared_ptr<std::atomic<bool>>;
[[nodiscard]] SharedFlag new_shared_flag();

// The thread body of one indexing run: walks each root (no links followed, ".git" left out, at
// most 50,000 entries and 100 error records per root), sends Progress every 250 entries and per
// root, then Finished, or Cancelled once the flag is seen set. A failed send is ignored.
void run_workspace_indexing(std::vector<std::filesystem::path> roots, SharedFlag cancel, std::uint64_t generation,
                            Sender<WorkspaceIndexEvent> events);

// The status-bar report of a completed run: "Workspace ready: {n} roots, {items} items{suffix}",
// and the panel status that goes with it ("{n} roots, … skipped{suffix} · Watching").
[[nodiscard]] std::string workspace_ready_report(const std::vector<WorkspaceRootIndex>& records);
[[nodiscard]] std::string workspace_ready_status(const std::vector<WorkspaceRootIndex>& records);
[[nodiscard]] std::string workspace_progress_status(const WorkspaceIndexProgress& progress);

}  // namespace quillmark
