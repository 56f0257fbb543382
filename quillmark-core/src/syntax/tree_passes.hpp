// The structural passes over a parsed syntax tree: fold regions and outline symbols. Both read
// node kinds and field names of the grammar in use; results are sorted and deduplicated.
#pragma once

#include <tree_sitter/api.h>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark::syntax_detail {

[[nodiscard]] std::vector<FoldRegion> collect_fold_regions(LanguageId language, TSNode root);
[[nodiscard]] std::vector<OutlineSymbol> collect_outline(LanguageId language, TSNode root, const TextSource& text);

}  // namespace quillmark::syntax_detail
