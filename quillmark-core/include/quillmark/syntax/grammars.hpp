// What this build knows of the tree-sitter grammars: which languages have one, its ABI version, and
// whether a node kind or field name exists in it. Used by the grammar contract checks and reports.
#pragma once

#include <optional>
#include <string_view>

#include "quillmark/languages/language.hpp"

namespace quillmark {

// A language's grammar, or the Markdown inline grammar that Markdown uses beside its block grammar.
struct GrammarRef {
    LanguageId language = LanguageId::plain_text;
    bool markdown_inline = false;
};

[[nodiscard]] bool has_grammar(LanguageId language);
[[nodiscard]] std::optional<std::string_view> grammar_entry_point(GrammarRef grammar);
[[nodiscard]] std::optional<unsigned> grammar_abi_version(GrammarRef grammar);
// The highlight query text the grammar is configured with (composed ones as composed).
[[nodiscard]] std::optional<std::string_view> grammar_highlight_query(GrammarRef grammar);
[[nodiscard]] bool grammar_has_node_kind(GrammarRef grammar, std::string_view kind);
[[nodiscard]] bool grammar_has_field(GrammarRef grammar, std::string_view field);

// The query texts a grammar's highlight configuration is built from; an absent query is empty.
struct GrammarQueries {
    std::string_view highlights;
    std::string_view injections;
    std::string_view locals;
};
[[nodiscard]] std::optional<GrammarQueries> grammar_queries(GrammarRef grammar);

}  // namespace quillmark
