/*
 * Finds the record of a compiled-in grammar and answers questions about it. Language ids are
 * matched to records by name once, into a static table, and a `GrammarRef` leads either there or
 * to the markdown inline record. A language without a grammar gives null, nullopt or false, so
 * callers can ask about any language.
 */
#include "quillmark/syntax/grammars.hpp"

#include <array>
#include <string>

#include "syntax/grammar_table.hpp"

namespace quillmark::grammars {

namespace {

// Serialised names use hyphens where the records use underscores: a-b has to become a_b before the
// two can be compared.
std::string enumerator_name(LanguageId language) {
    std::string name(language_serialised_name(language));
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

const std::array<const GrammarRecord*, language_count>& by_language() {
    static const auto table = [] {
        // Starts with null in every slot, so a language that no record names stays null. The slots
        // point into the storage behind `grammar_records()`, which must outlive this table.
        std::array<const GrammarRecord*, language_count> rows{};
        for (LanguageId language : all_languages()) {
            const std::string name = enumerator_name(language);
            for (const auto& record : grammar_records())
                if (name == record.language) rows[static_cast<std::size_t>(language)] = &record;
        }
        return rows;
    }();
    return table;
}

}  // namespace

const GrammarRecord* grammar_for(LanguageId language) { return by_language()[static_cast<std::size_t>(language)]; }

const GrammarRecord* markdown_inline_grammar() {
    // A missing record is remembered too: the search runs once even when it yields null.
    static const GrammarRecord* record = [] -> const GrammarRecord* {
        for (const auto& r : grammar_records())
            if (std::string_view(r.language) == "markdown_inline") return &r;
        return nullptr;
    }();
    return record;
}

}  // namespace quillmark::grammars

namespace quillmark {

namespace {

const grammars::GrammarRecord* record_of(GrammarRef grammar) {
    // The inline flag takes precedence, and `language` is then not looked at.
    return grammar.markdown_inline ? grammars::markdown_inline_grammar() : grammars::grammar_for(grammar.language);
}

const TSLanguage* load(GrammarRef grammar) {
    const auto* record = record_of(grammar);
    return record ? record->load() : nullptr;
}

}  // namespace

std::optional<GrammarQueries> grammar_queries(GrammarRef grammar) {
    const auto* record = record_of(grammar);
    if (!record) return std::nullopt;
    return GrammarQueries{record->highlights, record->injections, record->locals};
}

bool has_grammar(LanguageId language) { return grammars::grammar_for(language) != nullptr; }

std::optional<std::string_view> grammar_entry_point(GrammarRef grammar) {
    const auto* record = record_of(grammar);
    if (!record) return std::nullopt;
    return record->entry_point;
}

std::optional<std::string_view> grammar_highlight_query(GrammarRef grammar) {
    const auto* record =
        grammar.markdown_inline ? grammars::markdown_inline_grammar() : grammars::grammar_for(grammar.language);
    if (!record) return std::nullopt;
    return record->highlights;
}

std::optional<unsigned> grammar_abi_version(GrammarRef grammar) {
    const TSLanguage* language = load(grammar);
    if (!language) return std::nullopt;
    return ts_language_abi_version(language);
}

bool grammar_has_node_kind(GrammarRef grammar, std::string_view kind) {
    const TSLanguage* language = load(grammar);
    if (!language) return false;
    // A grammar keeps named nodes apart from literal tokens such as "if", so both kinds are tried.
    // Symbol 0 means that the name is unknown.
    for (bool named : {true, false})
        if (ts_language_symbol_for_name(language, kind.data(), static_cast<uint32_t>(kind.size()), named) != 0)
            return true;
    return false;
}

bool grammar_has_field(GrammarRef grammar, std::string_view field) {
    const TSLanguage* language = load(grammar);
    if (!language) return false;
    return ts_language_field_id_for_name(language, field.data(), static_cast<uint32_t>(field.size())) != 0;
}

}  // namespace quillmark
