// The structural passes over a parsed syntax tree: fold regions and outline symbols. Both read
// node kinds and field names of the grammar in use. A pass runs over the whole tree, or over the
// nodes that meet a byte range (touching it counts), which is how an edited document's results are
// mended: the results of nodes away from the range are those of the previous analysis, moved.
#pragma once

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark::syntax_detail {

inline constexpr std::size_t whole_text = std::numeric_limits<std::size_t>::max();

// Never stops a walk from entering a node's children.
struct EnterAll {
    bool operator()(TSNode) const { return true; }
};

// Calls visit(node, cursor) in pre-order for every node whose extent meets [from, to], the cursor
// on the node (for its depth, which costs a walk up); the children of a node are visited only when
// enter(node) allows.
template <class Visit, class Enter = EnterAll>
void for_each_node_meeting(TSNode root, std::size_t from, std::size_t to, Visit&& visit, Enter&& enter = {}) {
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    const auto meets = [&](TSNode node) { return ts_node_start_byte(node) <= to && ts_node_end_byte(node) >= from; };
    // Children that end before `from` are stepped over in O(log n) where the tree allows. The jump
    // finds nothing when the first child that ends after the byte follows a hidden node that ends
    // after it too; the children are then walked one by one.
    const auto first_child = [&] {
        if (from > 0 && ts_tree_cursor_goto_first_child_for_byte(&cursor, static_cast<uint32_t>(from - 1)) >= 0)
            return true;
        return ts_tree_cursor_goto_first_child(&cursor);
    };
    if (meets(root)) {
        visit(root, static_cast<const TSTreeCursor&>(cursor));
        bool more = enter(root) && first_child();
        while (more) {
            const TSNode node = ts_tree_cursor_current_node(&cursor);
            bool later_siblings_may_meet = true;
            if (meets(node)) {
                visit(node, static_cast<const TSTreeCursor&>(cursor));
                if (enter(node) && first_child()) continue;
            } else if (ts_node_start_byte(node) > to) {
                later_siblings_may_meet = false;
            }
            // The next sibling, else the next sibling of the nearest parent that has one.
            while (!(later_siblings_may_meet && ts_tree_cursor_goto_next_sibling(&cursor))) {
                if (!ts_tree_cursor_goto_parent(&cursor)) {
                    more = false;
                    break;
                }
                later_siblings_may_meet = true;
            }
        }
    }
    ts_tree_cursor_delete(&cursor);
}

// Runs of bytes, apart and in order, each [first, second].
using ByteRuns = std::span<const std::pair<std::size_t, std::size_t>>;

// Sorts runs and joins those that meet or touch.
inline std::vector<std::pair<std::size_t, std::size_t>> joined_runs(
    std::vector<std::pair<std::size_t, std::size_t>> runs) {
    std::ranges::sort(runs);
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    joined.reserve(runs.size());
    for (const auto& run : runs) {
        if (!joined.empty() && run.first <= joined.back().second) {
            joined.back().second = std::max(joined.back().second, run.second);
        } else {
            joined.push_back(run);
        }
    }
    return joined;
}

// Calls visit(node, cursor) in pre-order, once, for every node whose extent meets one of the runs
// (touching counts); the children of a node are entered only when enter(node) allows. One walk
// over them all: nodes start in pre-order where none before them did, so the runs that end before
// a node's start are done with, and the walk ends when no run is left.
template <class Visit, class Enter = EnterAll>
void for_each_node_meeting_any(TSNode root, ByteRuns runs, Visit&& visit, Enter&& enter = {}) {
    std::size_t k = 0;
    const auto meets = [&](TSNode node) {
        const std::size_t start = ts_node_start_byte(node);
        while (k < runs.size() && runs[k].second < start) ++k;
        return k < runs.size() && runs[k].first <= ts_node_end_byte(node);
    };
    if (!meets(root)) return;
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    // Children that end before the next run are stepped over at once where the tree allows (see
    // `for_each_node_meeting`).
    const auto first_child = [&] {
        const std::size_t from = runs[k].first;
        if (from > 0 && ts_tree_cursor_goto_first_child_for_byte(&cursor, static_cast<uint32_t>(from - 1)) >= 0)
            return true;
        return ts_tree_cursor_goto_first_child(&cursor);
    };
    visit(root, static_cast<const TSTreeCursor&>(cursor));
    bool more = enter(root) && first_child();
    while (more) {
        if (meets(ts_tree_cursor_current_node(&cursor))) {
            const TSNode node = ts_tree_cursor_current_node(&cursor);
            visit(node, static_cast<const TSTreeCursor&>(cursor));
            if (enter(node) && first_child()) continue;
        } else if (k == runs.size()) {
            break;
        }
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                more = false;
                break;
            }
        }
    }
    ts_tree_cursor_delete(&cursor);
}

// Calls visit(node, cursor) once for every node whose extent meets one of runs[first, last) but
// not the run before them: the walks of consecutive ranges of runs together visit each node that
// meets one of the runs once, as one walk over them all does.
template <class Visit, class Enter = EnterAll>
void for_each_node_meeting_runs(TSNode root, ByteRuns runs, std::size_t first, std::size_t last, Visit&& visit,
                                Enter&& enter = {}) {
    for (std::size_t k = first; k < last; ++k) {
        for_each_node_meeting(
            root, runs[k].first, runs[k].second,
            [&](TSNode node, const TSTreeCursor& cursor) {
                // A node that meets an earlier run reaches over the gap to this one, so it meets the
                // run just before it too and was visited with that.
                if (k > 0 && ts_node_start_byte(node) <= runs[k - 1].second &&
                    ts_node_end_byte(node) >= runs[k - 1].first)
                    return;
                visit(node, cursor);
            },
            enter);
    }
}

// Calls visit(node, cursor) once for every node whose extent meets one of the runs.
template <class Visit, class Enter = EnterAll>
void for_each_node_meeting_runs(TSNode root, ByteRuns runs, Visit&& visit, Enter&& enter = {}) {
    for_each_node_meeting_runs(root, runs, 0, runs.size(), std::forward<Visit>(visit), std::forward<Enter>(enter));
}

// The fold regions of the nodes it is shown that meet one of the runs, in any order: sorted and
// without repeats at the end. A body that indentation opens folds from its header.
class FoldCollector {
public:
    FoldCollector(LanguageId language, const TSLanguage* grammar, ByteRuns runs);
    // Whether the language folds nothing.
    [[nodiscard]] bool idle() const { return idle_; }
    // The cursor is on the node.
    void visit(TSNode node, const TSTreeCursor& cursor);
    [[nodiscard]] std::vector<FoldRegion> finish();

private:
    enum Kind : char { folds = 1, body = 2, via = 4, header = 8 };
    [[nodiscard]] bool is(TSNode node, char kind) const;
    [[nodiscard]] bool meets_runs(std::size_t start, std::size_t end) const;
    [[nodiscard]] TSNode header_of(const TSTreeCursor& cursor, TSNode body) const;
    void add(TSNode header, TSNode body);

    std::vector<char> kinds_;  // by symbol, of Kind
    ByteRuns runs_;
    std::vector<FoldRegion> regions_;
    bool idle_ = true;
    bool through_via_ = false;
    bool whole_ = false;
};

// Shows `folds` the nodes meeting parts[first, last) that could fold: a node within one line holds
// no region that could.
inline void visit_fold_nodes(FoldCollector& folds, TSNode root, ByteRuns parts, std::size_t first, std::size_t last) {
    for_each_node_meeting_runs(
        root, parts, first, last, [&](TSNode node, const TSTreeCursor& cursor) { folds.visit(node, cursor); },
        [](TSNode node) { return ts_node_start_point(node).row < ts_node_end_point(node).row; });
}

struct OutlineEntry;

// The outline entries of the nodes it is shown, each node once: sorted at the end.
class OutlineCollector {
public:
    OutlineCollector(LanguageId language, const TSLanguage* grammar, const TextSource& text);
    ~OutlineCollector();
    OutlineCollector(const OutlineCollector&) = delete;
    OutlineCollector& operator=(const OutlineCollector&) = delete;
    // Whether the language declares no symbols.
    [[nodiscard]] bool idle() const;
    void visit(TSNode node, const TSTreeCursor& cursor);
    [[nodiscard]] std::vector<OutlineEntry> finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The order of fold regions: by lines, then as the tree walk meets them; equal regions are neighbours.
[[nodiscard]] bool fold_precedes(const FoldRegion& a, const FoldRegion& b);

// Folds and outline entries of the nodes meeting one of the runs, found in one walk.
struct StructureEntries;
[[nodiscard]] StructureEntries collect_structure(LanguageId language, TSNode root, const TextSource& text,
                                                 ByteRuns runs);
// Those found in the walk of parts[first, last), where `parts` are the runs cut into consecutive
// parts that cover them (see `for_each_node_meeting_runs`): the walks of consecutive ranges of the
// parts together find what one walk over the runs finds, each piece of it sorted on its own.
[[nodiscard]] StructureEntries collect_structure(LanguageId language, TSNode root, const TextSource& text,
                                                 ByteRuns runs, ByteRuns parts, std::size_t first, std::size_t last);

// Fold regions of the nodes meeting one of the runs, sorted and without repeats.
[[nodiscard]] std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root, ByteRuns runs);
// Those of the nodes meeting [from, to].
[[nodiscard]] std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root, std::size_t from = 0,
                                                           std::size_t to = whole_text);

// An outline symbol with the node that declares it, whose extent and depth order symbols that
// share a name node as a pre-order walk meets them.
struct OutlineEntry {
    OutlineSymbol symbol;
    std::size_t node_start = 0;
    std::size_t node_end = 0;
    std::uint32_t depth = 0;
};

[[nodiscard]] bool outline_entry_precedes(const OutlineEntry& a, const OutlineEntry& b);

// The symbols declared by nodes meeting one of the runs, sorted by `outline_entry_precedes`, each
// node's once, repeats of a name kept.
[[nodiscard]] std::vector<OutlineEntry> collect_outline_entries(LanguageId language, TSNode root,
                                                                const TextSource& text, ByteRuns runs);
// Those of the nodes meeting [from, to].
[[nodiscard]] std::vector<OutlineEntry> collect_outline_entries(LanguageId language, TSNode root,
                                                                const TextSource& text, std::size_t from = 0,
                                                                std::size_t to = whole_text);

struct StructureEntries {
    std::vector<FoldRegion> folds;
    std::vector<OutlineEntry> outline;
};

// The Function List's symbols: the entries in order, a symbol equal to the one before it dropped.
[[nodiscard]] std::vector<OutlineSymbol> outline_symbols(const std::vector<OutlineEntry>& entries);

}  // namespace quillmark::syntax_detail
