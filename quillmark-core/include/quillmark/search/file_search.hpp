// File search: which files a Find or Replace in Files run touches and how each is read. The
// request and its limits, the Filters and excluded-folder globs, nested `.gitignore` stacks,
// the pruning walk that never follows links, bounded reads with binary sniffing, the skip
// counters and warnings, and the Find in Files and Find in Projects worker bodies. Everything
// runs on the run's own worker thread; the only shared state is the cancel flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/file_search_preferences.hpp"
#include "quillmark/search/file_search_hits.hpp"
#include "quillmark/search/matching.hpp"
#include "quillmark/search/path_patterns.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark {

inline constexpr std::uint64_t file_search_default_max_file_bytes = 16'777'216;
inline constexpr std::uint64_t file_search_default_max_results = 10'000;
inline constexpr std::uint64_t file_search_max_file_bytes_bound = 134'217'728;
inline constexpr std::uint64_t file_search_max_results_bound = 1'000'000;
inline constexpr std::size_t file_pattern_max_pieces = 128;
inline constexpr std::size_t file_pattern_max_chars = 4'096;
inline constexpr std::size_t gitignore_max_files = 128;
inline constexpr std::size_t gitignore_max_lines = 4'096;
inline constexpr std::uint64_t gitignore_max_bytes = 262'144;
inline constexpr std::size_t file_search_max_warnings = 100;
inline constexpr std::size_t binary_sniff_bytes = 8'192;
inline constexpr std::uint64_t file_search_progress_every = 25;

// The `file_search` group of the settings, with its defaults.

struct FileSearchRequest {
    std::filesystem::path root;
    std::string file_filter;
    std::string excluded_folders = ".git";
    std::uint64_t max_file_bytes = file_search_default_max_file_bytes;
    std::uint64_t max_results = file_search_default_max_results;
    bool include_subfolders = true;
    bool respect_gitignore = false;
    bool skip_binary_files = false;
};

[[nodiscard]] FileSearchRequest new_file_search_request(const std::filesystem::path& root, std::string_view filter,
                                                        bool include_subfolders,
                                                        const FileSearchPreferences& preferences);

enum class FileSearchErrorKind : std::uint8_t {
    root_not_directory,
    invalid_file_filter,
    invalid_excluded_folder,
    pattern_bounds_exceeded,
    invalid_limits,
    empty_forced_filter,
    invalid_replacement,
};

struct FileSearchError {
    FileSearchErrorKind kind{};
    std::filesystem::path path;  // root_not_directory
    std::string pattern;         // the invalid pattern as typed
    std::string reason;
    SearchError replacement_error{};  // invalid_replacement
};

[[nodiscard]] std::string file_search_error_text(const FileSearchError& error);

struct CompiledFileFilter {
    GlobSet include;
    GlobSet forced;
    std::vector<std::string> forced_bases;
};

struct FolderExclusions {
    GlobSet folders;   // matched against a folder's name and relative path
    GlobSet contents;  // matched against a file's relative path
};

[[nodiscard]] std::expected<CompiledFileFilter, FileSearchError> compile_file_filters(std::string_view text);
[[nodiscard]] std::expected<FolderExclusions, FileSearchError> compile_folder_exclusions(std::string_view text);
[[nodiscard]] bool matches_name_or_path(const GlobSet& set, std::string_view relative_path, std::string_view file_name);

enum class ProjectFileClass : std::uint8_t { not_matched, matched, forced };
[[nodiscard]] ProjectFileClass classify_project_file(const CompiledFileFilter& filter,
                                                     const std::filesystem::path& path);
[[nodiscard]] bool may_hold_forced_match(const CompiledFileFilter& filter, std::string_view folder_relative_path);

struct FileSearchWarning {
    std::filesystem::path path;
    std::string message;
};

struct FileSkipCounts {
    std::uint64_t excluded_files = 0;
    std::uint64_t ignored_files = 0;
    std::uint64_t binary_files = 0;
    std::uint64_t oversized_files = 0;
    std::uint64_t io_error_files = 0;
    std::uint64_t undecodable_files = 0;
    std::uint64_t processing_error_files = 0;
    std::uint64_t traversal_errors = 0;
    std::uint64_t excluded_folders = 0;
    std::uint64_t ignored_folders = 0;
    friend bool operator==(const FileSkipCounts&, const FileSkipCounts&) = default;
};

// "none", or the non-zero counters as "{} {}" joined by ", ".
[[nodiscard]] std::string skipped_items_text(const FileSkipCounts& counts);

// What every run counts, shared by Find and Replace runs.
struct FileRunTally {
    std::vector<FileSearchWarning> warnings;  // at most 100
    std::uint64_t files_searched = 0;
    std::uint64_t files_skipped = 0;
    std::uint64_t folders_skipped = 0;
    FileSkipCounts skips;
    bool cancelled = false;
};

void push_search_warning(FileRunTally& tally, std::filesystem::path path, std::string message);

struct FileSearchSummary {
    FileSearchHits hits;
    FileRunTally tally;
    std::uint64_t matches = 0;  // hits kept
    bool result_limit_reached = false;
};

enum class FileReadRefusalKind : std::uint8_t { binary, oversized, io };
struct FileReadRefusal {
    FileReadRefusalKind kind{};
    std::string message;  // io: the system's error text
};

[[nodiscard]] std::expected<std::string, std::string> read_gitignore_bounded(const std::filesystem::path& path);
[[nodiscard]] std::expected<std::string, FileReadRefusal> read_file_for_search(const std::filesystem::path& path,
                                                                               std::uint64_t max_file_bytes,
                                                                               bool binary_test);

// Turns a file's bytes, which it may take over, into text with LF line breaks, or says why it
// cannot.
using FileTextDecoder = std::function<std::expected<std::string, std::string>(std::string&& bytes)>;
// The decoder used when none is given: the document decoder with encoding detection; line
// breaks become LF. UTF-8 bytes without CR become the text themselves.
[[nodiscard]] std::expected<std::string, std::string> decode_search_file_bytes(std::string&& bytes);

void search_file_for_matches(const std::filesystem::path& path, const CompiledSearchQuery& query,
                             std::uint64_t max_file_bytes, std::uint64_t max_results, bool binary_test,
                             FileSearchSummary& summary, const FileTextDecoder& decode = decode_search_file_bytes);

enum class WalkStep : std::uint8_t { go_on, stop };
// The per-file step of a run: the file, and whether the binary test applies to it.
using FileStep = std::function<WalkStep(const std::filesystem::path& path, bool binary_test)>;
// Called after every 25th file searched and once when the walk ends.
using WalkProgress = std::function<void()>;

// The folder walk shared by Find in Files and Replace in Files. Checks the root and limits,
// compiles the filters and exclusions, then walks and counts into the tally.
[[nodiscard]] std::expected<void, FileSearchError> walk_search_folder(const FileSearchRequest& request,
                                                                      const std::atomic<bool>& cancel,
                                                                      FileRunTally& tally, const FileStep& step,
                                                                      const WalkProgress& progress);

struct FileSearchProgress {
    std::uint64_t files_searched = 0;
    std::uint64_t matches = 0;
    std::uint64_t files_skipped = 0;
    std::uint64_t folders_skipped = 0;
};
using FileSearchProgressSink = std::function<void(const FileSearchProgress&)>;

// "{} files, {} {}, {} skipped, {} folders pruned" with "matches" or "replacements".
[[nodiscard]] std::string file_search_progress_text(const FileSearchProgress& progress, std::string_view word);

// The worker bodies of Find in Files and Find in Projects.
[[nodiscard]] std::expected<FileSearchSummary, FileSearchError> find_in_files(
    const FileSearchRequest& request, const CompiledSearchQuery& query, const std::atomic<bool>& cancel,
    const FileSearchProgressSink& progress, const FileTextDecoder& decode = decode_search_file_bytes);
[[nodiscard]] std::expected<FileSearchSummary, FileSearchError> find_in_projects(
    std::vector<std::filesystem::path> paths, std::string_view file_filter, const CompiledSearchQuery& query,
    const std::atomic<bool>& cancel, const FileSearchProgressSink& progress,
    const FileTextDecoder& decode = decode_search_file_bytes);

// "{kind} finished: {} matches; skipped: {}; {} reported issues", the status after a run.
[[nodiscard]] std::string file_search_finished_status(std::string_view kind, const FileSearchSummary& summary);

}  // namespace quillmark
