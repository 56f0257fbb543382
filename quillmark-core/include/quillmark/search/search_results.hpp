// Search results as the program holds them: the query that produced them, the hits, their
// grouping by file or document, the rows of the results list, the list's selection, and the texts
// the Search Results panel shows. Built on the window thread; a built state is never changed, so
// work that holds an older one reads a stable snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quillmark/documents/document_names.hpp"
#include "quillmark/search/file_search.hpp"
#include "quillmark/search/find_commands.hpp"
#include "quillmark/search/search_query.hpp"

namespace quillmark {

inline constexpr std::size_t search_results_selection_limit = 10'000;

struct SearchResultsQuery {
    std::string text;
    SearchMode mode = SearchMode::normal;
    bool case_sensitive = false;
    bool whole_word = false;
    bool dot_matches_newline = false;
    std::string scope;
    friend bool operator==(const SearchResultsQuery&, const SearchResultsQuery&) = default;
};

struct SearchResultFileFingerprint {
    std::uint64_t byte_len = 0;
    std::optional<std::uint64_t> modified_unix_nanos;
    friend bool operator==(const SearchResultFileFingerprint&, const SearchResultFileFingerprint&) = default;
};

enum class SearchResultAvailability : std::uint8_t {
    current,
    changed,
    missing,
    unverified,
    unsupported_platform_path,
    unsafe_path,
};
[[nodiscard]] std::string_view availability_word(SearchResultAvailability availability);
// The word of an optional availability: "unverified" when unset.
[[nodiscard]] std::string_view availability_word(std::optional<SearchResultAvailability> availability);

struct DocumentTarget {
    DocumentId id = 0;
    friend bool operator==(const DocumentTarget&, const DocumentTarget&) = default;
};
struct FileTarget {
    std::filesystem::path path;
    friend bool operator==(const FileTarget&, const FileTarget&) = default;
};
struct UnresolvedTarget {
    std::string text;
    friend bool operator==(const UnresolvedTarget&, const UnresolvedTarget&) = default;
};
using SearchResultTarget = std::variant<DocumentTarget, FileTarget, UnresolvedTarget>;

struct SearchResultHit {
    std::optional<SearchResultFileFingerprint> fingerprint;
    std::string display_path;
    std::string match_text;
    std::string context;
    SearchResultTarget target;
    std::uint64_t byte_start = 0;
    std::uint64_t byte_end = 0;
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    std::optional<SearchResultAvailability> availability;
    friend bool operator==(const SearchResultHit&, const SearchResultHit&) = default;
};

// The key of a file group. File paths compare component by component: `\` and `/` both
// separate, repeated separators and `.` components are ignored, names compare exactly; under the
// long-path prefix `\\?\` only `\` separates and every component counts.
using SearchResultGroupKey = SearchResultTarget;
[[nodiscard]] bool group_keys_equal(const SearchResultGroupKey& a, const SearchResultGroupKey& b);

struct SearchResultGroup {
    std::string label;
    std::vector<std::size_t> hits;
    SearchResultGroupKey key;
};

struct SearchResultsState {
    std::string title;
    SearchResultsQuery query;
    std::vector<SearchResultGroup> groups;
    std::vector<std::size_t> group_of_hit;
    std::shared_ptr<const std::vector<SearchResultHit>> results =
        std::make_shared<const std::vector<SearchResultHit>>();
};

[[nodiscard]] SearchResultsState group_results_by_path(std::string title, SearchResultsQuery query,
                                                       std::vector<SearchResultHit> hits);

enum class SearchResultRowKind : std::uint8_t { file_header = 0, match = 1 };
struct SearchResultRow {
    SearchResultRowKind kind = SearchResultRowKind::file_header;
    std::size_t index = 0;
    friend auto operator<=>(const SearchResultRow&, const SearchResultRow&) = default;
};

struct SearchResultsSelection {
    std::optional<std::size_t> anchor_position;
    std::optional<std::size_t> focus_position;
    std::optional<SearchResultRow> anchor_row;
    std::optional<SearchResultRow> focused_row;
    std::set<SearchResultRow> selected;
    friend bool operator==(const SearchResultsSelection&, const SearchResultsSelection&) = default;
};

enum class SelectMode : std::uint8_t { replace = 0, toggle = 1, extend = 2 };
enum class SelectAnswer : std::uint8_t { changed, unchanged, limit_reached };

[[nodiscard]] bool selection_sets_differ(const std::set<SearchResultRow>& a, const std::set<SearchResultRow>& b);
[[nodiscard]] SelectAnswer select_search_result_rows(SearchResultsSelection& selection,
                                                     const std::vector<SearchResultRow>& rows, std::size_t position,
                                                     SelectMode mode);

// The list's rows: each group's header, then its hits unless the group is collapsed.
[[nodiscard]] std::vector<SearchResultRow> build_search_result_rows(const SearchResultsState& state,
                                                                    const std::set<std::size_t>& collapsed);
// Brings the selection's positions up to date with rebuilt rows; the focus of a hidden match
// moves to its group's header.
void fix_selection_after_rebuild(SearchResultsSelection& selection, const std::vector<SearchResultRow>& rows,
                                 const std::vector<std::size_t>& group_of_hit);

// 0 with results; 1 without a title; 3 for a replacement report; 2 otherwise.
[[nodiscard]] int search_results_empty_state(const SearchResultsState& state);
[[nodiscard]] std::string search_results_summary_text(const SearchResultsState& state);
[[nodiscard]] std::string search_results_title_text(const SearchResultsState& state);
[[nodiscard]] std::string search_result_state_words(const SearchResultsSelection& selection,
                                                    const SearchResultRow& row);
// The accessible texts of a header and a match row: the state words, then what the row shows.
[[nodiscard]] std::string search_result_header_text(const SearchResultsState& state,
                                                    const SearchResultsSelection& selection,
                                                    const std::set<std::size_t>& collapsed, std::size_t group);
[[nodiscard]] std::string search_result_position_text(const SearchResultsState& state,
                                                      const SearchResultsSelection& selection, std::size_t hit);
// What the rows show: selection and focus are drawn, not written (the 124-wide position label has
// no room for them): a header reads "{Collapsed|Expanded}, {label} — {n} matches", a match row
// "{line}:{column}", with " · {state}" when the hit has one.
[[nodiscard]] std::string search_result_header_label(const SearchResultsState& state,
                                                     const std::set<std::size_t>& collapsed, std::size_t group);
[[nodiscard]] std::string search_result_position_label(const SearchResultsState& state, std::size_t hit);
[[nodiscard]] std::string search_results_navigation_text(const SearchResultsState& state,
                                                         const SearchResultsSelection& selection,
                                                         const std::vector<SearchResultRow>& rows);
[[nodiscard]] std::string selection_limit_text();

// The list's navigation keys and the position each one moves the focus to.
enum class ResultsNavigationKey : std::uint8_t { down, up, home, end, page_down, page_up };
[[nodiscard]] std::size_t results_navigation_target(ResultsNavigationKey key, std::optional<std::size_t> focus,
                                                    std::size_t count, std::size_t page);

// The hits of a Find in Files (with its root: paths shown relative to it) or Find in Projects run.
[[nodiscard]] std::vector<SearchResultHit> file_search_result_hits(const FileSearchHits& hits,
                                                                   const std::optional<std::filesystem::path>& root);
// One open document that Find All searches: the name its tab shows and a snapshot of its text.
struct FindAllDocument {
    DocumentId id = 0;
    std::string display_name;
    Rope text;
};
// The hits of Find All, document by document in the order given, and how many documents had any.
struct FindAllHits {
    std::vector<SearchResultHit> hits;
    std::size_t documents_with_hits = 0;
};
// Find All over open documents: every match (within `range` when given), or with
// `one_result_per_line` the first of each line. The first search that fails ends it with its error.
[[nodiscard]] std::expected<FindAllHits, SearchError> find_all_hits(
    const CompiledSearchQuery& query, std::span<const FindAllDocument> documents,
    std::optional<std::pair<std::size_t, std::size_t>> range, bool one_result_per_line);

// "{kind} — {} match(es) in {} files{ — cancelled| — result limit reached}"
[[nodiscard]] std::string file_search_results_title(std::string_view kind, const FileSearchSummary& summary);
// "{} files, {} matches, {} skipped, {} folders pruned{ (cancelled)}"
[[nodiscard]] std::string file_search_done_text(const FileSearchSummary& summary);

}  // namespace quillmark
