// Replace in Files and Replace in Projects on disk: each file is read, decoded in its detected
// encoding and rewritten atomically as its original bytes with only the matched ranges replaced,
// so unmatched bytes, mixed line endings and the byte-order mark stay as they were. A file that
// changed on disk since it was read, a read-only file and a file whose bytes do not survive a
// decode and encode are skipped and counted. Runs on the replacement's own worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/search/file_search.hpp"

namespace quillmark {

struct ReplaceSummary {
    std::vector<std::filesystem::path> changed_files;  // in the order they were written
    std::vector<std::uint64_t> changed_counts;         // the replacements of each changed file
    FileRunTally tally;
    std::uint64_t replacements = 0;
    std::uint64_t files_changed = 0;
};

// Called after a file was read and its new bytes made, right before they are written (tests
// change the file there to see that a newer file is never overwritten).
using BeforeReplaceWrite = std::function<void(const std::filesystem::path& path)>;

void replace_in_file_on_disk(const std::filesystem::path& path, const CompiledSearchQuery& query,
                             std::string_view replacement, std::uint64_t max_file_bytes, bool binary_test,
                             ReplaceSummary& summary, const BeforeReplaceWrite& before_write = {});

[[nodiscard]] std::expected<ReplaceSummary, FileSearchError> replace_in_files(
    const FileSearchRequest& request, const CompiledSearchQuery& query, std::string_view replacement,
    const std::atomic<bool>& cancel, const FileSearchProgressSink& progress,
    const BeforeReplaceWrite& before_write = {});
[[nodiscard]] std::expected<ReplaceSummary, FileSearchError> replace_in_projects(
    std::vector<std::filesystem::path> paths, std::string_view file_filter, const CompiledSearchQuery& query,
    std::string_view replacement, const std::atomic<bool>& cancel, const FileSearchProgressSink& progress,
    const BeforeReplaceWrite& before_write = {});

// "{} files, {} replacements in {} changed, {} skipped, {} folders pruned{}"
[[nodiscard]] std::string replace_file_search_status(const ReplaceSummary& summary);
// "{kind} finished: {} replacements in {} files, {} open tabs refreshed; skipped: {}; {} reported issues{}"
[[nodiscard]] std::string replace_finished_status(std::string_view kind, const ReplaceSummary& summary,
                                                  std::size_t tabs_refreshed);

}  // namespace quillmark
