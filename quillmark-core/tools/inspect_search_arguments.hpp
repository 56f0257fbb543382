// The options the file-search subcommands of qm-inspect share: the Find dialog's search options
// and the Find in Files filters.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillmark/search/file_search.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark::inspect {

struct QueryArguments {
    SearchMode mode = SearchMode::normal;
    SearchOptions options;
    std::vector<std::string> positional;
    std::optional<std::string> replacement;
    std::string filters;
    std::string excluded = ".git";
    bool gitignore = false;
    bool subfolders = true;
    bool skip_binary = false;
    std::uint64_t max_results = file_search_default_max_results;
};

// The error text of a bad option, or nothing.
[[nodiscard]] std::optional<std::string> parse(std::span<const std::string> arguments, QueryArguments& parsed);
[[nodiscard]] std::expected<CompiledSearchQuery, std::string> compile(const std::string& pattern,
                                                                      const QueryArguments& parsed);
[[nodiscard]] FileSearchRequest file_search_request_of(const std::filesystem::path& root, const QueryArguments& parsed);

}  // namespace quillmark::inspect
