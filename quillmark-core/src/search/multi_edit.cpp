/*
 * Turns a caret or selection into a range of text and finds the next occurrence of that text which
 * is not selected yet. word_range_at checks the offsets and, for a bare caret, grows a word around
 * it; multi_select_occurrences searches for the text of that range and picks the occurrence to
 * add. Both work on byte offsets at character boundaries, while the length limit is counted in
 * characters.
 */
#include "quillmark/search/multi_edit.hpp"

#include <algorithm>

#include "quillmark/base/utf8.hpp"
#include "search/text_scan.hpp"

namespace quillmark {

namespace {

bool word_at(const TextSource& text, std::size_t pos) { return search_detail::is_word_char(char_at(text, pos)); }
bool word_before(const TextSource& text, std::size_t pos) {
    return search_detail::is_word_char(char_before(text, pos));
}

// Whether [start, end) holds more than the limit of characters, counted chunk by chunk.
bool longer_than_limit(const TextSource& text, std::size_t start, std::size_t end) {
    // Counts the bytes that are not UTF-8 continuations, one for each character: "aé" has three
    // bytes and counts as two. Counting ends with the first character over the limit, so a huge
    // selection is not read through.
    std::size_t chars = 0;
    bool over = false;
    text.for_each_chunk_from(start, [&](std::string_view piece, std::size_t offset) {
        const std::size_t to = std::min(end - offset, piece.size());
        for (std::size_t i = 0; i < to; ++i) {
            if (!is_utf8_continuation(piece[i]) && ++chars > selection_search_max_chars) {
                over = true;
                return false;
            }
        }
        // Stopping once end is reached also keeps end - offset from wrapping on a later piece.
        return offset + piece.size() < end;
    });
    return over;
}

// Ranges are half-open, so 2 to 5 and 5 to 8 touch but do not overlap.
bool overlaps(SearchMatch a, SearchMatch b) { return a.start < b.end && b.start < a.end; }

}  // namespace

std::string word_selection_error_text(WordRangeError error) {
    switch (error) {
        case WordRangeError::outside_document:
            return "selection is outside the document or splits a UTF-8 character";
        case WordRangeError::no_word:
            return "select text or place the caret in a word";
        case WordRangeError::too_long:
            return "selection search is limited to " + std::to_string(selection_search_max_chars) + " characters";
    }
    return {};
}

std::expected<SearchMatch, WordRangeError> word_range_at(const TextSource& text, std::size_t anchor,
                                                         std::size_t active) {
    // The selection may run backwards; its direction is dropped here.
    const std::size_t start = std::min(anchor, active), end = std::max(anchor, active);
    if (end > text.size() || !is_char_boundary(text, start) || !is_char_boundary(text, end)) {
        return std::unexpected(WordRangeError::outside_document);
    }
    if (anchor != active) {
        // A real selection is taken as it stands, whether or not it is a word.
        if (longer_than_limit(text, start, end)) return std::unexpected(WordRangeError::too_long);
        return SearchMatch{start, end};
    }
    std::size_t from = start, to = start;
    // The character after the caret has precedence over the one before it. In "foo, bar" with the
    // caret at 3, the comma is no word character, so the word is taken from the left and becomes 0
    // to 3.
    if (word_at(text, start)) {
        to = start + utf8_encoded_length(*char_at(text, start));
    } else if (word_before(text, start)) {
        from = start - utf8_encoded_length(*char_before(text, start));
    } else {
        return std::unexpected(WordRangeError::no_word);
    }
    // Growth stops one character past the limit: such a word is refused anyway.
    std::size_t chars = 1;
    while (word_before(text, from) && chars <= selection_search_max_chars) {
        from -= utf8_encoded_length(*char_before(text, from));
        ++chars;
    }
    // The count goes on from the leftward loop, so the limit applies to the word as a whole and
    // not to each side.
    while (word_at(text, to) && chars <= selection_search_max_chars) {
        to += utf8_encoded_length(*char_at(text, to));
        ++chars;
    }
    if (chars > selection_search_max_chars) return std::unexpected(WordRangeError::too_long);
    return SearchMatch{from, to};
}

std::expected<OccurrenceSelection, WordRangeError> multi_select_occurrences(const TextSource& text, std::size_t anchor,
                                                                            std::size_t active,
                                                                            std::span<const SearchMatch> existing,
                                                                            bool match_case, bool whole_word) {
    const auto range = word_range_at(text, anchor, active);
    if (!range) return std::unexpected(range.error());
    const auto query =
        compile_literal_query(text.substr(range->start, range->end - range->start), match_case, whole_word);
    std::vector<SearchMatch> taken(existing.begin(), existing.end());
    // The current range counts as taken even if the caller did not list it; otherwise it could be
    // offered as its own next occurrence.
    if (std::find(taken.begin(), taken.end(), *range) == taken.end()) taken.push_back(*range);
    OccurrenceSelection outcome{*range, std::nullopt};
    std::optional<SearchMatch> first_free;
    visit_matches_in_rope(query, text, [&](SearchMatch match) {
        if (std::any_of(taken.begin(), taken.end(), [&](SearchMatch t) { return overlaps(match, t); })) return true;
        // Matches arrive in ascending order, so the first free one behind the range is the nearest
        // and ends the search. In "foo foo foo" with 4 to 7 selected, 0 to 3 is remembered and 8
        // to 11 is returned.
        if (match.start >= range->end) {
            outcome.next = match;
            return false;
        }
        if (!first_free) first_free = match;
        return true;
    });
    // Wraps around: if 8 to 11 were taken too, the result would be 0 to 3. With no free
    // occurrence, next stays empty.
    if (!outcome.next) outcome.next = first_free;
    return outcome;
}

}  // namespace quillmark
