/*
 * Turns the text of the search fields into what a search can run: a compiled query with optional
 * byte-scan plans and line bounds, or a replacement ready for use. compile_search_query checks the
 * text, normalizes or decodes it by mode and hands it to compile_pattern, which builds the RE2
 * expression and derives the plans. compile_literal_query enters at compile_pattern and skips the
 * field checks. The size checks come before decoding and compiling, which bounds the work of both.
 * Failures that typed text can cause travel as SearchError values, which the fmt functions turn
 * into messages.
 */
#include "quillmark/search/search_query.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "search/line_reach.hpp"
#include "search/pattern_groups.hpp"

namespace quillmark {

namespace {

// RE2 divides one memory budget: two thirds go to the forward program, which may spend a
// quarter of its share on instructions and the rest on its automaton caches. This budget
// caps the compiled program at 4 MiB, and the caches then get at least the 1 MiB asked of them.
constexpr std::int64_t regex_memory_budget = static_cast<std::int64_t>(regex_program_size_limit) * 4 * 3 / 2;

// Makes ^ and $ match at every line break, not just at the ends of the text. compile_expression
// puts it before each regex and takes it out of error messages again.
constexpr std::string_view multi_line_prefix = "(?m)";

SearchError field_error(SearchFieldErrorKind kind, SearchField field, std::uint64_t max) {
    return SearchError{.kind = SearchErrorKind::invalid_field, .field_error = {kind, field, max}};
}

SearchError invalid_regex(std::string message) {
    return SearchError{.kind = SearchErrorKind::invalid_regex, .message = std::move(message)};
}

// An upper bound on the number of escapes, found without decoding: each escape starts with a
// backslash, and an escaped backslash counts twice.
std::size_t count_backslashes(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += c == '\\' ? 1 : 0;
    return count;
}

// Gives -1 for a byte that is no hexadecimal digit, so callers must test the sign before using the
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The deepest nesting of groups in a pattern.
std::size_t group_nesting_depth(std::string_view pattern) {
    std::size_t depth = 0, deepest = 0;
    search_detail::walk_pattern_groups(pattern, [&](char c) {
        if (c == '(') {
            // depth rises before the comparison, so the new group counts itself: ((a)(b)) runs
            // through 1, 2, 1, 2, 1, 0 and yields 2.
            deepest = std::max(deepest, ++depth);
        } else if (c == ')') {
            // A stray closing bracket must not wrap the unsigned depth; reporting it is left to
            // the engine.
            if (depth > 0) --depth;
        }
        return true;
    });
    return deepest;
}

// Members of the Unicode forms of the Perl classes, for use inside a bracket class.
constexpr std::string_view unicode_word_members = "\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}";
// A bare list of members without brackets, so that it can join a class the user opened or be
// wrapped in one. The range from \t to \r takes in the line feed, vertical tab and form feed.
constexpr std::string_view unicode_space_members =
    "\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}";

// The engine's \d, \w and \s cover ASCII only; queries are Unicode-aware, so they become their
// Unicode forms (decimal digits; letters, marks, digits, letter numbers and connectors; white
// space). Negated forms inside a bracket class and \b keep the engine's ASCII meaning.
std::string with_unicode_perl_classes(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    // Decides the form of a replacement: outside a class, \s becomes a bracket class of its own,
    // while in [\s,] only the members go in, because brackets there would be read as members or
    // end the class early.
    bool in_class = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char kind = pattern[i + 1];
            // Quoted text is copied with its \Q and \E, so that a \d inside it stays a backslash
            // and a d.
            if (kind == 'Q') {
                const auto end = pattern.find("\\E", i + 2);
                const std::size_t stop = end == std::string_view::npos ? pattern.size() : end + 2;
                out.append(pattern.substr(i, stop - i));
                i = stop;
                continue;
            }
            std::string_view replacement;
            // replacement may be a view into this string, so it has to live until the append
            // below.
            std::string built;
            switch (kind) {
                case 'd':
                    replacement = "\\p{Nd}";
                    break;
                case 'D':
                    replacement = in_class ? "" : "\\P{Nd}";
                    break;
                case 'w':
                case 'W':
                case 's':
                case 'S': {
                    const bool negated = kind == 'W' || kind == 'S';
                    const std::string_view members =
                        kind == 'w' || kind == 'W' ? unicode_word_members : unicode_space_members;
                    if (in_class && !negated) {
                        replacement = members;
                    } else if (!in_class) {
                        built = std::string(negated ? "[^" : "[") + std::string(members) + "]";
                        replacement = built;
                    }
                    break;
                }
                default:
                    break;
            }
            // An empty replacement means that the pair stays as typed. Copying both bytes together
            // also keeps an escaped bracket such as \] from being taken for the end of a class.
            if (!replacement.empty()) {
                out.append(replacement);
            } else {
                out.append(pattern.substr(i, 2));
            }
            i += 2;
            continue;
        }
        if (!in_class && c == '[') {
            in_class = true;
            out.push_back(c);
            ++i;
            if (i < pattern.size() && pattern[i] == '^') out.push_back(pattern[i++]);
            // A ] right after [ or [^ is a member of the class. Read as its end, it would turn
            // in_class off too early and put bracketed forms inside the class.
            if (i < pattern.size() && pattern[i] == ']') out.push_back(pattern[i++]);
            continue;
        }
        // A named class such as [:alpha:] is copied whole, since its own ] does not end the class
        // around it. Without a closing :] just the [ is copied.
        if (in_class && c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
            const auto end = pattern.find(":]", i + 2);
            const std::size_t stop = end == std::string_view::npos ? i + 1 : end + 2;
            out.append(pattern.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (in_class && c == ']') in_class = false;
        out.push_back(c);
        ++i;
    }
    return out;
}

// Compiles a regex up to twice: first as typed, to get errors in the user's own words, then with
// the Unicode classes in place, which is the expression returned. A literal needs neither prefix
// nor rewriting and is compiled once.
std::expected<std::shared_ptr<const re2::RE2>, SearchError> compile_expression(const std::string& pattern, bool literal,
                                                                               bool match_case, bool dot_all) {
    // Runs before the engine sees the pattern, so deep nesting is refused without being parsed. In
    // a literal, brackets are plain text and do not count.
    if (!literal && group_nesting_depth(pattern) > regex_nesting_limit) {
        return std::unexpected(
            invalid_regex(fmt::format("group nesting exceeds the limit of {}", regex_nesting_limit)));
    }
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingUTF8);
    // Errors go back to the caller in the result, so the engine need not log them as well.
    options.set_log_errors(false);
    options.set_max_mem(regex_memory_budget);
    options.set_case_sensitive(match_case);
    options.set_dot_nl(dot_all);
    options.set_literal(literal);
    const auto size_error = [] {
        return std::unexpected(
            invalid_regex(fmt::format("Compiled regex exceeds size limit of {} bytes.", regex_program_size_limit)));
    };
    // Errors come from the pattern as typed, so that they quote what the user wrote.
    const std::string full = literal ? pattern : std::string(multi_line_prefix) + pattern;
    auto expression = std::make_shared<const re2::RE2>(full, options);
    if (expression->ok()) {
        if (literal) return expression;
        const std::string unicode = std::string(multi_line_prefix) + with_unicode_perl_classes(pattern);
        // Nothing was rewritten, so the first compilation is already the right one.
        if (unicode == full) return expression;
        auto widened = std::make_shared<const re2::RE2>(unicode, options);
        if (widened->ok()) return widened;
        // The Unicode classes compile to far more instructions than the ASCII ones, so a pattern
        // that fitted the budget as typed can still exceed it here.
        if (widened->error_code() == re2::RE2::ErrorPatternTooLarge) return size_error();
        return std::unexpected(invalid_regex(widened->error()));
    }
    if (expression->error_code() == re2::RE2::ErrorPatternTooLarge) return size_error();
    // The engine quotes the offending piece of the pattern; keep our own prefix out of it.
    std::string message = expression->error();
    std::string argument = expression->error_arg();
    // An argument that matches the start of the full pattern carries the prefix, and the length
    // test makes sure that all of it is there to cut. For the pattern a(b, the argument (?m)a(b
    // becomes a(b.
    if (!literal && argument.size() >= multi_line_prefix.size() && full.starts_with(argument)) {
        const std::string trimmed = argument.substr(multi_line_prefix.size());
        // The engine puts the argument after its own wording, so the last occurrence is the one to
        // replace.
        if (const auto at = message.rfind(argument); at != std::string::npos)
            message.replace(at, argument.size(), trimmed);
    }
    return std::unexpected(invalid_regex(std::move(message)));
}

// A rough rank of how common each byte is in text; lower is rarer.
int byte_rank(unsigned char c) {
    if (c == ' ') return 255;
    if (c >= 'a' && c <= 'z') {
        static constexpr int letters[26] = {220, 120, 150, 170, 240, 130, 130, 200, 215, 40,  80, 170, 140,
                                            215, 220, 120, 30,  200, 205, 230, 150, 90,  120, 40, 120, 30};
        return letters[c - 'a'];
    }
    if (c >= 'A' && c <= 'Z') return 60;
    if (c >= '0' && c <= '9') return 70;
    if (c == '\n' || c == '.' || c == ',') return 110;
    // In UTF-8, bytes from 0xC0 up lead a character and those from 0x80 to 0xBF continue one. The
    // continuation bytes recur across many characters and so rank as more common.
    if (c >= 0x80) return c >= 0xC0 ? 50 : 100;
    return 40;
}

// Swaps the case of ASCII letters only. Other bytes come back unchanged, which tells the ranking
// below that there is no second form to count.
char other_case(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// The byte-wise plan of a literal: any needle with case; without case, an ASCII needle with a
// byte that has no wide case partner (every byte but k and s).
std::optional<LiteralScan> plan_literal_scan(const std::string& needle, bool match_case) {
    if (needle.empty()) return std::nullopt;
    LiteralScan scan;
    scan.needle = needle;
    scan.fold_ascii = !match_case;
    // Without case, k also matches the Kelvin sign and s the long s, both outside ASCII. A search
    // for the byte k or K alone would miss such a match.
    const auto wide_partner = [](char c) { return c == 'k' || c == 'K' || c == 's' || c == 'S'; };
    if (!match_case) {
        for (const char c : needle) {
            // Folding case byte by byte works for ASCII only; any other character leaves the
            // needle without a plan.
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
            if (wide_partner(c)) scan.may_fold_wide = true;
        }
    }
    const auto rank = [&](std::size_t i) {
        const char c = needle[i];
        if (match_case) return byte_rank(static_cast<unsigned char>(c));
        // Far above every real rank, whose largest sum is 240 + 60 = 300 for e and E, so k and s
        // sort last and can be told apart by the value.
        if (wide_partner(c)) return 1'000;
        const char other = other_case(c);
        // Either case can stand in the text, so both ranks add up: z gives 30 + 60 = 90. A digit
        // has one form and counts once.
        return byte_rank(static_cast<unsigned char>(c)) +
               (other == c ? 0 : byte_rank(static_cast<unsigned char>(other)));
    };
    std::vector<std::size_t> order(needle.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts positions, not bytes, and ties keep their order in the needle. With case, jazz ranks
    // 40, 220, 30, 30, so the order is 2, 3, 0, 1 and the scan uses positions 2 and 3.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
    // If even the best position is a k or an s, as in sks without case, no byte can be searched
    // for reliably.
    if (rank(order[0]) >= 1'000) return std::nullopt;
    scan.rare_first = order[0];
    // Falls back to the first position when no second one is usable: ask without case has only its
    // a, so both are 0.
    scan.rare_second = order.size() > 1 && rank(order[1]) < 1'000 ? order[1] : order[0];
    return scan;
}

// Compiles a pattern whose text already passed the field checks into the query begun by the caller.
std::expected<CompiledSearchQuery, SearchError> compile_pattern(CompiledSearchQuery query, const std::string& pattern,
                                                                const SearchOptions& options) {
    const SearchMode mode = query.mode;
    const bool literal = mode != SearchMode::regex;
    auto expression = compile_expression(pattern, literal, options.match_case,
                                         mode == SearchMode::regex && options.dot_matches_newline);
    if (!expression) return std::unexpected(std::move(expression.error()));
    query.regex = std::move(*expression);
    if (literal) {
        // The bound allows for matches longer than the pattern, as when case folding lets a wider
        // character stand for an ASCII one.
        query.literal_max_len = literal_match_byte_bound(pattern);
        // A decoded literal may be empty only through escapes that produce nothing, which none do.
        query.literal_scan = plan_literal_scan(pattern, options.match_case);
        query.line_reach =
            MatchLineReach{.line_breaks = static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), '\n'))};
    } else {
        query.line_reach = search_detail::regex_line_reach(*query.regex);
        if (const std::string prefix = search_detail::regex_literal_prefix(*query.regex); prefix.size() >= 2) {
            // Planned with case, so every prefix that gets here yields a plan, whatever bytes it
            // holds.
            query.regex_prefix = plan_literal_scan(prefix, true);
        }
    }
    // An unknown reach counts as no: the flag is set just when the reach is known, holds no line
    // break and has no line that could be crossed.
    query.within_one_line = query.line_reach && query.line_reach->line_breaks == 0 && !query.line_reach->crossable_line;
    return query;
}

}  // namespace

std::string_view search_mode_name(SearchMode mode) {
    switch (mode) {
        case SearchMode::normal:
            return "normal";
        case SearchMode::extended:
            return "extended";
        case SearchMode::regex:
            return "regex";
    }
    // Reached only by a value outside the enumeration, which is then named as normal.
    // search_mode_from_name is stricter and gives nothing for an unknown name.
    return "normal";
}

// The exact inverse of search_mode_name. The comparison is case-sensitive, and the two must change
// together.
std::optional<SearchMode> search_mode_from_name(std::string_view name) {
    if (name == "normal") return SearchMode::normal;
    if (name == "extended") return SearchMode::extended;
    if (name == "regex") return SearchMode::regex;
    return std::nullopt;
}

std::string_view search_field_name(SearchField field) {
    return field == SearchField::find_what ? "Find what" : "Replace with";
}

// The kind decides which members are read: max has no part in the carriage return and edit range
// messages, so those errors may carry any value there.
std::string fmt_search_field_error(const SearchFieldError& error) {
    const std::string_view field = search_field_name(error.field);
    switch (error.kind) {
        case SearchFieldErrorKind::too_many_bytes:
            return fmt::format("{} is limited to {} bytes", field, error.max);
        case SearchFieldErrorKind::too_many_scalars:
            return fmt::format("{} is limited to {} Unicode characters", field, error.max);
        case SearchFieldErrorKind::too_many_lines:
            return fmt::format("{} is limited to {} lines", field, error.max);
        case SearchFieldErrorKind::lone_carriage_return:
            return fmt::format("{} contains a lone carriage return; use LF, CRLF, or the visible \\r escape", field);
        case SearchFieldErrorKind::invalid_edit_range:
            return "the search-field edit is outside the value or splits UTF-8 or CRLF";
        case SearchFieldErrorKind::regex_too_long:
            return fmt::format("regular-expression queries are limited to {} bytes", error.max);
        case SearchFieldErrorKind::too_many_extended_escapes:
            return fmt::format("Extended mode is limited to {} escape sequences", error.max);
    }
    return {};
}

// offset is read for invalid_escape only and field_error for invalid_field only; in other kinds
// they mean nothing.
std::string fmt_search_error(const SearchError& error) {
    switch (error.kind) {
        case SearchErrorKind::invalid_regex:
            return fmt::format("invalid regular expression: {}", error.message);
        case SearchErrorKind::invalid_escape:
            return fmt::format("invalid extended escape at byte {}: {}", error.offset, error.message);
        case SearchErrorKind::invalid_range:
            return "search range is outside the document or splits a UTF-8 character";
        case SearchErrorKind::too_many_replacement_matches:
            return fmt::format("replacement is limited to {} matches; refine the query", error.max);
        case SearchErrorKind::replacement_output_too_large:
            return fmt::format("replacement output may grow by at most {} bytes", error.max);
        case SearchErrorKind::replacement_expansion_too_complex:
            return fmt::format("regex replacement is limited to {} capture expansions", error.max);
        case SearchErrorKind::invalid_field:
            return fmt_search_field_error(error.field_error);
    }
    return {};
}

std::expected<SearchFieldMeasure, SearchFieldError> validate_search_field(std::string_view text, SearchField field) {
    // Comes first because it costs nothing, and it bounds the two passes over the text that
    // follow.
    if (text.size() > search_field_max_bytes) {
        return std::unexpected(SearchFieldError{SearchFieldErrorKind::too_many_bytes, field, search_field_max_bytes});
    }
    const std::size_t scalars = utf8_scalar_count(text);
    if (scalars > search_field_max_scalars) {
        return std::unexpected(
            SearchFieldError{SearchFieldErrorKind::too_many_scalars, field, search_field_max_scalars});
    }
    // Counts lines, not breaks: an empty text has one line, and a break at the end opens another,
    // so two lines that both end in a break count as three.
    std::size_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool line_break = false;
        if (text[i] == '\n') {
            line_break = true;
        } else if (text[i] == '\r') {
            // A CR is accepted only as the first half of CRLF. The pair is stepped over together,
            // so it counts as one break.
            if (i + 1 >= text.size() || text[i + 1] != '\n') {
                return std::unexpected(SearchFieldError{SearchFieldErrorKind::lone_carriage_return, field, 0});
            }
            ++i;
            line_break = true;
        }
        if (line_break) {
            // Tested before the count goes up, so a text with exactly search_field_max_lines lines
            // still passes.
            if (lines + 1 > search_field_max_lines) {
                return std::unexpected(
                    SearchFieldError{SearchFieldErrorKind::too_many_lines, field, search_field_max_lines});
            }
            ++lines;
        }
    }
    return SearchFieldMeasure{text.size(), scalars, lines};
}

// Makes LF the only line break: CRLF and a lone CR each become one LF, so the result is never
// longer than the input. Typed fields have lone CRs refused beforehand, but decoded \r escapes can
// bring them in.
std::string normalize_query_line_breaks(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::expected<std::string, ExtendedEscapeError> decode_extended_escapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            out.push_back(text[i++]);
            continue;
        }
        // Errors point at the backslash that begins the escape, so its position is kept before i
        // moves on.
        const std::size_t at = i;
        const auto fail = [at](std::string message) {
            return std::unexpected(ExtendedEscapeError{at, std::move(message)});
        };
        if (i + 1 >= text.size()) return fail("trailing backslash");
        const char kind = text[i + 1];
        // Steps over the backslash and the letter, so each case below starts at the first byte
        // after them.
        i += 2;
        switch (kind) {
            case '0':
                out.push_back('\0');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'x': {
                // Exactly two characters, each of which must be a hexadecimal digit.
                std::size_t end = i;
                int read = 0;
                while (read < 2 && end < text.size()) {
                    // Moves by whole characters, so that a multi-byte one counts as one of the two
                    // and is not cut in half.
                    end += decode_utf8_at(text, end).length;
                    ++read;
                }
                if (read < 2) return fail(fmt::format("expected {} hexadecimal digits", 2));
                // end is past i + 2 when either character takes more than one byte. Otherwise both
                // bytes exist and can be tested as digits.
                if (end != i + 2 || hex_value(text[i]) < 0 || hex_value(text[i + 1]) < 0) {
                    return fail("expected two hexadecimal digits after \\x");
                }
                // The value is a code point, not a raw byte: \xE9 is 14 * 16 + 9 = 233 and is
                // written as the two UTF-8 bytes of é. This keeps the output valid UTF-8.
                append_utf8(out, static_cast<char32_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
                i += 2;
                break;
            }
            case 'u': {
                if (i >= text.size() || text[i] != '{') return fail("expected { after \\u");
                const auto close = text.find('}', i + 1);
                const std::string invalid = "expected a valid Unicode code point such as \\u{1F980}";
                if (close == std::string_view::npos || close == i + 1) return fail(invalid);
                std::uint64_t code = 0;
                for (std::size_t k = i + 1; k < close; ++k) {
                    const int digit = hex_value(text[k]);
                    if (digit < 0) return fail(invalid);
                    code = code * 16 + static_cast<std::uint64_t>(digit);
                    // Checking after every digit keeps code small enough for the next
                    // multiplication, so any number of digits, leading zeros included, cannot
                    // overflow it.
                    if (code > 0x10FFFF) return fail(invalid);
                }
                // Surrogates are no characters of their own and have no valid UTF-8 form.
                if (code >= 0xD800 && code <= 0xDFFF) return fail(invalid);
                append_utf8(out, static_cast<char32_t>(code));
                i = close + 1;
                break;
            }
            default: {
                // Takes the whole character after the backslash, so the message does not quote
                // half of a multi-byte one.
                const auto decoded = decode_utf8_at(text, at + 1);
                return fail(fmt::format("unsupported escape \\{}", text.substr(at + 1, decoded.length)));
            }
        }
    }
    return out;
}

// A UTF-8 character takes at most four bytes, so ab gives 8. An empty text gives 1, which keeps
// the bound above zero, and a huge count saturates instead of wrapping.
std::size_t literal_match_byte_bound(std::string_view text) {
    const std::size_t scalars = utf8_scalar_count(text);
    if (scalars == 0) return 1;
    if (scalars > std::numeric_limits<std::size_t>::max() / 4) return std::numeric_limits<std::size_t>::max();
    return scalars * 4;
}

std::expected<std::optional<CompiledSearchQuery>, SearchError> compile_search_query(std::string_view text,
                                                                                    SearchMode mode,
                                                                                    const SearchOptions& options) {
    // An empty field is no error: the result holds no query, and the caller must tell that apart
    // from a failure.
    if (text.empty()) return std::nullopt;
    if (auto checked = validate_search_field(text, SearchField::find_what); !checked) {
        return std::unexpected(SearchError{.kind = SearchErrorKind::invalid_field, .field_error = checked.error()});
    }
    CompiledSearchQuery query;
    query.mode = mode;
    query.wrap_around = options.wrap_around;
    // The option takes effect in normal mode alone; in the other modes it is dropped without an
    // error.
    query.whole_word = options.whole_word && mode == SearchMode::normal;
    std::string pattern;
    switch (mode) {
        case SearchMode::regex:
            if (text.size() > regex_query_max_bytes) {
                return std::unexpected(
                    field_error(SearchFieldErrorKind::regex_too_long, SearchField::find_what, regex_query_max_bytes));
            }
            pattern = normalize_query_line_breaks(text);
            break;
        case SearchMode::extended: {
            // Checked before decoding, so an over-long list of escapes is refused before any work
            // is spent on it.
            if (count_backslashes(text) > extended_max_escapes) {
                return std::unexpected(field_error(SearchFieldErrorKind::too_many_extended_escapes,
                                                   SearchField::find_what, extended_max_escapes));
            }
            auto decoded = decode_extended_escapes(normalize_query_line_breaks(text));
            if (!decoded) {
                return std::unexpected(SearchError{.kind = SearchErrorKind::invalid_escape,
                                                   .message = decoded.error().message,
                                                   .offset = decoded.error().offset});
            }
            // Needed again after decoding, since the escapes \r\n have now become a real CRLF. It
            // turns into one LF, the form that text without CRs can match.
            pattern = normalize_query_line_breaks(*decoded);
            break;
        }
        case SearchMode::normal:
            pattern = normalize_query_line_breaks(text);
            break;
    }
    auto compiled = compile_pattern(std::move(query), pattern, options);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    return std::move(*compiled);
}

CompiledSearchQuery compile_literal_query(std::string_view text, bool match_case, bool whole_word) {
    // A piece of document text holds no CR, and 1,024 characters are within every field limit but
    // the line count: a selection of 1,024 line breaks is 1,025 lines, and must still compile.
    CompiledSearchQuery query;
    query.mode = SearchMode::normal;
    query.wrap_around = true;
    query.whole_word = whole_word;
    auto compiled =
        compile_pattern(std::move(query), std::string(text),
                        SearchOptions{.match_case = match_case, .whole_word = whole_word, .wrap_around = true});
    // Empty text or a failed compilation is a mistake of the calling code, not of the user, so it
    // throws instead of returning an error.
    if (text.empty() || !compiled) throw std::logic_error("selection text did not compile as a literal query");
    return std::move(*compiled);
}

// Returns the replacement with LF as its only line break. An empty one is valid and deletes the
// matches. Regex references such as $1 pass through untouched and are expanded later, match by
// match.
std::expected<std::string, SearchError> prepare_replacement(std::string_view replacement, SearchMode mode) {
    if (auto checked = validate_search_field(replacement, SearchField::replace_with); !checked) {
        return std::unexpected(SearchError{.kind = SearchErrorKind::invalid_field, .field_error = checked.error()});
    }
    if (mode != SearchMode::extended) return normalize_query_line_breaks(replacement);
    if (count_backslashes(replacement) > extended_max_escapes) {
        return std::unexpected(field_error(SearchFieldErrorKind::too_many_extended_escapes, SearchField::replace_with,
                                           extended_max_escapes));
    }
    auto decoded = decode_extended_escapes(replacement);
    if (!decoded) {
        return std::unexpected(SearchError{.kind = SearchErrorKind::invalid_escape,
                                           .message = decoded.error().message,
                                           .offset = decoded.error().offset});
    }
    // Normalizing after decoding also catches the CRs that came from escapes, so none reaches the
    // document.
    return normalize_query_line_breaks(*decoded);
}

}  // namespace quillmark
