// Our highlight iterator over tree-sitter queries (the C runtime has none): one combined query
// built from a language's injections, locals and highlights texts, text predicates evaluated on
// the captured text, local definitions and references tracked through scopes, and nested
// highlights flattened into spans of the innermost kind. Injections are compiled, never followed.
// A configuration is immutable once compiled and may be shared; a pass needs its own query cursor.
#pragma once

#include <tree_sitter/api.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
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
// range, only matches that meet [from, to) are taken; they may capture nodes outside it. A stop request
// ends the pass early, leaving the spans incomplete. With `read_outside`, it is set when a match
// of a pattern with text predicates captured a node that reaches out of [from, to]: whether that
// match holds depends on text the range does not hold.
void highlight_tree(const HighlightConfiguration& configuration, const TSTree* tree, const TextSource& text,
                    TSQueryCursor* cursor, std::vector<HighlightSpan>& spans, std::size_t from = 0,
                    std::size_t to = std::numeric_limits<uint32_t>::max(), const std::stop_token& stop = {},
                    std::atomic<bool>* read_outside = nullptr);

// Whether the configuration tracks local definitions and references, whose highlights depend on
// text anywhere in their scope.
[[nodiscard]] bool configuration_has_locals(const HighlightConfiguration& configuration);

// Calls visit(match) for every match of the query that meets [from, to), predicates not applied.
// A match whose root meets the range may capture nodes outside it.
void for_each_match(const HighlightConfiguration& configuration, const TSTree* tree, TSQueryCursor* cursor,
                    std::size_t from, std::size_t to, const std::function<void(const TSQueryMatch&)>& visit);

// Whether a pattern that captures several nodes has a text predicate: a match can then depend on
// the text of one node and capture another.
[[nodiscard]] bool configuration_has_cross_capture_predicates(const HighlightConfiguration& configuration);

// Whether a pattern's matches depend on the text of what they capture (`eq?`, `match?`, `any-of?`…).
[[nodiscard]] bool pattern_has_text_predicates(const HighlightConfiguration& configuration, uint32_t pattern);

}  // namespace quillmark::syntax_detail
