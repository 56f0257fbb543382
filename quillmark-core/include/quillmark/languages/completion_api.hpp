// Auto-completion word lists (one per language name, free text) as the settings hold them,
// and their load normalisation: trimmed language, keywords with a name sorted by bytes,
// empty lists dropped, one list per language without ASCII case (the first wins).
#pragma once

#include <string>
#include <vector>

namespace quillmark {

struct ApiOverload {
    std::string return_value;
    std::string description;
    std::vector<std::string> parameters;
    bool operator==(const ApiOverload&) const = default;
};

struct ApiKeyword {
    std::string name;
    bool function = false;
    std::vector<ApiOverload> overloads;
    bool operator==(const ApiKeyword&) const = default;
};

struct CompletionApi {
    std::string language;
    bool ignore_case = false;
    std::string start_function;
    std::string stop_function;
    std::string parameter_separator;
    std::string additional_word_characters;
    std::vector<ApiKeyword> keywords;
    bool operator==(const CompletionApi&) const = default;
};

void normalize_completion_apis(std::vector<CompletionApi>& apis);

}  // namespace quillmark
