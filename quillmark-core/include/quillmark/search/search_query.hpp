// Search queries: the three modes, the options, the limits on the Find what and Replace with
// fields, Extended-mode escapes, and compilation into one linear-time regular expression.
// A CompiledSearchQuery is immutable and may be shared between threads; every text it
// matches is UTF-8 with LF line breaks and every position is a byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quillmark {

enum class SearchMode : std::uint8_t { normal = 0, extended = 1, regex = 2 };

// "normal", "extended" or "regex", also the serialised names.
[[nodiscard]] std::string_view search_mode_name(SearchMode mode);
[[nodiscard]] std::optional<SearchMode> search_mode_from_name(std::string_view name);

struct SearchOptions {
    bool match_case = false;
    bool whole_word = false;  // honoured in normal mode only
    bool wrap_around = false;
    bool dot_matches_newline = false;  // honoured in regex mode only
};

enum class SearchField : std::uint8_t { find_what, replace_with };

// "Find what" or "Replace with".
[[nodiscard]] std::string_view search_field_name(SearchField field);

inline constexpr std::size_t search_field_max_bytes = 65'536;
inline constexpr std::size_t search_field_max_scalars = 32'768;
inline constexpr std::size_t search_field_max_lines = 1'024;
inline constexpr std::size_t regex_query_max_bytes = 16'384;
inline constexpr std::size_t extended_max_escapes = 8'192;
inline constexpr std::size_t regex_program_size_limit = 4'194'304;
inline constexpr std::size_t regex_cache_size_limit = 1'048'576;
inline constexpr std::size_t regex_nesting_limit = 128;
inline constexpr std::size_t replacement_max_matches = 1'000'000;
inline constexpr std::size_t replacement_max_growth = 134'217'728;
inline constexpr std::size_t replacement_max_expansions = 1'000'000;

enum class SearchFieldErrorKind : std::uint8_t {
    too_many_bytes,
    too_many_scalars,
    too_many_lines,
    lone_carriage_return,
    invalid_edit_range,
    regex_too_long,
    too_many_extended_escapes,
};

struct SearchFieldError {
    SearchFieldErrorKind kind{};
    SearchField field = SearchField::find_what;
    std::uint64_t max = 0;
    friend bool operator==(const SearchFieldError&, const SearchFieldError&) = default;
};

enum class SearchErrorKind : std::uint8_t {
    invalid_regex,
    invalid_escape,
    invalid_range,
    too_many_replacement_matches,
    replacement_output_too_large,
    replacement_expansion_too_complex,
    invalid_field,
};

struct SearchError {
    SearchErrorKind kind{};
    std::string message;             // invalid_regex: the engine's message; invalid_escape: the escape's message
    std::uint64_t offset = 0;        // invalid_escape: byte offset of the backslash
    std::uint64_t max = 0;           // the limit of the too-many and too-large kinds
    SearchFieldError field_error{};  // invalid_field
    friend bool operator==(const SearchError&, const SearchError&) = default;
};

[[nodiscard]] std::string fmt_search_field_error(const SearchFieldError& error);
[[nodiscard]] std::string fmt_search_error(const SearchError& error);

struct SearchFieldMeasure {
    std::size_t bytes = 0;
    std::size_t scalars = 0;
    std::size_t lines = 1;
};

[[nodiscard]] std::expected<SearchFieldMeasure, SearchFieldError> validate_search_field(std::string_view text,
                                                                                        SearchField field);

// Every CRLF pair, then every remaining CR, becomes LF; text without CR comes back unchanged.
[[nodiscard]] std::string normalize_query_line_breaks(std::string_view text);

struct ExtendedEscapeError {
    std::size_t offset = 0;  // of the backslash
    std::string message;
    friend bool operator==(const ExtendedEscapeError&, const ExtendedEscapeError&) = default;
};

[[nodiscard]] std::expected<std::string, ExtendedEscapeError> decode_extended_escapes(std::string_view text);

// 4 × the character count; 1 when that is 0; saturating.
[[nodiscard]] std::size_t literal_match_byte_bound(std::string_view text);

// How a literal query is searched byte-wise instead of through the expression engine; the results
// are identical. A pair of rare needle bytes at fixed offsets finds candidates, which are then
// compared whole.
struct LiteralScan {
    std::string needle;
    bool fold_ascii = false;     // ASCII letters compare without case (the needle is ASCII)
    bool may_fold_wide = false;  // a k or s of the needle may match U+212A or U+017F in the text
    std::size_t rare_first = 0;  // offsets of the two rarest bytes
    std::size_t rare_second = 0;
};

// How far a match can reach across lines, so that a text can be searched a few lines at a time
// and give the matches of the whole: outside runs that cross lines freely, a match holds at most
// `line_breaks` breaks, each such run counting as one; a run crosses only whole lines that
// `crossable_line` matches from start to end (their line break left out). A line-bounded search
// keeps the last lines that a match still open at its end could reach back to.
struct MatchLineReach {
    std::size_t line_breaks = 0;
    std::shared_ptr<const re2::RE2> crossable_line;  // none: no run crosses lines
};

struct CompiledSearchQuery {
    // Upper bound of a match's length for literal (normal, extended) queries; absent for regex.
    std::optional<std::size_t> literal_max_len;
    std::shared_ptr<const re2::RE2> regex;
    bool whole_word = false;
    bool wrap_around = false;
    SearchMode mode = SearchMode::normal;
    // The byte-wise search of a literal query, when one applies.
    std::optional<LiteralScan> literal_scan;
    // No match can hold a line break, so the lines of a text can be searched apart and give the
    // same matches.
    bool within_one_line = false;
    // Nothing when no bound is known (the text is then searched whole).
    std::optional<MatchLineReach> line_reach;
    // A regex query whose every match begins with a literal of at least two bytes: the literal's
    // byte-wise search finds where the expression may match, and the engine is asked there only.
    std::optional<LiteralScan> regex_prefix;
};

// Nothing for an empty text (not an error: callers report "Enter text to find" themselves).
[[nodiscard]] std::expected<std::optional<CompiledSearchQuery>, SearchError> compile_search_query(
    std::string_view text, SearchMode mode, const SearchOptions& options);

// The query of selection search and multi-selection: normal mode, wrap around on. Callers pass
// a non-empty piece of document text of at most 1,024 characters.
[[nodiscard]] CompiledSearchQuery compile_literal_query(std::string_view text, bool match_case, bool whole_word);

// The replacement text as a replacement inserts it (escapes decoded in extended mode; a template
// in regex mode), with line breaks normalised to LF.
[[nodiscard]] std::expected<std::string, SearchError> prepare_replacement(std::string_view replacement,
                                                                          SearchMode mode);

}  // namespace quillmark
