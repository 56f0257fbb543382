#include "quillmark/search/matching.hpp"

#include <re2/re2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>

#include "search/text_scan.hpp"

namespace quillmark {

namespace {

using search_detail::decode_char_at;
using search_detail::decode_char_before;
using search_detail::is_continuation_byte;

bool ascii_equal_fold(const char* text, const std::string& needle) {
    for (std::size_t i = 0; i < needle.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        char n = needle[i];
        if (n >= 'A' && n <= 'Z') n = static_cast<char>(n - 'A' + 'a');
        if (c != n) return false;
    }
    return true;
}

char other_case(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

struct PairProbe {
    const char* data;
    const std::string* needle;
    bool fold;
    std::size_t r1, r2;
    char a1, b1, a2, b2;
    [[nodiscard]] bool verify(std::size_t start) const {
        return fold ? ascii_equal_fold(data + start, *needle)
                    : std::memcmp(data + start, needle->data(), needle->size()) == 0;
    }
};

#if defined(__x86_64__)
// Thirty-two candidate starts per step; i is advanced to where the caller goes on.
__attribute__((target("avx2"))) std::optional<std::size_t> scan_pair_avx2(const PairProbe& probe, std::size_t& i,
                                                                          std::size_t last, std::size_t end) {
    const std::size_t reach = std::max(probe.r1, probe.r2) + 32;
    const __m256i a1 = _mm256_set1_epi8(probe.a1), b1 = _mm256_set1_epi8(probe.b1);
    const __m256i a2 = _mm256_set1_epi8(probe.a2), b2 = _mm256_set1_epi8(probe.b2);
    while (i + reach <= end && i <= last) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + i + probe.r1));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + i + probe.r2));
        const __m256i hit1 = _mm256_or_si256(_mm256_cmpeq_epi8(first, a1), _mm256_cmpeq_epi8(first, b1));
        const __m256i hit2 = _mm256_or_si256(_mm256_cmpeq_epi8(second, a2), _mm256_cmpeq_epi8(second, b2));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(hit1, hit2)));
        while (mask != 0) {
            const std::size_t start = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (start <= last && probe.verify(start)) return start;
            mask &= mask - 1;
        }
        i += 32;
    }
    return std::nullopt;
}

const bool has_avx2 = [] {
    __builtin_cpu_init();  // static initialisers may run before the library's own
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The leftmost start in [from, end) of the needle lying wholly before end.
std::optional<std::size_t> scan_literal(const LiteralScan& scan, std::string_view text, std::size_t from,
                                        std::size_t end) {
    const std::string& needle = scan.needle;
    if (end < from || end - from < needle.size()) return std::nullopt;
    const std::size_t last = end - needle.size();
    const std::size_t r1 = scan.rare_first, r2 = scan.rare_second;
    const char a1 = needle[r1], a2 = needle[r2];
    const PairProbe probe{text.data(),
                          &needle,
                          scan.fold_ascii,
                          r1,
                          r2,
                          a1,
                          scan.fold_ascii ? other_case(a1) : a1,
                          a2,
                          scan.fold_ascii ? other_case(a2) : a2};
    std::size_t i = from;
#if defined(__x86_64__)
    if (has_avx2) {
        if (const auto found = scan_pair_avx2(probe, i, last, end)) return found;
    }
#endif
#if defined(__SSE2__)
    const std::size_t reach = std::max(r1, r2) + 16;
    const __m128i v_a1 = _mm_set1_epi8(probe.a1), v_b1 = _mm_set1_epi8(probe.b1);
    const __m128i v_a2 = _mm_set1_epi8(probe.a2), v_b2 = _mm_set1_epi8(probe.b2);
    while (i + reach <= end && i <= last) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.data + i + r1));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.data + i + r2));
        const __m128i hit1 = _mm_or_si128(_mm_cmpeq_epi8(first, v_a1), _mm_cmpeq_epi8(first, v_b1));
        const __m128i hit2 = _mm_or_si128(_mm_cmpeq_epi8(second, v_a2), _mm_cmpeq_epi8(second, v_b2));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hit1, hit2)));
        while (mask != 0) {
            const std::size_t start = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (start <= last && probe.verify(start)) return start;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= last; ++i) {
        const char c1 = probe.data[i + r1], c2 = probe.data[i + r2];
        if ((c1 == probe.a1 || c1 == probe.b1) && (c2 == probe.a2 || c2 == probe.b2) && probe.verify(i)) return i;
    }
    return std::nullopt;
}

// The first byte at or after from and before end that is not ASCII, or end.
std::size_t first_wide_byte(std::string_view text, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
    while (from + 16 <= end) {
        const auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from))));
        if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
        from += 16;
    }
#endif
    while (from < end && static_cast<unsigned char>(text[from]) < 0x80) ++from;
    return from;
}

std::size_t first_ascii_byte(std::string_view text, std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) >= 0x80) ++from;
    return from;
}

std::optional<SearchMatch> regex_match(const CompiledSearchQuery& query, std::string_view text, std::size_t from,
                                       std::size_t end, std::span<re2::StringPiece> groups) {
    re2::StringPiece single;
    re2::StringPiece* out = groups.empty() ? &single : groups.data();
    const int count = groups.empty() ? 1 : static_cast<int>(groups.size());
    if (!query.regex->Match(re2::StringPiece(text.data(), text.size()), from, end, re2::RE2::UNANCHORED, out, count)) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(out[0].data() - text.data());
    return SearchMatch{start, start + out[0].size()};
}

// A literal needle byte-wise. Where a k or s may match a wide character, runs of non-ASCII text
// and the needle's length around them go to the expression engine, which knows every case partner.
std::optional<SearchMatch> literal_match(const CompiledSearchQuery& query, std::string_view text, std::size_t from) {
    const LiteralScan& scan = *query.literal_scan;
    const std::size_t length = scan.needle.size();
    if (!scan.may_fold_wide) {
        const auto start = scan_literal(scan, text, from, text.size());
        if (!start) return std::nullopt;
        return SearchMatch{*start, *start + length};
    }
    const std::size_t window = *query.literal_max_len;
    std::size_t position = from;
    // The leftmost ASCII-aligned occurrence from `position` on stays valid while it lies ahead.
    std::optional<std::size_t> ascii;
    bool ascii_known = false;
    while (position <= text.size()) {
        if (!ascii_known || (ascii && *ascii < position)) {
            ascii = scan_literal(scan, text, position, text.size());
            ascii_known = true;
        }
        // A match that holds a wide character and starts before the ASCII one has it within reach.
        const std::size_t reach = ascii ? std::min(text.size(), *ascii + window) : text.size();
        const std::size_t wide = first_wide_byte(text, position, reach);
        if (wide == reach) {
            if (!ascii) return std::nullopt;
            return SearchMatch{*ascii, *ascii + length};
        }
        const std::size_t near = std::max(position, wide >= window ? wide - window : 0);
        if (ascii && *ascii < near) return SearchMatch{*ascii, *ascii + length};
        const std::size_t run_end = first_ascii_byte(text, wide);
        const auto found = regex_match(query, text, near, std::min(text.size(), run_end + window), {});
        if (found && found->start <= run_end) return found;
        position = run_end + 1;
    }
    return std::nullopt;
}

// The leftmost raw match at or after `from`, with up to groups.size() submatches (group 0 first).
std::optional<SearchMatch> raw_match(const CompiledSearchQuery& query, std::string_view text, std::size_t from,
                                     std::span<re2::StringPiece> groups) {
    if (from > text.size()) return std::nullopt;
    if (query.literal_scan && groups.size() <= 1) return literal_match(query, text, from);
    return regex_match(query, text, from, text.size(), groups);
}

// The iterator's rule for moving on after a raw match; false when the match is to be dropped.
struct Stepper {
    std::size_t position = 0;
    std::optional<std::size_t> last_end;

    bool advance(std::string_view text, SearchMatch match) {
        if (match.start == match.end) {
            const std::size_t next =
                match.end < text.size() ? match.end + decode_char_at(text, match.end).length : text.size() + 1;
            if (last_end && *last_end == match.start) {
                position = next;
                return false;
            }
            position = next;
        } else {
            position = match.end;
        }
        last_end = match.end;
        return true;
    }
};

template <class Visit>
void for_each_match(const CompiledSearchQuery& query, std::string_view text, std::span<re2::StringPiece> groups,
                    Visit&& visit) {
    Stepper stepper;
    while (stepper.position <= text.size()) {
        const auto match = raw_match(query, text, stepper.position, groups);
        if (!match) return;
        if (!stepper.advance(text, *match)) continue;
        if (query.whole_word && !is_whole_word_match(text, *match)) continue;
        if (!visit(*match)) return;
    }
}

bool whole_word_in_window(std::string_view buffer, std::size_t buffer_offset, const TextSource& text,
                          SearchMatch local) {
    // Characters next to the window's edges may straddle a chunk seam: read those from the text.
    const std::optional<char32_t> before = local.start >= 4
                                               ? std::optional<char32_t>(decode_char_before(buffer, local.start).code)
                                               : char_before(text, buffer_offset + local.start);
    const std::optional<char32_t> after = local.end + 4 <= buffer.size()
                                              ? std::optional<char32_t>(decode_char_at(buffer, local.end).code)
                                              : char_at(text, buffer_offset + local.end);
    std::optional<char32_t> first, last;
    if (local.start < local.end) {
        first = decode_char_at(buffer, local.start).code;
        last = decode_char_before(buffer, local.end).code;
    }
    return search_detail::passes_whole_word(before, first, last, after);
}

bool valid_range(std::size_t size, std::size_t start, std::size_t end,
                 const std::function<bool(std::size_t)>& boundary) {
    return start <= end && end <= size && boundary(start) && boundary(end);
}

SearchError invalid_range() { return SearchError{.kind = SearchErrorKind::invalid_range}; }

SearchError limit_error(SearchErrorKind kind, std::size_t max) { return SearchError{.kind = kind, .max = max}; }

// One piece of a regex replacement template: literal text, or a group reference (-1: none).
struct TemplatePiece {
    std::string literal;
    int group = -1;
    bool is_reference = false;
};

struct ParsedTemplate {
    std::vector<TemplatePiece> pieces;
    std::size_t literal_bytes = 0;
    std::size_t references = 0;
    int highest_group = 0;
};

bool is_name_byte(char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int resolve_group(const re2::RE2& regex, std::string_view name) {
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::size_t value = 0;
        for (const char c : name) {
            value = value * 10 + static_cast<std::size_t>(c - '0');
            if (value > static_cast<std::size_t>(regex.NumberOfCapturingGroups())) return -1;
        }
        return static_cast<int>(value);
    }
    const auto& named = regex.NamedCapturingGroups();
    const auto found = named.find(std::string(name));
    return found == named.end() ? -1 : found->second;
}

ParsedTemplate parse_template(const re2::RE2& regex, std::string_view text) {
    ParsedTemplate parsed;
    std::string literal;
    const auto add_reference = [&](std::string_view name) {
        if (!literal.empty()) parsed.pieces.push_back({std::move(literal), -1, false});
        literal.clear();
        const int group = resolve_group(regex, name);
        parsed.pieces.push_back({{}, group, true});
        parsed.highest_group = std::max(parsed.highest_group, group);
        ++parsed.references;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            literal.push_back(text[i++]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '$') {
            literal.push_back('$');
            i += 2;
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            const auto close = text.find('}', i + 2);
            if (close == std::string_view::npos) {
                literal.push_back('$');
                ++i;
            } else {
                add_reference(text.substr(i + 2, close - i - 2));
                i = close + 1;
            }
        } else {
            std::size_t end = i + 1;
            while (end < text.size() && is_name_byte(text[end])) ++end;
            if (end == i + 1) {
                literal.push_back('$');
                ++i;
            } else {
                add_reference(text.substr(i + 1, end - i - 1));
                i = end;
            }
        }
    }
    if (!literal.empty()) parsed.pieces.push_back({std::move(literal), -1, false});
    for (const auto& piece : parsed.pieces) parsed.literal_bytes += piece.literal.size();
    return parsed;
}

std::size_t expansion_length(const ParsedTemplate& parsed, std::span<const re2::StringPiece> groups) {
    std::size_t length = parsed.literal_bytes;
    for (const auto& piece : parsed.pieces) {
        if (piece.is_reference && piece.group >= 0) length += groups[static_cast<std::size_t>(piece.group)].size();
    }
    return length;
}

void append_expansion(std::string& out, const ParsedTemplate& parsed, std::span<const re2::StringPiece> groups) {
    for (const auto& piece : parsed.pieces) {
        if (!piece.is_reference) {
            out.append(piece.literal);
        } else if (piece.group >= 0) {
            const auto& group = groups[static_cast<std::size_t>(piece.group)];
            if (group.data() != nullptr) out.append(group.data(), group.size());
        }
    }
}

// Whether adding `amount` to `size` stays within `limit`.
bool add_within(std::size_t& size, std::size_t amount, std::size_t limit) {
    if (amount > limit || size > limit - amount) return false;
    size += amount;
    return true;
}

std::size_t growth_limit(std::size_t input) {
    return input > std::numeric_limits<std::size_t>::max() - replacement_max_growth
               ? std::numeric_limits<std::size_t>::max()
               : input + replacement_max_growth;
}

}  // namespace

bool is_whole_word_match(std::string_view text, SearchMatch match) {
    std::optional<char32_t> before, first, last, after;
    if (match.start > 0) before = decode_char_before(text, match.start).code;
    if (match.end < text.size()) after = decode_char_at(text, match.end).code;
    if (match.start < match.end) {
        first = decode_char_at(text, match.start).code;
        last = decode_char_before(text, match.end).code;
    }
    return search_detail::passes_whole_word(before, first, last, after);
}

MatchIterator::MatchIterator(const CompiledSearchQuery& query, std::string_view text) : query_(&query), text_(text) {}

std::optional<SearchMatch> MatchIterator::next() {
    Stepper stepper{position_, last_end_};
    std::optional<SearchMatch> found;
    while (stepper.position <= text_.size()) {
        const auto match = raw_match(*query_, text_, stepper.position, {});
        if (!match) {
            stepper.position = text_.size() + 1;
            break;
        }
        if (!stepper.advance(text_, *match)) continue;
        if (query_->whole_word && !is_whole_word_match(text_, *match)) continue;
        found = match;
        break;
    }
    position_ = stepper.position;
    last_end_ = stepper.last_end;
    return found;
}

std::vector<SearchMatch> find_all_matches(const CompiledSearchQuery& query, std::string_view text) {
    std::vector<SearchMatch> matches;
    for_each_match(query, text, {}, [&](SearchMatch match) {
        matches.push_back(match);
        return true;
    });
    return matches;
}

bool visit_matches_in_rope(const CompiledSearchQuery& query, const TextSource& text,
                           const std::function<bool(SearchMatch)>& visit) {
    if (!query.literal_max_len) return false;
    const std::size_t window = *query.literal_max_len;
    std::string buffer;
    std::size_t buffer_offset = 0;
    std::size_t resume = 0;
    bool stopped = false;

    // Accepts the matches that start before `cut` (a buffer offset; npos at the end of the text).
    const auto settle = [&](std::size_t cut) {
        std::size_t local = resume - buffer_offset;
        while (local <= buffer.size()) {
            const auto match = raw_match(query, buffer, local, {});
            if (!match || (cut != std::string::npos && match->start >= cut)) break;
            local = match->end;
            resume = buffer_offset + match->end;
            if (query.whole_word && !whole_word_in_window(buffer, buffer_offset, text, *match)) continue;
            if (!visit({buffer_offset + match->start, buffer_offset + match->end})) return false;
        }
        if (cut != std::string::npos) resume = std::max(resume, buffer_offset + cut);
        return true;
    };

    text.for_each_chunk_from(0, [&](std::string_view chunk, std::size_t) {
        buffer.append(chunk);
        if (buffer.size() <= window) return true;
        std::size_t cut = buffer.size() - window;
        while (cut > 0 && is_continuation_byte(buffer[cut])) --cut;
        if (cut == 0) return true;
        if (!settle(cut)) {
            stopped = true;
            return false;
        }
        buffer.erase(0, cut);
        buffer_offset += cut;
        return true;
    });
    if (!stopped) settle(std::string::npos);
    return true;
}

std::optional<std::vector<SearchMatch>> find_matches_in_rope(const CompiledSearchQuery& query, const TextSource& text) {
    std::vector<SearchMatch> matches;
    if (!visit_matches_in_rope(query, text, [&](SearchMatch match) {
            matches.push_back(match);
            return true;
        })) {
        return std::nullopt;
    }
    return matches;
}

std::optional<std::expected<std::vector<SearchMatch>, TooManyMatches>> find_matches_in_rope_capped(
    const CompiledSearchQuery& query, const TextSource& text) {
    std::vector<SearchMatch> matches;
    bool too_many = false;
    if (!visit_matches_in_rope(query, text, [&](SearchMatch match) {
            if (matches.size() == capped_match_limit) {
                too_many = true;
                return false;
            }
            matches.push_back(match);
            return true;
        })) {
        return std::nullopt;
    }
    if (too_many) return std::unexpected(TooManyMatches{});
    return matches;
}

std::expected<std::vector<SearchMatch>, SearchError> find_matches_in_range(const CompiledSearchQuery& query,
                                                                           std::string_view text, std::size_t start,
                                                                           std::size_t end) {
    if (!valid_range(text.size(), start, end,
                     [&](std::size_t pos) { return search_detail::is_char_boundary(text, pos); })) {
        return std::unexpected(invalid_range());
    }
    std::vector<SearchMatch> matches;
    for_each_match(query, text, {}, [&](SearchMatch match) {
        if (match.start >= end && !(match.start == end && match.end == end)) return false;
        if (match.start >= start && match.end <= end) matches.push_back(match);
        return true;
    });
    return matches;
}

std::expected<std::optional<std::vector<SearchMatch>>, SearchError> find_matches_in_rope_range(
    const CompiledSearchQuery& query, const TextSource& text, std::size_t start, std::size_t end) {
    if (!valid_range(text.size(), start, end, [&](std::size_t pos) { return is_char_boundary(text, pos); })) {
        return std::unexpected(invalid_range());
    }
    std::vector<SearchMatch> matches;
    if (!visit_matches_in_rope(query, text, [&](SearchMatch match) {
            if (match.start >= end) return false;
            if (match.start >= start && match.end <= end) matches.push_back(match);
            return true;
        })) {
        return std::optional<std::vector<SearchMatch>>{};
    }
    return std::optional<std::vector<SearchMatch>>{std::move(matches)};
}

std::optional<SearchMatch> adjacent_match(std::span<const SearchMatch> matches, std::size_t position,
                                          SearchDirection direction, Wrap wrap) {
    if (matches.empty()) return std::nullopt;
    if (direction == SearchDirection::forward) {
        const auto found = std::find_if(matches.begin(), matches.end(),
                                        [&](const SearchMatch& match) { return match.start >= position; });
        if (found != matches.end()) return *found;
        if (wrap == Wrap::yes) return matches.front();
        return std::nullopt;
    }
    const auto found = std::find_if(matches.rbegin(), matches.rend(),
                                    [&](const SearchMatch& match) { return match.start < position; });
    if (found != matches.rend()) return *found;
    if (wrap == Wrap::yes) return matches.back();
    return std::nullopt;
}

namespace {

// The context text of the line [line_start, line_end) (line_end excludes the LF), with a CR
// before the LF removed and the text cut at 160 characters.
std::string line_context(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_continuation_byte(line[i])) continue;
        if (chars == match_context_max_chars) return std::string(line.substr(0, i)) + "\u2026";
        ++chars;
    }
    return std::string(line);
}

std::size_t line_end_at(std::string_view text, std::size_t start) {
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

SearchMatchContext build_match_context(std::string_view text, std::size_t start, std::size_t end) {
    const std::string_view before = text.substr(0, start);
    const auto line_start_at = before.rfind('\n');
    const std::size_t line_start = line_start_at == std::string_view::npos ? 0 : line_start_at + 1;
    SearchMatchContext context;
    context.line = 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    context.column = 1 + search_detail::count_scalars(text.substr(line_start, start - line_start));
    context.context = line_context(text.substr(line_start, line_end_at(text, start) - line_start));
    context.match_text = std::string(text.substr(start, end - start));
    context.byte_start = start;
    context.byte_end = end;
    return context;
}

SearchMatchContext build_rope_match_context(const TextSource& text, std::size_t start, std::size_t end) {
    SearchMatchContext context;
    const std::size_t line = text.line_of(start);
    const std::size_t line_start = text.line_start(line);
    context.line = line + 1;
    context.column = 1 + range_char_count(text, line_start, start);
    // Only the first 161 characters of the line can show; read no further than that or the LF.
    std::string line_text;
    std::size_t chars = 0;
    text.for_each_chunk_from(line_start, [&](std::string_view piece, std::size_t) {
        for (const char byte : piece) {
            if (byte == '\n') return false;
            if (!is_continuation_byte(byte) && ++chars > match_context_max_chars + 2) return false;
            line_text.push_back(byte);
        }
        return true;
    });
    context.context = line_context(line_text);
    context.match_text = text.substr(start, end - start);
    context.byte_start = start;
    context.byte_end = end;
    return context;
}

void visit_matches_with_context(const CompiledSearchQuery& query, std::string_view text,
                                const std::function<bool(SearchMatchContext&&)>& visit) {
    std::size_t counted_to = 0, line_start = 0;
    std::uint64_t line = 1;
    std::size_t column_at = 0;  // a position on the current line whose column is known
    std::uint64_t column_there = 1;
    for_each_match(query, text, {}, [&](SearchMatch match) {
        const std::string_view span = text.substr(counted_to, match.start - counted_to);
        const auto breaks = static_cast<std::uint64_t>(std::count(span.begin(), span.end(), '\n'));
        if (breaks > 0) {
            line += breaks;
            line_start = counted_to + span.rfind('\n') + 1;
            column_at = line_start;
            column_there = 1;
        }
        counted_to = match.start;
        column_there += search_detail::count_scalars(text.substr(column_at, match.start - column_at));
        column_at = match.start;
        SearchMatchContext context;
        context.line = line;
        context.column = column_there;
        context.context = line_context(text.substr(line_start, line_end_at(text, match.start) - line_start));
        context.match_text = std::string(text.substr(match.start, match.end - match.start));
        context.byte_start = match.start;
        context.byte_end = match.end;
        return visit(std::move(context));
    });
}

std::vector<SearchMatchContext> find_matches_with_context(const CompiledSearchQuery& query, std::string_view text) {
    std::vector<SearchMatchContext> contexts;
    visit_matches_with_context(query, text, [&](SearchMatchContext&& context) {
        contexts.push_back(std::move(context));
        return true;
    });
    return contexts;
}

std::expected<ReplaceOutcome, SearchError> replace_all_matches(const CompiledSearchQuery& query, std::string_view text,
                                                               std::string_view replacement) {
    auto prepared = prepare_replacement(replacement, query.mode);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const bool is_template = query.mode == SearchMode::regex;
    ParsedTemplate parsed;
    if (is_template) parsed = parse_template(*query.regex, *prepared);
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(is_template ? parsed.highest_group + 1 : 1));

    const std::size_t limit = growth_limit(text.size());
    std::size_t size = 0, count = 0, expansions = 0, previous_end = 0;
    std::optional<SearchError> failure;
    for_each_match(query, text, groups, [&](SearchMatch match) {
        if (count == replacement_max_matches) {
            failure = limit_error(SearchErrorKind::too_many_replacement_matches, replacement_max_matches);
            return false;
        }
        ++count;
        std::size_t expansion = prepared->size();
        if (is_template) {
            expansions += parsed.references;
            if (expansions > replacement_max_expansions) {
                failure = limit_error(SearchErrorKind::replacement_expansion_too_complex, replacement_max_expansions);
                return false;
            }
            expansion = expansion_length(parsed, groups);
        }
        if (!add_within(size, match.start - previous_end, limit) || !add_within(size, expansion, limit)) {
            failure = limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth);
            return false;
        }
        previous_end = match.end;
        return true;
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (count == 0) return ReplaceOutcome{std::string(text), 0};
    if (!add_within(size, text.size() - previous_end, limit)) {
        return std::unexpected(limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    }

    std::string out;
    out.reserve(size);
    previous_end = 0;
    for_each_match(query, text, groups, [&](SearchMatch match) {
        out.append(text.substr(previous_end, match.start - previous_end));
        if (is_template) {
            append_expansion(out, parsed, groups);
        } else {
            out.append(*prepared);
        }
        previous_end = match.end;
        return true;
    });
    out.append(text.substr(previous_end));
    return ReplaceOutcome{std::move(out), count};
}

std::expected<std::optional<RopeReplacementPlan>, SearchError> plan_literal_rope_replacement(
    const CompiledSearchQuery& query, const TextSource& text, std::string_view replacement) {
    if (query.mode == SearchMode::regex) return std::optional<RopeReplacementPlan>{};
    auto prepared = prepare_replacement(replacement, query.mode);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto matches = find_matches_in_rope_capped(query, text);
    if (!matches) return std::optional<RopeReplacementPlan>{};
    if (!*matches) {
        return std::unexpected(limit_error(SearchErrorKind::too_many_replacement_matches, replacement_max_matches));
    }
    return std::optional<RopeReplacementPlan>{RopeReplacementPlan{std::move(**matches), std::move(*prepared)}};
}

std::expected<std::optional<ReplaceOutcome>, SearchError> apply_rope_replacement_plan(const RopeReplacementPlan& plan,
                                                                                      const TextSource& text) {
    if (plan.matches.empty()) return std::optional<ReplaceOutcome>{};
    const auto too_large = [] {
        return std::unexpected(limit_error(SearchErrorKind::replacement_output_too_large, replacement_max_growth));
    };
    std::size_t removed = 0;
    for (const auto& match : plan.matches) {
        if (!add_within(removed, match.end - match.start, text.size())) return too_large();
    }
    const std::size_t count = plan.matches.size();
    const std::size_t per = plan.replacement.size();
    if (per != 0 && count > std::numeric_limits<std::size_t>::max() / per) return too_large();
    std::size_t length = text.size() - removed;
    if (!add_within(length, count * per, growth_limit(text.size()))) return too_large();

    std::string out;
    out.reserve(length);
    std::size_t offset = 0, index = 0;
    // Copy the text chunk by chunk, dropping each match's bytes and inserting the replacement.
    text.for_each_chunk_from(0, [&](std::string_view chunk, std::size_t) {
        const std::size_t chunk_end = offset + chunk.size();
        std::size_t at = offset;
        while (at < chunk_end) {
            if (index < plan.matches.size() && at >= plan.matches[index].start) {
                if (at == plan.matches[index].start) out.append(plan.replacement);
                const std::size_t skip_to = std::min(chunk_end, plan.matches[index].end);
                at = skip_to;
                if (at == plan.matches[index].end) ++index;
                continue;
            }
            const std::size_t copy_to =
                index < plan.matches.size() ? std::min(chunk_end, plan.matches[index].start) : chunk_end;
            out.append(chunk.substr(at - offset, copy_to - at));
            at = copy_to;
        }
        offset = chunk_end;
        return true;
    });
    return std::optional<ReplaceOutcome>{ReplaceOutcome{std::move(out), count}};
}

std::string replace_all_substrings(std::string_view text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    if (pattern.size() == 1 && replacement.size() == 1) {
        std::string out(text);
        std::replace(out.begin(), out.end(), pattern[0], replacement[0]);
        return out;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(pattern, at);
        if (found == std::string_view::npos) break;
        out.append(text.substr(at, found - at));
        out.append(replacement);
        at = found + pattern.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace quillmark
