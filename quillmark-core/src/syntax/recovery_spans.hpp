// Where error recovery ran in a parsed tree, as the reparse of an edited document must know it:
// the spans it reads afresh so that recovery settles as in a parse from scratch.
#pragma once

#include <tree_sitter/api.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace quillmark::syntax_detail {

// Each ERROR node and MISSING token with the token that ended its recovery: [node start, end of
// the first token after the node that is not an extra (a comment)]. Without `within`, those the
// tree holds outside other ERROR nodes, in tree order; with it, every one that meets one of the
// spans (touching counts), sorted and without repeats. One analysis walks the tree once and seeks
// each token once, however many errors it holds.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> recovery_spans(
    const TSTree* tree, const std::vector<std::pair<std::size_t, std::size_t>>* within = nullptr);

}  // namespace quillmark::syntax_detail
