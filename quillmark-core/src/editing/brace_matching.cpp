/*
 * Finds the partner of the brace next to the caret, and the range a double click selects. Brace
 * matching picks one brace, then walks the text bytewise in the direction its kind dictates, while
 * a cursor over the skipped spans tells which braces to ignore; the planner turns the pair into a
 * selection and a status message without edits. Double clicks go either to a search for enclosing
 * delimiters or to a word search with extra word characters, depending on the modifier keys.
 * Positions are byte offsets throughout.
 */
#include "quillmark/editing/brace_matching.hpp"

#include <algorithm>

#include "editing/character_classes.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using namespace editing_detail;

bool in_any_span(std::span<const SkippedSpan> spans, std::size_t position) {
    return std::any_of(spans.begin(), spans.end(),
                       [position](const SkippedSpan& s) { return s.start <= position && position < s.end; });
}

bool is_brace(char c) { return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}'; }

char partner_of(char c) {
    switch (c) {
        case '(':
            return ')';
        case ')':
            return '(';
        case '[':
            return ']';
        case ']':
            return '[';
        case '{':
            return '}';
        case '}':
            return '{';
        default:
            return '\0';
    }
}

// Forward: whether a position lies in a span, for positions that only grow. Spans sorted by start
// once; the farthest end among spans started so far decides.
class ForwardSpanCursor {
public:
    explicit ForwardSpanCursor(std::span<const SkippedSpan> spans) : spans_(spans.begin(), spans.end()) {
        std::sort(spans_.begin(), spans_.end(),
                  [](const SkippedSpan& a, const SkippedSpan& b) { return a.start < b.start; });
    }
    // Changes the cursor, so calls must come with positions that do not shrink. Each span is taken
    // in once, which keeps a whole walk linear after the sort. With spans [2, 10) and [4, 6),
    // position 7 is inside because the farthest end is 10.
    bool contains(std::size_t position) {
        while (next_ < spans_.size() && spans_[next_].start <= position)
            farthest_end_ = std::max(farthest_end_, spans_[next_++].end);
        return farthest_end_ > position;
    }

private:
    std::vector<SkippedSpan> spans_;
    std::size_t next_ = 0;
    std::size_t farthest_end_ = 0;
};

// Backward: positions only shrink. Spans sorted by end, descending; the earliest start among spans
// that end after the position decides.
class BackwardSpanCursor {
public:
    explicit BackwardSpanCursor(std::span<const SkippedSpan> spans) : spans_(spans.begin(), spans.end()) {
        std::sort(spans_.begin(), spans_.end(),
                  [](const SkippedSpan& a, const SkippedSpan& b) { return a.end > b.end; });
    }
    bool contains(std::size_t position) {
        while (next_ < spans_.size() && spans_[next_].end > position)
            earliest_start_ = std::min(earliest_start_, spans_[next_++].start);
        return earliest_start_ <= position;
    }

private:
    std::vector<SkippedSpan> spans_;
    std::size_t next_ = 0;
    // The largest value means no span has been taken in yet, so contains answers false until one
    // ends after the position.
    std::size_t earliest_start_ = static_cast<std::size_t>(-1);
};

// The brace's partner, walking from the brace itself one byte at a time in one direction and
// counting only the two characters of its pair outside the skipped spans.
template <class SpanCursor>
std::optional<BracePair> walk_to_partner(std::string_view text, std::size_t brace, SpanCursor& skipped, int step) {
    // Bytes can be compared directly because the ASCII braces do not occur inside a multi-byte
    // UTF-8 sequence.
    const char picked = text[brace];
    const char other = partner_of(picked);
    std::size_t depth = 0;
    // A step of -1 becomes the largest size_t, so adding it subtracts one by wrapping. Going below
    // 0 wraps to a huge value, and the same at < size test ends the walk in both directions.
    for (std::size_t at = brace; at < text.size(); at += static_cast<std::size_t>(step)) {
        const char c = text[at];
        if ((c != picked && c != other) || skipped.contains(at)) continue;
        if (c == picked) {
            ++depth;
        } else if (depth == 1) {
            // The starting brace itself raised the depth to 1, so the partner is the other
            // character met at depth 1. In "(a(b)c)" from 0 the depth goes 1, 2 at offset 2, back
            // to 1 at offset 4, and offset 6 is the partner.
            return BracePair{brace, at};
        } else if (depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

bool is_word_char(char32_t c, std::u32string_view extra) {
    return c == U'_' || is_letter_or_number(c) || extra.find(c) != std::u32string_view::npos;
}

char32_t scalar_at(std::string_view text, std::size_t at, std::size_t& length) {
    length = utf8_sequence_length(text, at);
    if (length == 0) {
        // A byte that does not decode counts as one replacement character of length 1, so loops
        // that advance by length cannot stall.
        length = 1;
        return U'\uFFFD';
    }
    return utf8_scalar_at(text, at, length);
}

// at must be greater than 0, since the first decrement would wrap otherwise.
std::size_t previous_char_start(std::string_view text, std::size_t at) {
    do --at;
    while (at > 0 && is_utf8_continuation(text[at]));
    return at;
}

std::optional<SearchMatch> between_delimiters(std::string_view text, std::size_t p, const DelimiterPreferences& prefs) {
    std::size_t start = 0;
    std::size_t end = text.size();
    if (!prefs.allow_multiline) {
        // The search starts at p - 1, so a click right before a line feed still belongs to the
        // line which that line feed ends. At p == 0 there is nothing before, and p - 1 would wrap.
        const std::size_t lf_before = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
        start = lf_before == std::string_view::npos ? 0 : lf_before + 1;
        const std::size_t lf_after = text.find('\n', p);
        end = lf_after == std::string_view::npos ? text.size() : lf_after;
    }
    std::string open;
    std::string close;
    append_utf8(open, prefs.open);
    append_utf8(close, prefs.close);
    const std::string_view window = text.substr(start, end - start);
    const std::size_t local = std::min(p, end) - start;
    // Identical delimiters cannot nest, so the nearest one before the click and the nearest at or
    // after it form the pair. In a"bc"d with a click at 3 the quotes at 1 and 4 give the range [2,
    // 4), without the quotes.
    if (prefs.open == prefs.close) {
        const std::size_t first = local == 0 ? std::string_view::npos : window.rfind(open, local - 1);
        const std::size_t second = window.find(open, local);
        if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
        return SearchMatch{start + first + open.size(), start + second};
    }
    // Backward from the click (the character at it not included) for the opening.
    std::size_t depth = 0;
    std::optional<std::size_t> opening;
    for (std::size_t at = local; at > 0;) {
        // Each closing delimiter met on the way back must be paired with an opening before one can
        // enclose the click. In "(a(b)c)" with a click at 5, the ")" at 4 cancels the "(" at 2, so
        // the opening is at 0 and the result is [1, 6).
        at = previous_char_start(window, at);
        if (window.substr(at).starts_with(close)) {
            ++depth;
        } else if (window.substr(at).starts_with(open)) {
            if (depth == 0) {
                opening = at;
                break;
            }
            --depth;
        }
    }
    if (!opening) return std::nullopt;
    depth = 0;
    // When the click falls inside the bytes of a multi-byte opening, the scan starts after that
    // opening instead of in its middle.
    for (std::size_t at = std::max(local, *opening + open.size()); at < window.size();) {
        if (window.substr(at).starts_with(open)) {
            ++depth;
        } else if (window.substr(at).starts_with(close)) {
            if (depth == 0) return SearchMatch{start + *opening + open.size(), start + at};
            --depth;
        }
        std::size_t length = 0;
        scalar_at(window, at, length);
        at += length;
    }
    return std::nullopt;
}

// Needs a non-empty text and p no greater than its size; the caller checks both. The word grows
// from the clicked character in both directions: in "foo-bar" with "-" as an extra character, a
// click at 1 gives [0, 7).
std::optional<SearchMatch> word_at_click(std::string_view text, std::size_t p, const DelimiterPreferences& prefs) {
    std::u32string extra;
    for (std::size_t i = 0; i < prefs.additional_word_characters.size();) {
        std::size_t length = 0;
        extra += scalar_at(prefs.additional_word_characters, i, length);
        i += length;
    }
    // A click at the very end has no character under it, so the last one is used; elsewhere the
    // click is moved back to the start of its character.
    if (p == text.size()) {
        p = previous_char_start(text, p);
    } else {
        while (p > 0 && is_utf8_continuation(text[p])) --p;
    }
    std::size_t length = 0;
    if (!is_word_char(scalar_at(text, p, length), extra)) return std::nullopt;
    std::size_t start = p;
    while (start > 0) {
        const std::size_t before = previous_char_start(text, start);
        std::size_t l = 0;
        if (!is_word_char(scalar_at(text, before, l), extra)) break;
        start = before;
    }
    std::size_t end = p + length;
    while (end < text.size()) {
        std::size_t l = 0;
        if (!is_word_char(scalar_at(text, end, l), extra)) break;
        end += l;
    }
    return SearchMatch{start, end};
}

}  // namespace

// The brace before the caret wins over the one after it, unless it lies in a skipped span. The
// choice is final: if the chosen brace has no partner, the other side is not tried.
std::optional<BracePair> match_brace(const TextSource& source, std::size_t caret, std::span<const SkippedSpan> spans) {
    if (caret > source.size() || !is_char_boundary(source, caret)) return std::nullopt;
    std::optional<std::size_t> brace;
    if (caret > 0 && is_brace(source.byte_at(caret - 1)) && !in_any_span(spans, caret - 1)) {
        brace = caret - 1;
    } else if (caret < source.size() && is_brace(source.byte_at(caret)) && !in_any_span(spans, caret)) {
        brace = caret;
    }
    if (!brace) return std::nullopt;
    // The full copy of the text is made only once a brace has been found, so a caret away from
    // braces costs little.
    const std::string text = source.to_string();
    const char picked = text[*brace];
    if (picked == '(' || picked == '[' || picked == '{') {
        ForwardSpanCursor skipped(spans);
        return walk_to_partner(text, *brace, skipped, +1);
    }
    BackwardSpanCursor skipped(spans);
    return walk_to_partner(text, *brace, skipped, -1);
}

EditResult plan_brace_match(const TextSource& text, const Selection& selection, std::span<const SkippedSpan> spans,
                            BraceMode mode) {
    // An out-of-range main index, as with no regions, falls back to caret 0.
    const std::size_t caret = selection.main < selection.regions.size() ? selection.regions[selection.main].caret : 0;
    const auto pair = match_brace(text, caret, spans);
    if (!pair) return std::unexpected("No matching brace at the caret");
    const std::size_t low = std::min(pair->brace, pair->partner);
    // One past the later brace, so the selected range includes both braces.
    const std::size_t high = std::max(pair->brace, pair->partner) + 1;
    const std::size_t reported = std::min(mode == BraceMode::select ? high : pair->partner, text.size());
    const std::size_t line = text.line_of(reported);
    const std::size_t column = range_char_count(text, text.line_start(line), reported) + 1;
    if (mode == BraceMode::select) {
        return EditOutcome{{}, single_region(low, high), "Selected matched braces on line " + std::to_string(line + 1)};
    }
    return EditOutcome{{},
                       single_region(pair->partner, pair->partner),
                       "Matching brace \u2014 line " + std::to_string(line + 1) + ", column " + std::to_string(column)};
}

std::optional<SearchMatch> select_between_delimiters(std::string_view text, std::size_t click,
                                                     const DelimiterClick& how,
                                                     const DelimiterPreferences& preferences) {
    // Only a double click with the primary button counts. Ctrl alone picks the delimiter search,
    // no modifier picks the word search, and other combinations give no match.
    if (how.click_count != 2 || !how.primary_button) return std::nullopt;
    const bool others = how.shift || how.alt || how.meta || how.alt_gr;
    if (how.ctrl && !others) {
        if (text.empty() || click > text.size()) return std::nullopt;
        return between_delimiters(text, click, preferences);
    }
    if (!how.ctrl && !others) {
        // Without additional word characters there is no match here, so the result is empty even
        // on an ordinary word.
        if (preferences.additional_word_characters.empty() || text.empty() || click > text.size()) return std::nullopt;
        return word_at_click(text, click, preferences);
    }
    return std::nullopt;
}

}  // namespace quillmark
