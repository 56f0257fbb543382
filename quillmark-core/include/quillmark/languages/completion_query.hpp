// Function completion and parameter hints from a completion word list: the word being typed
// before the caret and the list's words that extend it, and the innermost call still open at the
// caret with its signatures and active argument. Pure; offsets are byte offsets.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/languages/completion_api.hpp"

namespace quillmark {

inline constexpr std::size_t completion_candidate_limit = 200;

struct CompletionCandidates {
    std::string prefix;
    std::vector<std::string> candidates;
    std::size_t start = 0;
    std::size_t caret = 0;
    bool more = false;
};

struct ParameterHint {
    std::string name;
    std::vector<std::string> signatures;
    std::vector<std::vector<std::string>> parameters;
    std::size_t active_parameter = 0;
};

[[nodiscard]] CompletionCandidates completion_candidates(const CompletionApi& api, std::string_view text,
                                                         std::size_t caret);
[[nodiscard]] std::optional<ParameterHint> parameter_hint_at_caret(const CompletionApi& api, std::string_view text,
                                                                   std::size_t caret);
// The text from offset on begins with word, which ends at or before bound on a character boundary.
[[nodiscard]] bool text_at_equals(std::string_view text, std::size_t offset, std::size_t bound, std::string_view word);
[[nodiscard]] ApiKeyword make_api_function(std::string name, std::vector<std::string> parameters,
                                           std::string description);

// The small list built in for Raku.
[[nodiscard]] CompletionApi raku_completion_api();
// The imported list of the language (ASCII case ignored), else Raku's own, else none.
[[nodiscard]] std::optional<CompletionApi> language_completion_keywords(std::span<const CompletionApi> apis,
                                                                        std::string_view language_name);

}  // namespace quillmark
