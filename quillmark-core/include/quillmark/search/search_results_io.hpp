// Search Results on disk: the "quillmark.search-results" archive (the one form that can be read
// back), the CSV and plain-text exports, the checks every archive passes both ways, and the
// resolution of imported records into local paths with an availability. The export and import
// bodies here are what the window's background threads run; they touch no window state.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmark/search/search_results.hpp"

namespace quillmark {

inline constexpr std::string_view results_archive_schema = "quillmark.search-results";
inline constexpr std::uint32_t results_archive_version = 1;
inline constexpr std::size_t results_archive_text_limit = 65'536;
inline constexpr std::size_t results_archive_record_limit = 100'000;
inline constexpr std::size_t results_archive_path_limit = 32'768;
inline constexpr std::size_t results_archive_match_limit = 262'144;
inline constexpr std::uint64_t results_import_size_limit = 67'108'864;
inline constexpr std::uint64_t results_export_size_limit = 134'217'728;
inline constexpr std::size_t results_export_buffer_size = 8'192;

enum class SearchPathStyle : std::uint8_t { unix, windows };
[[nodiscard]] std::string_view search_path_style_name(SearchPathStyle style);

struct PortableSearchPath {
    SearchPathStyle style = SearchPathStyle::unix;
    std::string value;
    friend bool operator==(const PortableSearchPath&, const PortableSearchPath&) = default;
};

struct SearchResultRecord {
    std::optional<PortableSearchPath> path;
    std::string display_path;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::uint64_t byte_start = 0;
    std::uint64_t byte_end = 0;
    std::string match_text;
    std::string context;
    std::optional<SearchResultFileFingerprint> fingerprint;
    friend bool operator==(const SearchResultRecord&, const SearchResultRecord&) = default;
};

struct SearchResultsArchive {
    std::string schema = std::string(results_archive_schema);
    std::uint32_t version = results_archive_version;
    SearchResultsQuery query;
    std::string title;
    std::vector<SearchResultRecord> results;
    friend bool operator==(const SearchResultsArchive&, const SearchResultsArchive&) = default;
};

enum class SearchResultsExportFormat : std::uint8_t { text = 0, csv = 1, json = 2 };

struct SearchResultsFileError {
    enum class Kind : std::uint8_t {
        io,
        malformed_json,
        unsupported_schema,
        file_too_large,
        too_many_records,
        field_too_long,
        invalid_byte_range,
    };
    Kind kind = Kind::io;
    std::string text;  // the displayed text
};
[[nodiscard]] SearchResultsFileError results_io_error(std::string_view detail);

// The bytes a writer of this unit produces go through one of these; a refused write is an
// error of the `io` kind with the given text.
class ResultsOutput {
public:
    virtual ~ResultsOutput() = default;
    [[nodiscard]] virtual std::expected<void, std::string> write(std::string_view bytes) = 0;
};

// For every open document: its path, if any, and whether it has no unsaved changes.
struct OpenDocumentFile {
    std::optional<std::filesystem::path> path;
    bool clean = false;
};
using OpenDocumentFiles = std::map<DocumentId, OpenDocumentFile>;

// The fingerprint of a file's metadata (nanoseconds of its modification time; absent before 1970).
[[nodiscard]] SearchResultFileFingerprint file_fingerprint(const struct stat& metadata);
[[nodiscard]] std::optional<SearchResultFileFingerprint> read_file_fingerprint(const std::filesystem::path& path);

// Whether a path is absolute by Windows rules: a drive letter and a root, a UNC path
// (`\\server\share`), or a long-path (`\\?\`) or device (`\\.\`) prefix.
[[nodiscard]] bool is_windows_absolute_path(std::string_view path);

// How an imported `windows` path may be used, decided from its text alone so that an import never
// contacts another host: `remote` (a UNC share: left unverified, opened only when the user asks),
// `unsafe` (empty, over the path limit, a NUL, not absolute, a `..` component, `.` after `\\?\`, a
// device path `\\.\`, GLOBALROOT, a reserved device name or an alternate stream `:name`), else
// `local`. On this platform `windows` paths are never local; this is the rule a Windows build
// applies to them.
enum class WindowsImportPath : std::uint8_t { local, remote, unsafe };
[[nodiscard]] WindowsImportPath classify_windows_import_path(std::string_view path);

[[nodiscard]] SearchResultsArchive build_results_archive(std::string title, SearchResultsQuery query,
                                                         const std::vector<SearchResultHit>& hits,
                                                         const OpenDocumentFiles& documents);
[[nodiscard]] std::optional<SearchResultsFileError> validate_results_archive(const SearchResultsArchive& archive);

[[nodiscard]] std::string to_json_string_literal(std::string_view text);
[[nodiscard]] std::expected<void, SearchResultsFileError> write_results_csv(
    ResultsOutput& out, const std::array<std::string_view, 15>& fields);
[[nodiscard]] std::expected<void, SearchResultsFileError> write_text_export(const SearchResultsArchive& archive,
                                                                            ResultsOutput& out);
[[nodiscard]] std::expected<void, SearchResultsFileError> write_csv_export(const SearchResultsArchive& archive,
                                                                           ResultsOutput& out);
[[nodiscard]] std::expected<void, SearchResultsFileError> write_json_archive(const SearchResultsArchive& archive,
                                                                             ResultsOutput& out);
[[nodiscard]] std::expected<SearchResultsArchive, SearchResultsFileError> parse_results_archive(std::string_view bytes);

struct ImportedRecordCheck {
    std::optional<std::filesystem::path> local_path;
    SearchResultAvailability availability = SearchResultAvailability::unverified;
    friend bool operator==(const ImportedRecordCheck&, const ImportedRecordCheck&) = default;
};
[[nodiscard]] ImportedRecordCheck check_imported_record(const SearchResultRecord& record);

// The path with `extension` appended when it has a non-empty stem and no (or an empty) extension.
[[nodiscard]] std::filesystem::path add_missing_extension(const std::filesystem::path& path,
                                                          std::string_view extension);
// txt, csv or json by the path's extension (ASCII case ignored); nothing for any other.
[[nodiscard]] std::optional<SearchResultsExportFormat> export_format_for(const std::filesystem::path& path);

struct SearchResultsExportRequest {
    std::string title;
    SearchResultsQuery query;
    std::shared_ptr<const std::vector<SearchResultHit>> results;
    OpenDocumentFiles documents;
    std::filesystem::path destination;
    SearchResultsExportFormat format = SearchResultsExportFormat::json;
    std::uint64_t size_limit = results_export_size_limit;
};
// The export thread's work: the archive checked, then written atomically through an 8 KiB
// buffer; the error text on failure, with the destination untouched.
[[nodiscard]] std::expected<void, std::string> export_search_results_file(const SearchResultsExportRequest& request);

struct ImportedSearchResult {
    SearchResultRecord record;
    ImportedRecordCheck check;
};
struct SearchResultsImport {
    SearchResultsQuery query;
    std::string title;
    std::vector<ImportedSearchResult> entries;
};
// The import thread's work: read (at most `size_limit` bytes), parse, check, resolve.
[[nodiscard]] std::expected<SearchResultsImport, std::string> import_search_results_file(
    const std::filesystem::path& path, std::uint64_t size_limit = results_import_size_limit);

struct ImportedResultsView {
    SearchResultsState state;
    std::size_t changed = 0;
    std::size_t missing = 0;
    std::size_t unavailable = 0;
};
// The imported hits grouped under "Imported Search Results — {title}", with the counts of the report.
[[nodiscard]] ImportedResultsView imported_results_state(SearchResultsImport imported);
// "Imported {} Search Results: {} changed, {} missing, {} unavailable; files open only when explicitly activated"
[[nodiscard]] std::string imported_results_status(const ImportedResultsView& view);

// The Copy text: the title, then per group "{label} ({n} match(es))" and its hits as
// "  {line}:{column}  {context}", joined with line feeds.
[[nodiscard]] std::string search_results_copy_text(const SearchResultsState& state);

}  // namespace quillmark
