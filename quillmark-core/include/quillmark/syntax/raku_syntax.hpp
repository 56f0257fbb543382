// The Raku highlighter: a one-pass keyword lexer (Raku has no grammar here) that yields spans for
// strings, comments, variables, numbers, keywords and declared names, folds for multi-line brace
// pairs and outline symbols for names after a declarator word. Analyses at most the first 4 MiB;
// at most 100,000 spans, 10,000 folds and 10,000 symbols.
#pragma once

#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

inline constexpr std::size_t raku_analysis_byte_limit = 4 * 1024 * 1024;
inline constexpr std::size_t raku_span_limit = 100'000;
inline constexpr std::size_t raku_fold_limit = 10'000;
inline constexpr std::size_t raku_symbol_limit = 10'000;
inline constexpr std::size_t raku_brace_stack_limit = 4'096;

[[nodiscard]] SyntaxAnalysis highlight_raku(const TextSource& text);

}  // namespace quillmark
