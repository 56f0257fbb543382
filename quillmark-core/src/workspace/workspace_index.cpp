/*
 * Walks workspace roots on an indexing thread and turns each into a sorted record with lookup
 * tables. run_workspace_indexing takes the roots in order: RootWalk collects entries,
 * finish_record sorts and indexes them, and running totals carry over into the next root's
 * progress. Events carry the generation they were started with, so a receiver can tell one run's
 * events from another's. A shared flag cancels the run between items and between roots. The
 * remaining functions look up entries and word the status lines.
 */
#include "quillmark/workspace/workspace_index.hpp"

#include <algorithm>
#include <numeric>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "quillmark/base/paths.hpp"
#include "quillmark/base/unicode_text.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

// Sort key of one entry, computed once so that sorting does not lower-case the same text at each
// comparison.
struct EntryKey {
    std::string parent;  // lower-cased text
    bool is_file = false;
    std::string name;  // lower-cased text
};

EntryKey entry_key(const WorkspaceEntry& entry) {
    return {workspace_lower(plain_display_text(entry.relative_path.parent_path())), entry.is_file,
            workspace_lower(plain_display_text(entry.relative_path.filename()))};
}

// Orders by parent folder, then folders before files, then name without regard to case. Under one
// parent, folder "src" comes before file "a.txt". The original path settles ties such as "Readme"
// and "readme", so distinct paths have a fixed order.
bool key_less(const EntryKey& ka, const fs::path& pa, const EntryKey& kb, const fs::path& pb) {
    if (const int c = ka.parent.compare(kb.parent); c != 0) return c < 0;
    if (ka.is_file != kb.is_file) return !ka.is_file;
    if (const int c = ka.name.compare(kb.name); c != 0) return c < 0;
    return pa.compare(pb) < 0;
}

// Sorts the entries and builds the children map on the indexing thread, so that the window
// thread lists rows from expanded folders alone.
void finish_record(WorkspaceRootIndex& record) {
    std::vector<EntryKey> keys;
    keys.reserve(record.entries.size());
    for (const WorkspaceEntry& entry : record.entries) keys.push_back(entry_key(entry));
    std::vector<std::size_t> order(record.entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Positions are sorted instead of the entries because keys and entries are parallel arrays,
    // and moving only one of them would break the pairing.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return key_less(keys[a], record.entries[a].relative_path, keys[b], record.entries[b].relative_path);
    });
    std::vector<WorkspaceEntry> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) sorted.push_back(std::move(record.entries[i]));
    record.entries = std::move(sorted);
    // The tables hold positions in entries, so they can be built only after the sorted list is in
    // place. Reordering entries later would make them wrong.
    record.children.clear();
    record.lower_paths.clear();
    record.lower_paths.reserve(record.entries.size());
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
        // Positions are added in ascending order, so each child list is already sorted. Top-level
        // entries are filed under the empty path.
        record.children[record.entries[i].relative_path.parent_path()].push_back(i);
        record.lower_paths.push_back(workspace_lower(plain_display_text(record.entries[i].relative_path)));
    }
    record.item_count = record.entries.size();
}

enum class WalkEnd : std::uint8_t { done, cancelled };

// Walks one root depth first and fills record. The root, cancel flag and sender are held by
// reference and must outlive the walk; totals_ is a copy holding the sums of the roots finished
// before.
class RootWalk {
public:
    RootWalk(const fs::path& root, const SharedFlag& cancel, std::uint64_t generation,
             Sender<WorkspaceIndexEvent>& events, WorkspaceIndexProgress totals)
        : root_(root), cancel_(cancel), generation_(generation), events_(events), totals_(totals) {
        record.root = root;
    }

    WalkEnd walk() {
        // An explicit stack of open folders replaces recursion, so deep trees do not use up the
        // call stack.
        std::vector<fs::directory_iterator> stack;
        std::error_code ec;
        fs::directory_iterator first(root_, ec);
        // An unreadable root is reported as an error in its record and does not end the whole run.
        if (ec) {
            add_error(root_, ec);
            return WalkEnd::done;
        }
        stack.push_back(std::move(first));
        while (!stack.empty()) {
            fs::directory_iterator& it = stack.back();
            if (it == fs::directory_iterator()) {
                stack.pop_back();
                continue;
            }
            // A copy is needed because the increment below replaces the entry the iterator refers
            // to, and the error path still uses it.
            const fs::directory_entry item = *it;
            std::optional<fs::directory_iterator> descend;
            const Step step = visit(item, descend);
            // The parent moves on before its child is pushed. Pushing may reallocate the stack and
            // leave the reference it dangling, so it must not be used after that.
            it.increment(ec);
            if (ec) {
                add_error(item.path().parent_path(), ec);
                // A folder that fails midway is set to its end, so the next round pops it; entries
                // already read from it stay.
                stack.back() = fs::directory_iterator();
                ec.clear();
            }
            if (step == Step::cancelled) return WalkEnd::cancelled;
            // Reaching the limit counts as done, so the entries found so far are kept, unlike
            // after a cancel.
            if (step == Step::limit) return WalkEnd::done;
            if (descend) stack.push_back(std::move(*descend));
        }
        return WalkEnd::done;
    }

    void send_progress() {
        // Adds this root's counts to those of earlier roots: 500 items before and 250 here are
        // reported as 750.
        events_.send(WorkspaceIndexProgress{generation_, totals_.root_number, totals_.root_count,
                                            totals_.items + record.entries.size(),
                                            totals_.skipped + record.skipped_count});
    }

    WorkspaceRootIndex record;

private:
    enum class Step : std::uint8_t { next, cancelled, limit };

    // Classifies one item and records it if it belongs in the index. For a folder that opens,
    // descend receives its iterator, which walk pushes; otherwise descend stays empty.
    Step visit(const fs::directory_entry& item, std::optional<fs::directory_iterator>& descend) {
        // A repository's own store is neither shown nor counted, nor walked.
        if (item.path().filename().native() == ".git") return Step::next;
        if (cancel_->load(std::memory_order_relaxed)) return Step::cancelled;
        // The type the folder listing gave (d_type) answers both questions without a stat per
        // entry; only a file system that leaves it unknown costs one.
        std::error_code ec;
        const bool link = item.is_symlink(ec);
        if (ec) {
            add_error(item.path(), ec);
            return Step::next;
        }
        // Links are counted as skipped and not followed, so one that points back up the tree
        // cannot make the walk loop. This test must precede is_directory, which would look through
        // the link.
        if (link) {
            ++record.skipped_count;
            return Step::next;
        }
        const bool folder = item.is_directory(ec);
        if (ec) {
            add_error(item.path(), ec);
            return Step::next;
        }
        // Checked before adding, so the flag is set only when a further item turns up; a root with
        // exactly the limit is not marked.
        if (record.entries.size() >= workspace_entry_limit) {
            record.limit_reached = true;
            return Step::limit;
        }
        fs::path relative = relative_to_root(item.path());
        // A path that is the root itself or lies outside it cannot be shown beneath it.
        if (relative.empty() || *relative.begin() == "..") {
            ++record.skipped_count;
            return Step::next;
        }
        // Whatever is not a folder is recorded as a file, sockets and devices included.
        record.entries.push_back({std::move(relative), !folder});
        if (record.entries.size() % workspace_progress_every == 0) send_progress();
        if (folder) {
            fs::directory_iterator inner(item.path(), ec);
            if (ec) {
                // The folder itself stays in the index without children, and is counted as skipped
                // as well.
                add_error(item.path(), ec);
            } else {
                descend = std::move(inner);
            }
        }
        return Step::next;
    }

    // The walk builds every path as the root joined with names, so the root's text is its prefix.
    fs::path relative_to_root(const fs::path& path) const {
        const std::string& text = path.native();
        const std::string& root = root_.native();
        // For root "/home/a" and path "/home/a/b/c", skip is 8 and the result is "b/c". A root
        // ending in a slash, such as "/", already includes the separator. The test for a slash
        // before the cut keeps "/home/ab" from passing as a child of "/home/a".
        const std::size_t skip = root.ends_with('/') ? root.size() : root.size() + 1;
        if (text.size() > skip && text.starts_with(root) && text[skip - 1] == '/') return fs::path(text.substr(skip));
        return path.lexically_relative(root_);
    }

    void add_error(const fs::path& path, const std::error_code& ec) {
        // The count goes on after the list of messages is full, so the skipped total stays exact.
        ++record.skipped_count;
        if (record.errors.size() < workspace_error_limit) {
            record.errors.push_back({path, fmt::format("{}: {}", ec.message(), display_path(path))});
        }
    }

    const fs::path& root_;
    const SharedFlag& cancel_;
    std::uint64_t generation_;
    Sender<WorkspaceIndexEvent>& events_;
    WorkspaceIndexProgress totals_;
};

// A reached limit takes precedence over read errors, so at most one note is shown.
std::string_view limit_suffix(const std::vector<WorkspaceRootIndex>& records) {
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return r.limit_reached; })) {
        return " (limit reached)";
    }
    if (std::any_of(records.begin(), records.end(), [](const auto& r) { return !r.errors.empty(); })) {
        return " (some items could not be read)";
    }
    return "";
}

std::pair<std::uint64_t, std::uint64_t> totals(const std::vector<WorkspaceRootIndex>& records) {
    std::uint64_t items = 0, skipped = 0;
    for (const auto& r : records) {
        items += r.item_count;
        skipped += r.skipped_count;
    }
    return {items, skipped};
}

}  // namespace

std::string workspace_lower(std::string_view text) {
    // Text that is all ASCII takes the simpler conversion; a single byte of 0x80 or above sends
    // the whole text through the Unicode one.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? ascii_lower(text) : unicode_lower(text);
}

std::optional<std::size_t> WorkspaceRootIndex::find(const fs::path& relative_path) const {
    // The empty path stands for the root, which has no entry of its own.
    if (relative_path.empty()) return std::nullopt;
    const auto siblings = children.find(relative_path.parent_path());
    if (siblings == children.end()) return std::nullopt;
    for (const std::size_t i : siblings->second) {
        // The match is exact and case-sensitive, although the siblings are sorted without regard
        // to case.
        if (entries[i].relative_path.compare(relative_path) == 0) return i;
    }
    return std::nullopt;
}

bool compare_workspace_entries(const WorkspaceEntry& a, const WorkspaceEntry& b) {
    return key_less(entry_key(a), a.relative_path, entry_key(b), b.relative_path);
}

std::uint64_t workspace_event_generation(const WorkspaceIndexEvent& event) {
    return std::visit([](const auto& e) { return e.generation; }, event);
}

SharedFlag new_shared_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Sends progress while it works and ends with one closing event, either finished or cancelled. An
// empty list of roots finishes at once with no records.
void run_workspace_indexing(std::vector<fs::path> roots, SharedFlag cancel, std::uint64_t generation,
                            Sender<WorkspaceIndexEvent> events) {
    std::vector<WorkspaceRootIndex> records;
    WorkspaceIndexProgress run{generation, 0, roots.size(), 0, 0};
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const fs::path& root = roots[i];
        std::error_code ec;
        if (!fs::is_directory(root, ec)) {
            // One root that is not a directory ends the run, and records of earlier roots are
            // dropped in favour of the error.
            events.send(WorkspaceIndexFinished{
                generation,
                {},
                fmt::format("{}: workspace root is not a directory: {}", display_path(root), root.string())});
            return;
        }
        run.root_number = i + 1;
        RootWalk walk(root, cancel, generation, events, run);
        const WalkEnd end = walk.walk();
        // Must come before the totals below are raised, because it sets item_count.
        finish_record(walk.record);
        walk.send_progress();
        // The flag is read again because it may have been set after the last item was visited.
        if (end == WalkEnd::cancelled || cancel->load()) {
            events.send(WorkspaceIndexCancelled{generation});
            return;
        }
        run.items += walk.record.item_count;
        run.skipped += walk.record.skipped_count;
        records.push_back(std::move(walk.record));
    }
    std::vector<WorkspaceRootIndex> distinct;
    for (auto& record : records) {
        // Keeps the first record of each root: roots A, B, A finish as A, B.
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const auto& kept) { return kept.root.compare(record.root) == 0; })) {
            distinct.push_back(std::move(record));
        }
    }
    events.send(WorkspaceIndexFinished{generation, std::move(distinct), std::nullopt});
}

std::string workspace_ready_report(const std::vector<WorkspaceRootIndex>& records) {
    const auto [items, skipped] = totals(records);
    return fmt::format("Workspace ready: {} roots, {} items{}", records.size(), items, limit_suffix(records));
}

std::string workspace_ready_status(const std::vector<WorkspaceRootIndex>& records) {
    const auto [items, skipped] = totals(records);
    return fmt::format("{} roots, {} items, {} skipped{} · Watching", records.size(), items, skipped,
                       limit_suffix(records));
}

std::string workspace_progress_status(const WorkspaceIndexProgress& progress) {
    return fmt::format("Root {}/{}: {} items, {} skipped", progress.root_number, progress.root_count, progress.items,
                       progress.skipped);
}

}  // namespace quillmark
