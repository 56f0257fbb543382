#include "syntax/recovery_spans.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "syntax/tree_passes.hpp"

// ts_node_first_child_for_byte for goals that never decrease, resuming each node's listing where
// the goal before left it (third_party/grammars/forward_seek.c).
extern "C" {
struct QuillmarkTsSeeker;
QuillmarkTsSeeker* quillmark_ts_seeker_new(void);
void quillmark_ts_seeker_delete(QuillmarkTsSeeker* seeker);
TSNode quillmark_ts_seek_first_child_for_byte(QuillmarkTsSeeker* seeker, TSNode node, uint32_t goal);
}

namespace quillmark::syntax_detail {
namespace {

using ByteSpan = std::pair<std::size_t, std::size_t>;

struct SeekerDelete {
    void operator()(QuillmarkTsSeeker* seeker) const { quillmark_ts_seeker_delete(seeker); }
};

// The ends of the first tokens after places that never go back.
class TokenSeeker {
public:
    explicit TokenSeeker(TSNode root) : root_(root), seeker_(quillmark_ts_seeker_new()) {}

    // The end of the first token that ends after `at` and is not an extra, or `at`.
    std::size_t end_of_token_after(std::size_t at) {
        while (true) {
            TSNode token = root_;
            while (ts_node_child_count(token) > 0) {
                const TSNode child =
                    quillmark_ts_seek_first_child_for_byte(seeker_.get(), token, static_cast<uint32_t>(at));
                if (ts_node_is_null(child)) return at;
                token = child;
            }
            const std::size_t end = ts_node_end_byte(token);
            if (end <= at || !ts_node_is_extra(token)) return std::max(at, end);
            at = end;
        }
    }

private:
    TSNode root_;
    std::unique_ptr<QuillmarkTsSeeker, SeekerDelete> seeker_;
};

// The nodes taken, each as [start, end]: the ends become those of the tokens after them, sought in
// ascending order.
void extend_to_tokens_after(TSNode root, std::vector<ByteSpan>& found) {
    std::vector<std::uint32_t> order(found.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::sort(order, {}, [&](std::uint32_t i) { return found[i].second; });
    TokenSeeker seeker(root);
    for (const std::uint32_t i : order) found[i].second = seeker.end_of_token_after(found[i].second);
}

bool is_recovery(TSNode node) { return ts_node_is_error(node) || ts_node_is_missing(node); }

}  // namespace

std::vector<ByteSpan> recovery_spans(const TSTree* tree, const std::vector<ByteSpan>* within) {
    std::vector<ByteSpan> found;
    const TSNode root = ts_tree_root_node(tree);
    if (!ts_node_has_error(root)) return found;
    if (within) {
        // A node without an error holds none either, so the walk does not enter it.
        const std::vector<ByteSpan> runs = joined_runs(*within);
        for_each_node_meeting_any(
            root, runs,
            [&](TSNode node, const TSTreeCursor&) {
                if (is_recovery(node)) found.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node));
            },
            [](TSNode node) { return ts_node_has_error(node); });
        extend_to_tokens_after(root, found);
        std::ranges::sort(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    while (true) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        if (is_recovery(node)) {
            found.emplace_back(ts_node_start_byte(node), ts_node_end_byte(node));
        } else if (ts_node_has_error(node) && ts_tree_cursor_goto_first_child(&cursor)) {
            continue;
        }
        bool more = true;
        while (more && !ts_tree_cursor_goto_next_sibling(&cursor)) more = ts_tree_cursor_goto_parent(&cursor);
        if (!more) break;
    }
    ts_tree_cursor_delete(&cursor);
    extend_to_tokens_after(root, found);
    return found;
}

}  // namespace quillmark::syntax_detail
