// The grammars compiled into this program (the table is generated at configure time from
// third_party/grammars) and their query texts, looked up by language.
#pragma once

#include <tree_sitter/api.h>
#include <span>
#include <string_view>

#include "quillmark/languages/language.hpp"

namespace quillmark::grammars {

struct GrammarRecord {
    const char* language;     // LanguageId enumerator name, or "markdown_inline"
    const char* entry_point;  // tree_sitter_…
    const TSLanguage* (*load)();
    std::string_view highlights;
    std::string_view injections;
    std::string_view locals;
};

[[nodiscard]] std::span<const GrammarRecord> grammar_records();

// The record of a language's grammar, or null when it has none in this build.
[[nodiscard]] const GrammarRecord* grammar_for(LanguageId language);
[[nodiscard]] const GrammarRecord* markdown_inline_grammar();

}  // namespace quillmark::grammars
