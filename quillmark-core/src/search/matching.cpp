/*
 * Finds where a compiled query matches, in contiguous text and in text read chunk by chunk. At the
 * core is raw_match, which returns the leftmost match at or after an offset by one of three
 * routes: a vectorised byte scan for a literal, the same scan for a known prefix with the
 * expression engine anchored at each hit, or a plain engine search. The functions built on it
 * repeat that call, step past what was found and drop matches that fail the whole-word test.
 * Chunked text goes through a sliding buffer, which works only for queries whose match length has
 * an upper bound.
 */
#include "quillmark/search/matching.hpp"

#include <re2/re2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "quillmark/base/utf8.hpp"
#include "search/each_match.hpp"
#include "search/text_scan.hpp"

namespace quillmark {

namespace {

// Folds A to Z on both sides and compares other bytes exactly, so the bytes of a multi-byte
// character must be identical. The length comes from the needle alone: the caller must make sure
// that needle.size() bytes are readable at text.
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

// A byte without another ASCII case comes back unchanged. scan_literal relies on that: when both
// probe bytes equal their other case, the second compare can be left out.
char other_case(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

// What the vector and scalar loops share. r1 and r2 are offsets inside the needle, a1 and a2 the
// needle's bytes there, b1 and b2 their other case, or the same bytes again in a case-sensitive
// scan. A start becomes a candidate when the text fits at start + r1 and start + r2, and verify
// then compares the whole needle. Text and needle are borrowed, not owned.
struct PairProbe {
    const char* data;
    const std::string* needle;
    bool fold;
    std::size_t r1, r2;
    char a1, b1, a2, b2;
    // Reads needle.size() bytes from start without a bounds check, so the loops test or guarantee
    // start <= last before calling it.
    [[nodiscard]] bool verify(std::size_t start) const {
        return fold ? ascii_equal_fold(data + start, *needle)
                    : std::memcmp(data + start, needle->data(), needle->size()) == 0;
    }
};

#if defined(__x86_64__)
// The candidate starts among 32 from `at` whose two probe bytes match, as bits. A probe byte with
// no other case (every byte of a case-sensitive needle) needs one compare, not two.
template <bool OtherCase>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t pair_hits(const PairProbe& probe, std::size_t at) {
    // Loading from at + r1 and at + r2 lines both vectors up with the candidate starts: lane k
    // speaks for start at + k in each, so a plain AND joins the two conditions.
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + at + probe.r1));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + at + probe.r2));
    __m256i hit1 = _mm256_cmpeq_epi8(first, _mm256_set1_epi8(probe.a1));
    __m256i hit2 = _mm256_cmpeq_epi8(second, _mm256_set1_epi8(probe.a2));
    if constexpr (OtherCase) {
        hit1 = _mm256_or_si256(hit1, _mm256_cmpeq_epi8(first, _mm256_set1_epi8(probe.b1)));
        hit2 = _mm256_or_si256(hit2, _mm256_cmpeq_epi8(second, _mm256_set1_epi8(probe.b2)));
    }
    // The mask must be unsigned before the caller widens it to 64 bits: a sign-extended bit 31
    // would mark 32 false candidates in the upper half.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(hit1, hit2)));
}

// Sixty-four candidate starts per step; i is advanced to where the caller goes on.
template <bool OtherCase>
__attribute__((target("avx2"))) std::optional<std::size_t> scan_pair_avx2(const PairProbe& probe, std::size_t& i,
                                                                          std::size_t last, std::size_t end) {
    // The furthest byte a step loads, counted from i. With probe offsets 0 and 5 the reach is 69,
    // so in a text of 100 bytes the step at 0 runs, the one at 64 would need byte 133 and does
    // not, and i is left at 64 for the narrower loops.
    const std::size_t reach = std::max(probe.r1, probe.r2) + 64;
    while (i + reach <= end && i <= last) {
        auto mask =
            std::uint64_t{pair_hits<OtherCase>(probe, i)} | (std::uint64_t{pair_hits<OtherCase>(probe, i + 32)} << 32);
        while (mask != 0) {
            // The lowest set bit is the leftmost candidate, so the first one that verifies is the
            // leftmost match of this step.
            const std::size_t start = i + static_cast<std::size_t>(__builtin_ctzll(mask));
            // Both probe bytes can match while the rest of the needle would run past end; such
            // starts lie beyond last and must not be verified.
            if (start <= last && probe.verify(start)) return start;
            // Clears the lowest set bit, for example 10100 becomes 10000, and so moves on to the
            // next candidate.
            mask &= mask - 1;
        }
        i += 64;
    }
    return std::nullopt;
}

// Guards the AVX2 code, which would be an illegal instruction on a processor without it. A scan
// that runs before this initialiser sees false, and the loops below then give the same result more
// slowly.
const bool has_avx2 = [] {
    __builtin_cpu_init();  // static initialisers may run before the library's own
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// The leftmost start in [from, end) of the needle lying wholly before end.
std::optional<std::size_t> scan_literal(const LiteralScan& scan, std::string_view text, std::size_t from,
                                        std::size_t end) {
    const std::string& needle = scan.needle;
    // The order of the two tests matters: end - from is unsigned and would wrap to a huge value if
    // end lay before from. Passing both also keeps the subtraction for last from wrapping.
    if (end < from || end - from < needle.size()) return std::nullopt;
    const std::size_t last = end - needle.size();
    // Both offsets must lie inside the needle, since they index it here and shift the loads below.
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
        // A folding search whose two probe bytes are, say, digits has no other case to look for
        // and takes the cheaper variant too; verify still folds the remaining bytes.
        const bool other_case = probe.a1 != probe.b1 || probe.a2 != probe.b2;
        if (const auto found =
                other_case ? scan_pair_avx2<true>(probe, i, last, end) : scan_pair_avx2<false>(probe, i, last, end)) {
            return found;
        }
    }
#endif
#if defined(__SSE2__)
    // Takes over from wherever i stands. In the example of 100 bytes with probe offsets 0 and 5
    // the reach is 21, so the step at 64 runs, the one at 80 does not, and the scalar loop tests
    // the starts from 80 on.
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
    // Tests the starts too close to end for a full vector load, or the whole range where no vector
    // loop was built. Here i <= last already bounds both probe reads and verify.
    for (; i <= last; ++i) {
        const char c1 = probe.data[i + r1], c2 = probe.data[i + r2];
        if ((c1 == probe.a1 || c1 == probe.b1) && (c2 == probe.a2 || c2 == probe.b2) && probe.verify(i)) return i;
    }
    return std::nullopt;
}

// The first byte at or after from and before end that is not ASCII, or end.
std::size_t first_wide_byte(std::string_view text, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
    // The mask gathers the top bit of 16 bytes, which is set exactly for bytes of 0x80 and above,
    // so its lowest set bit is the first non-ASCII byte.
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

// Returns text.size() when the run of non-ASCII bytes lasts to the end of the text.
std::size_t first_ascii_byte(std::string_view text, std::size_t from) {
    while (from < text.size() && static_cast<unsigned char>(text[from]) >= 0x80) ++from;
    return from;
}

// The engine gets the whole text plus offsets instead of a substring, so an assertion at from can
// look at the byte before it, and the submatches point into text, which lets the start be computed
// by pointer subtraction.
std::optional<SearchMatch> regex_match(const CompiledSearchQuery& query, std::string_view text, std::size_t from,
                                       std::size_t end, std::span<re2::StringPiece> groups) {
    re2::StringPiece single;
    // Group 0 carries the match range, so one slot is requested even when the caller wants no
    // groups.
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
    // The longest match in bytes. It can exceed the needle's length, because a one-byte letter may
    // be matched by a character of several bytes.
    const std::size_t window = *query.literal_max_len;
    std::size_t position = from;
    // The leftmost ASCII-aligned occurrence from `position` on stays valid while it lies ahead.
    std::optional<std::size_t> ascii;
    // Tells "not scanned yet" from "scanned and absent". Without it, a text with no ASCII
    // occurrence would be scanned to its end again after each run of wide characters.
    bool ascii_known = false;
    while (position <= text.size()) {
        if (!ascii_known || (ascii && *ascii < position)) {
            ascii = scan_literal(scan, text, position, text.size());
            ascii_known = true;
        }
        // A match that holds a wide character and starts before the ASCII one has it within reach.
        const std::size_t reach = ascii ? std::min(text.size(), *ascii + window) : text.size();
        const std::size_t wide = first_wide_byte(text, position, reach);
        // No wide character comes early enough to take part in a match that starts before the
        // ASCII one, so the byte scan alone decides.
        if (wide == reach) {
            if (!ascii) return std::nullopt;
            return SearchMatch{*ascii, *ascii + length};
        }
        // Matches that start before near end before the wide byte: with wide at 100 and a window
        // of 10, near is 90. The test against window keeps the unsigned subtraction from wrapping
        // near the start of the text.
        const std::size_t near = std::max(position, wide >= window ? wide - window : 0);
        if (ascii && *ascii < near) return SearchMatch{*ascii, *ascii + length};
        const std::size_t run_end = first_ascii_byte(text, wide);
        // The end leaves room for a full match that starts at run_end. With the run ending at 106
        // and a window of 10, the engine searches from 90 to 116.
        const auto found = regex_match(query, text, near, std::min(text.size(), run_end + window), {});
        // A match that starts later is left for the next round, since an earlier ASCII occurrence
        // or a cut-off window could not be ruled out there.
        if (found && found->start <= run_end) return found;
        // Starts up to run_end are settled now. The byte at run_end is ASCII, so the next position
        // is again a character boundary; at the end of the text this goes past it and ends the
        // loop.
        position = run_end + 1;
    }
    return std::nullopt;
}

}  // namespace

namespace search_detail {

// The leftmost raw match at or after `from`, with up to groups.size() submatches (group 0 first).
std::optional<SearchMatch> raw_match(const CompiledSearchQuery& query, std::string_view text, std::size_t from,
                                     std::span<re2::StringPiece> groups) {
    // Callers mark a finished search with a position of size + 1. A position equal to the size is
    // still searched, as an empty match may lie there.
    if (from > text.size()) return std::nullopt;
    // Submatches beyond group 0 come from the engine, so a request for them skips the byte scan.
    if (query.literal_scan && groups.size() <= 1) return literal_match(query, text, from);
    if (query.regex_prefix) {
        // Every match begins with the literal: the first place where the expression matches,
        // anchored there, is the leftmost match, as the engine's own search would find it.
        re2::StringPiece single;
        re2::StringPiece* out = groups.empty() ? &single : groups.data();
        const int count = groups.empty() ? 1 : static_cast<int>(groups.size());
        const re2::StringPiece whole(text.data(), text.size());
        for (std::size_t at = from;;) {
            const auto start = scan_literal(*query.regex_prefix, text, at, text.size());
            if (!start) return std::nullopt;
            if (query.regex->Match(whole, *start, text.size(), re2::RE2::ANCHOR_START, out, count)) {
                return SearchMatch{*start, *start + out[0].size()};
            }
            // The literal was there but the rest of the expression failed. With the prefix foo and
            // an expression that wants a digit after it, "foo fool foo7" is tried at 0 and 4 and
            // matches at 9.
            at = *start + 1;
        }
    }
    return regex_match(query, text, from, text.size(), groups);
}

}  // namespace search_detail

namespace {

using search_detail::for_each_match;
using search_detail::raw_match;
using search_detail::Stepper;

// Applies the whole-word test to a match given in buffer offsets. Four bytes is the longest UTF-8
// character, so with four bytes on a side the neighbour is sure to lie in the buffer. A match at
// buffer offset 0 may follow text that was already erased, which is why the rope is asked there.
bool whole_word_in_window(std::string_view buffer, std::size_t buffer_offset, const TextSource& text,
                          SearchMatch local) {
    // Characters next to the window's edges may straddle a chunk seam: read those from the text.
    const std::optional<char32_t> before = local.start >= 4
                                               ? std::optional<char32_t>(decode_utf8_before(buffer, local.start).value)
                                               : char_before(text, buffer_offset + local.start);
    const std::optional<char32_t> after = local.end + 4 <= buffer.size()
                                              ? std::optional<char32_t>(decode_utf8_at(buffer, local.end).value)
                                              : char_at(text, buffer_offset + local.end);
    std::optional<char32_t> first, last;
    if (local.start < local.end) {
        first = decode_utf8_at(buffer, local.start).value;
        last = decode_utf8_before(buffer, local.end).value;
    }
    return search_detail::passes_whole_word(before, first, last, after);
}

// The order keeps boundary from being called with an offset outside the text. An empty range is
// valid.
bool valid_range(std::size_t size, std::size_t start, std::size_t end,
                 const std::function<bool(std::size_t)>& boundary) {
    return start <= end && end <= size && boundary(start) && boundary(end);
}

SearchError invalid_range() { return SearchError{.kind = SearchErrorKind::invalid_range}; }

}  // namespace

// A neighbour stays empty at the edge of the text, and first and last stay empty for an empty
// match, so passes_whole_word can tell these cases from a real character.
bool is_whole_word_match(std::string_view text, SearchMatch match) {
    std::optional<char32_t> before, first, last, after;
    if (match.start > 0) before = decode_utf8_before(text, match.start).value;
    if (match.end < text.size()) after = decode_utf8_at(text, match.end).value;
    if (match.start < match.end) {
        first = decode_utf8_at(text, match.start).value;
        last = decode_utf8_before(text, match.end).value;
    }
    return search_detail::passes_whole_word(before, first, last, after);
}

// Keeps the address of the query, which must therefore outlive the iterator.
MatchIterator::MatchIterator(const CompiledSearchQuery& query, std::string_view text) : query_(&query), text_(text) {}

// Resumes from position_ and last_end_, which are written back on every exit. The loop depends on
// advance moving the position, including for matches it refuses or that fail the whole-word test;
// otherwise raw_match would return the same match again.
std::optional<SearchMatch> MatchIterator::next() {
    Stepper stepper{position_, last_end_};
    std::optional<SearchMatch> found;
    while (stepper.position <= text_.size()) {
        const auto match = raw_match(*query_, text_, stepper.position, {});
        if (!match) {
            // One past the end makes further calls return nothing without searching again.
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

// Returns false only when the query has no bound on its match length and nothing was searched; a
// visitor that stops early still gives true. The buffer holds the text from buffer_offset on, and
// resume is the text offset where the next match may start. Matches are visited in ascending order
// and do not overlap.
bool visit_matches_in_rope(const CompiledSearchQuery& query, const TextSource& text,
                           const std::function<bool(SearchMatch)>& visit, std::size_t from) {
    if (!query.literal_max_len) return false;
    const std::size_t window = *query.literal_max_len;
    std::string buffer;
    from = std::min(from, text.size());
    std::size_t buffer_offset = from;
    std::size_t resume = from;
    bool stopped = false;

    // Accepts the matches that start before `cut` (a buffer offset; npos at the end of the text).
    const auto settle = [&](std::size_t cut) {
        // resume never lies before buffer_offset, because settle raises it to the cut before the
        // buffer is erased up to there.
        std::size_t local = resume - buffer_offset;
        while (local <= buffer.size()) {
            const auto match = raw_match(query, buffer, local, {});
            if (!match || (cut != std::string::npos && match->start >= cut)) break;
            // The search moves on by the match's own length, so it relies on bounded queries not
            // matching empty text. This happens before the word test, so a rejected match is
            // stepped over as well.
            local = match->end;
            resume = buffer_offset + match->end;
            if (query.whole_word && !whole_word_in_window(buffer, buffer_offset, text, *match)) continue;
            if (!visit({buffer_offset + match->start, buffer_offset + match->end})) return false;
        }
        // A match may start before the cut and end after it. With a cut at 4096 and a match from
        // 4090 to 4100, resume stays at 4100, so nothing overlapping that match is reported from
        // the next buffer.
        if (cut != std::string::npos) resume = std::max(resume, buffer_offset + cut);
        return true;
    };

    text.for_each_chunk_from(from, [&](std::string_view chunk, std::size_t) {
        buffer.append(chunk);
        if (buffer.size() <= window) return true;
        // A match that starts before the cut ends inside the buffer: with 4106 bytes and a window
        // of 10 the cut is 4096, and a match from 4095 ends at 4105 at the latest. Later starts
        // wait for the next chunk. Rounding down keeps a character from being split.
        const std::size_t cut = floor_utf8_boundary(buffer, buffer.size() - window);
        if (cut == 0) return true;
        if (!settle(cut)) {
            stopped = true;
            return false;
        }
        buffer.erase(0, cut);
        buffer_offset += cut;
        return true;
    });
    // No more text follows, so the tail is searched without a cut. After a stop this must be
    // skipped, or the visitor would be called again.
    if (!stopped) settle(std::string::npos);
    return true;
}

// An empty optional means that the query cannot be searched chunk by chunk; an empty list means
// that it has no matches.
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
    // Counted first, then stored in one allocation of the exact size: scanning again costs less
    // than the fresh memory and copies of a list grown by doubling, and a query over the cap
    // stops there without storing anything.
    std::size_t count = 0;
    if (!visit_matches_in_rope(query, text, [&](SearchMatch) { return ++count <= capped_match_limit; })) {
        return std::nullopt;
    }
    // An early stop does not show in the visitor's return value, only in the count, which then
    // stands at one above the limit. Exactly the limit is still accepted.
    if (count > capped_match_limit) return std::unexpected(TooManyMatches{});
    std::vector<SearchMatch> matches;
    matches.reserve(count);
    (void)visit_matches_in_rope(query, text, [&](SearchMatch match) {
        matches.push_back(match);
        return true;
    });
    return matches;
}

// Searches from the start of the text and filters afterwards, so the result holds the matches of a
// full search that lie wholly inside the range. A match that crosses either edge is dropped, not
// shortened.
std::expected<std::vector<SearchMatch>, SearchError> find_matches_in_range(const CompiledSearchQuery& query,
                                                                           std::string_view text, std::size_t start,
                                                                           std::size_t end) {
    if (!valid_range(text.size(), start, end, [&](std::size_t pos) { return is_utf8_boundary(text, pos); })) {
        return std::unexpected(invalid_range());
    }
    std::vector<SearchMatch> matches;
    for_each_match(query, text, {}, [&](SearchMatch match) {
        // An empty match right at end still belongs to the range: with end at 5, a match 5 to 5 is
        // kept while 5 to 6 ends the search.
        if (match.start >= end && !(match.start == end && match.end == end)) return false;
        if (match.start >= start && match.end <= end) matches.push_back(match);
        return true;
    });
    return matches;
}

// Has three outcomes: an error for a bad range, an empty optional when the query has no length
// bound, and otherwise the list, which may be empty.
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

// Needs matches sorted by start. A match that starts at position counts as next but not as
// previous: with starts 2, 8 and 14 and position 8, forward gives 8 and backward gives 2. From 15,
// forward wraps to 2; from 2, backward wraps to 14.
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

}  // namespace quillmark
