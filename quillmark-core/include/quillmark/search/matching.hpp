// Running a CompiledSearchQuery over text: the match iterator with its whole-word and
// empty-match rules, the chunk-by-chunk literal search of a document that never joins its
// text, ranges, the next or previous match, match contexts, and bounded replace-all.
// Every function is pure and thread-safe; positions are byte offsets on character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/search/search_query.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

// A half-open byte range; empty only for regex queries.
struct SearchMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// Leftmost first, non-overlapping. A match failing the whole-word test is skipped whole; after an
// empty match the search moves one character on, and an empty match right at the end of the
// previous match is not reported. The query and the text must outlive the iterator.
class MatchIterator {
public:
    MatchIterator(const CompiledSearchQuery& query, std::string_view text);
    [[nodiscard]] std::optional<SearchMatch> next();

private:
    const CompiledSearchQuery* query_;
    std::string_view text_;
    std::size_t position_ = 0;
    std::optional<std::size_t> last_end_;
};

[[nodiscard]] std::vector<SearchMatch> find_all_matches(const CompiledSearchQuery& query, std::string_view text);

// Whether the match passes the whole-word test within the text.
[[nodiscard]] bool is_whole_word_match(std::string_view text, SearchMatch match);

// The literal search of a rope (or any text source) chunk by chunk, through a window of one chunk
// plus `literal_max_len` bytes, never joining the text. Nothing for a regex query: the caller
// then copies the text into one string and uses find_all_matches.
[[nodiscard]] std::optional<std::vector<SearchMatch>> find_matches_in_rope(const CompiledSearchQuery& query,
                                                                           const TextSource& text);

inline constexpr std::size_t capped_match_limit = 1'000'000;
struct TooManyMatches {
    std::size_t max = capped_match_limit;
};

// As find_matches_in_rope, failing as soon as a 1,000,001st match would be kept.
[[nodiscard]] std::optional<std::expected<std::vector<SearchMatch>, TooManyMatches>> find_matches_in_rope_capped(
    const CompiledSearchQuery& query, const TextSource& text);

// Calls visit with each match of a literal query, in order, until it returns false; false when
// the query is a regex query and nothing was searched. With `from` (a character boundary) the
// search starts there, as the whole-text search resumes after a match that ends at `from`.
bool visit_matches_in_rope(const CompiledSearchQuery& query, const TextSource& text,
                           const std::function<bool(SearchMatch)>& visit, std::size_t from = 0);

// Matches of the whole text that lie within [start, end); InvalidRange for a range outside the
// text or with an end inside a character.
[[nodiscard]] std::expected<std::vector<SearchMatch>, SearchError> find_matches_in_range(
    const CompiledSearchQuery& query, std::string_view text, std::size_t start, std::size_t end);
// The rope form; nothing (in the value) for a regex query.
[[nodiscard]] std::expected<std::optional<std::vector<SearchMatch>>, SearchError> find_matches_in_rope_range(
    const CompiledSearchQuery& query, const TextSource& text, std::size_t start, std::size_t end);

enum class SearchDirection : std::uint8_t { forward, backward };
enum class Wrap : std::uint8_t { no, yes };

[[nodiscard]] std::optional<SearchMatch> adjacent_match(std::span<const SearchMatch> matches, std::size_t position,
                                                        SearchDirection direction, Wrap wrap);

inline constexpr std::size_t match_context_max_chars = 160;

struct SearchMatchContext {
    std::string match_text;
    std::string context;  // the match's line, cut at 160 characters with "…"
    std::uint64_t byte_start = 0;
    std::uint64_t byte_end = 0;
    std::uint64_t line = 1;    // 1-based
    std::uint64_t column = 1;  // 1-based, in characters
    friend bool operator==(const SearchMatchContext&, const SearchMatchContext&) = default;
};

// A match as a visitor sees it: its place, and views of its whole line (without the LF) and of its
// text that are valid only during the visit.
struct MatchPlace {
    std::string_view line_text;
    std::string_view match_text;
    std::uint64_t byte_start = 0;
    std::uint64_t byte_end = 0;
    std::uint64_t line = 1;    // 1-based
    std::uint64_t column = 1;  // 1-based, in characters
};

// What of a line shows as a match's context: the line without a CR before its LF, cut at 160
// characters; `cut` when "…" follows.
struct ShownLine {
    std::string_view text;
    bool cut = false;
};
[[nodiscard]] ShownLine shown_line(std::string_view line);
void append_context(std::string& out, ShownLine line);

[[nodiscard]] SearchMatchContext match_context_of(const MatchPlace& place);

[[nodiscard]] SearchMatchContext build_match_context(std::string_view text, std::size_t start, std::size_t end);
// The rope form finds the line through the rope's line index.
[[nodiscard]] SearchMatchContext build_rope_match_context(const TextSource& text, std::size_t start, std::size_t end);
// Calls visit with each match's context, in order, until it returns false; lines and columns
// are counted on from the previous match.
void visit_matches_with_context(const CompiledSearchQuery& query, std::string_view text,
                                const std::function<bool(SearchMatchContext&&)>& visit);
// The same without making the contexts: each match's place, whose views point into `text`.
void visit_match_places(const CompiledSearchQuery& query, std::string_view text,
                        const std::function<bool(const MatchPlace&)>& visit);
// One context per match, in order.
[[nodiscard]] std::vector<SearchMatchContext> find_matches_with_context(const CompiledSearchQuery& query,
                                                                        std::string_view text);

struct ReplaceOutcome {
    std::string text;
    std::size_t count = 0;
};

// The replacement is the raw Replace with text; in regex mode a template with $n, $name,
// ${n}, ${name} and $$. Every bound is checked before any output is built.
[[nodiscard]] std::expected<ReplaceOutcome, SearchError> replace_all_matches(const CompiledSearchQuery& query,
                                                                             std::string_view text,
                                                                             std::string_view replacement);

// Called for each match in order with its replacement text and the size of the whole output.
using ReplacementVisitor = std::function<void(SearchMatch match, std::string_view expansion, std::size_t output_size)>;
// Checks every bound as replace_all_matches does, then visits each match's replacement; the
// number of matches, or the error (nothing is visited then).
[[nodiscard]] std::expected<std::size_t, SearchError> visit_replacements(const CompiledSearchQuery& query,
                                                                         std::string_view text,
                                                                         std::string_view replacement,
                                                                         const ReplacementVisitor& visit);

// The replacement of one match: the prepared text, or for a regex query the template expanded
// with the groups the match has in the whole text.
[[nodiscard]] std::expected<std::string, SearchError> expand_replacement_at(const CompiledSearchQuery& query,
                                                                            std::string_view text, SearchMatch match,
                                                                            std::string_view replacement);

struct RopeReplacementPlan {
    std::vector<SearchMatch> matches;
    std::string replacement;  // prepared
};

// Nothing for a regex query (callers use replace_all_matches on the joined text).
[[nodiscard]] std::expected<std::optional<RopeReplacementPlan>, SearchError> plan_literal_rope_replacement(
    const CompiledSearchQuery& query, const TextSource& text, std::string_view replacement);
// Nothing when the plan has no matches.
[[nodiscard]] std::expected<std::optional<ReplaceOutcome>, SearchError> apply_rope_replacement_plan(
    const RopeReplacementPlan& plan, const TextSource& text);

// Every non-overlapping occurrence of pattern, left to right, replaced.
[[nodiscard]] std::string replace_all_substrings(std::string_view text, std::string_view pattern,
                                                 std::string_view replacement);

}  // namespace quillmark
