// What the completion commands offer: the document's words that extend the word before the caret,
// the file-system entries that extend a path typed before the caret, and the merged list of
// automatic completion. Pure; offsets are byte offsets. Listing a folder is the caller's (it may
// not answer), so path completion is split into the token, the folder to list and the filter.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/editor_preferences.hpp"

namespace quillmark {

inline constexpr std::size_t word_completion_byte_limit = 4'194'304;
inline constexpr std::size_t word_completion_word_limit = 50'000;
inline constexpr std::size_t completion_item_limit = 200;
inline constexpr std::size_t path_completion_entry_limit = 10'000;

struct WordCompletions {
    std::string prefix;
    std::size_t start = 0;  // where the prefix begins
    std::vector<std::string> candidates;
    bool truncated = false;
};

// The distinct words (two characters or more) of the text's first 4 MiB that extend the word
// before the caret, the ones that begin with it exactly as typed first.
[[nodiscard]] WordCompletions collect_word_completions(std::string_view text, std::size_t caret);

// The path typed before the caret, split at its last separator.
struct PathToken {
    std::string token;        // the whole path token
    std::string folder_part;  // up to and including the last separator, as typed
    std::string name_prefix;  // after it
    char separator = '/';
};

// The token of the line's text before the caret: after an unclosed double quote, else after an
// unclosed single quote, else after the last white space. None without a separator.
[[nodiscard]] std::optional<PathToken> path_completion_token(std::string_view line_before_caret);

// The folder the typed folder part names: "~/" under the home folder, separators only the root,
// absolute paths as they are, others under the base folder.
[[nodiscard]] std::filesystem::path path_completion_folder(const PathToken& token, const std::filesystem::path& base,
                                                           const std::filesystem::path& home);

struct FolderEntry {
    std::string name;
    bool is_folder = false;  // a folder, not a link to one
};

// The entries (at most the first 10,000) whose names extend the name prefix, ignoring case, as
// the folder part followed by the name (and the separator for folders); sorted, at most 200.
[[nodiscard]] std::vector<std::string> path_completion_candidates(const PathToken& token,
                                                                  const std::vector<FolderEntry>& entries);

// One source's result for automatic completion.
struct CompletionSourceResult {
    std::size_t prefix_characters = 0;
    std::size_t start = 0;
    std::vector<std::string> candidates;
    bool truncated = false;
};

struct AutomaticCompletion {
    std::vector<std::string> items;
    std::size_t start = 0;
    bool truncated = false;
};

// The popup's items for the typed prefix, or none when the prefix is too short or nothing matches.
[[nodiscard]] std::optional<AutomaticCompletion> automatic_completion_items(
    CompletionSource source, std::size_t minimum_prefix, const CompletionSourceResult& words,
    const std::optional<CompletionSourceResult>& functions);

// The bytes of the signature that the parameter tip draws bold: in its first line, after the
// function's name, each parameter name of the overload is searched in order from the end of the
// one before; the first found that equals the active parameter's name. None when a name is missing.
struct TipHighlight {
    std::size_t start = 0, end = 0;
    friend bool operator==(const TipHighlight&, const TipHighlight&) = default;
};
[[nodiscard]] std::optional<TipHighlight> parameter_tip_highlight(std::string_view signature, std::string_view name,
                                                                  const std::vector<std::string>& parameters,
                                                                  std::size_t active_parameter);

}  // namespace quillmark
