// Our highlight iterator over tree-sitter queries (the C runtime has none): one combined query
// built from a language's injections, locals and highlights texts, text predicates evaluated on
// the captured text, local definitions and references tracked through scopes, and nested
// highlights flattened into spans of the innermost kind. Injections are compiled, never followed.
// A configuration is immutable once compiled and may be shared; a pass needs its own query cursor.
#pragma once

#include <tree_sitter/api.h>
#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark::syntax_detail {

class HighlightConfiguration;

// The configuration, or the query error rendered as "Query error at {row}:{column}. {kind}{message}"
// (an incompatible grammar renders as its message alone).
[[nodiscard]] std::expected<std::shared_ptr<const HighlightConfiguration>, std::string> compile_highlight_configuration(
    const TSLanguage* language, std::string_view highlights, std::string_view injections, std::string_view locals);

[[nodiscard]] const TSLanguage* configuration_language(const HighlightConfiguration& configuration);

// Appends the spans of one pass over `tree` (parsed from `text` with the configuration's grammar),
// in document order. Predicates and local names read only the text of their nodes. With a byte
// range, only captures of nodes that meet [from, to) are taken (see `match_extent`). A stop request
// ends the pass early, leaving the spans incomplete.
void highlight_tree(const HighlightConfiguration& configuration, const TSTree* tree, const TextSource& text,
                    TSQueryCursor* cursor, std::vector<HighlightSpan>& spans, std::size_t from = 0,
                    std::size_t to = std::numeric_limits<uint32_t>::max(), const std::stop_token& stop = {});

// Whether the configuration tracks local definitions and references, whose highlights depend on
// text anywhere in their scope.
[[nodiscard]] bool configuration_has_locals(const HighlightConfiguration& configuration);

// The extent of every node captured by a match of the query that meets [from, to), predicates not
// applied; [from, to) itself when there is none. A match whose root meets the range may capture
// nodes outside it; once the range covers them all, a pass over the range yields exactly the spans
// that a pass over the whole tree yields there.
[[nodiscard]] std::pair<std::size_t, std::size_t> match_extent(const HighlightConfiguration& configuration,
                                                               const TSTree* tree, TSQueryCursor* cursor,
                                                               std::size_t from, std::size_t to);

}  // namespace quillmark::syntax_detail
