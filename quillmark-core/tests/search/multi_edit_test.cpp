/*
 * Checks how a caret or selection becomes a search range and how the next occurrence for a
 * multi-selection is picked. word_range_at turns an anchor and an active offset into a byte range
 * or a WordRangeError; multi_select_occurrences returns such a range together with the next
 * occurrence that is still free. Both read a Rope, which the tests build through Chunked with
 * different chunk sizes. Offsets count UTF-8 bytes.
 */
#include "quillmark/search/multi_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// The text in a rope of small chunks, so that words straddle seams.
struct Chunked {
    Rope view;
    // Some callers pass a temporary string that dies with the declaration, so this relies on the
    // Rope keeping its own copy of the text.
    Chunked(std::string_view text, std::size_t size) : view(text, size) {}
};

TEST(WordRange, CaretsSelectionsAndLimits) {
    // The accented letter takes bytes 8 and 9, so the second word covers bytes 7 to 14 and offset
    // 9 splits a character.
    const std::string text = "alpha  b\u00e9ta_1 gamma";
    struct Case {
        std::size_t anchor, active;
        std::optional<SearchMatch> expected;
        std::optional<WordRangeError> error;
    };
    const std::vector<Case> cases = {
        {5, 5, SearchMatch{0, 5}, {}},  // just after the last letter
        {2, 2, SearchMatch{0, 5}, {}},
        {6, 6, {}, WordRangeError::no_word},  // between two spaces
        {7, 7, SearchMatch{7, 14}, {}},
        {14, 14, SearchMatch{7, 14}, {}},
        {9, 9, {}, WordRangeError::outside_document},  // inside the two-byte character
        {3, 1, SearchMatch{1, 3}, {}},                 // a selection is taken unchanged
        {4, 8, SearchMatch{4, 8}, {}},
        {0, 100, {}, WordRangeError::outside_document},
    };
    for (std::size_t size : {1u, 3u, 64u}) {
        const Chunked chunked(text, size);
        for (const auto& c : cases) {
            const auto range = word_range_at(chunked.view, c.anchor, c.active);
            if (c.error) {
                ASSERT_FALSE(range) << c.anchor << " " << c.active;
                EXPECT_EQ(range.error(), *c.error);
            } else {
                EXPECT_EQ(range.value(), *c.expected) << c.anchor << " " << c.active << " chunk " << size;
            }
        }
    }
    const Chunked leading(" a", 1);
    EXPECT_EQ(word_range_at(leading.view, 0, 0).error(), WordRangeError::no_word);
    // The w word fills bytes 0 to 1,024 and just fits; the v word starts at 1,025 and is one
    // character too long. The limit holds for selections too, as 0 to 1,025 shows.
    const Chunked long_word(std::string(1'024, 'w') + " " + std::string(1'025, 'v'), 7);
    EXPECT_EQ(word_range_at(long_word.view, 3, 3).value(), (SearchMatch{0, 1'024}));
    EXPECT_EQ(word_range_at(long_word.view, 1'030, 1'030).error(), WordRangeError::too_long);
    EXPECT_EQ(word_range_at(long_word.view, 0, 1'024).value(), (SearchMatch{0, 1'024}));
    EXPECT_EQ(word_range_at(long_word.view, 0, 1'025).error(), WordRangeError::too_long);
    EXPECT_EQ(word_selection_error_text(WordRangeError::outside_document),
              "selection is outside the document or splits a UTF-8 character");
    EXPECT_EQ(word_selection_error_text(WordRangeError::no_word), "select text or place the caret in a word");
    EXPECT_EQ(word_selection_error_text(WordRangeError::too_long), "selection search is limited to 1024 characters");
}

TEST(MultiSelect, NextFreeOccurrenceWrapsAndSkipsTakenRanges) {
    // Occurrences start at 0, 4, 7 and 10; the one at 4 lies inside xab, so a whole-word search
    // passes over it.
    const Chunked chunked("ab xab ab ab", 2);
    const auto next = [&](std::size_t anchor, std::size_t active, std::vector<SearchMatch> existing, bool whole_word) {
        return multi_select_occurrences(chunked.view, anchor, active, existing, true, whole_word).value().next;
    };
    EXPECT_EQ(next(0, 2, {}, true), (SearchMatch{7, 9}));
    EXPECT_EQ(next(0, 2, {}, false), (SearchMatch{4, 6}));
    EXPECT_EQ(next(0, 2, {{7, 9}}, true), (SearchMatch{10, 12}));
    EXPECT_EQ(next(10, 12, {{0, 2}, {7, 9}}, true), std::nullopt);  // every occurrence taken
    EXPECT_EQ(next(10, 12, {{7, 9}}, true), (SearchMatch{0, 2}));   // wraps to the only free one
    // The caret at 8 falls inside 7 to 9, and 10 to 11 covers part of 10 to 12, so no whole word
    // is left.
    EXPECT_EQ(next(0, 2, {{8, 8}, {10, 11}}, true), std::nullopt);  // partly overlapped occurrences are taken
    EXPECT_EQ(multi_select_occurrences(chunked.view, 2, 2, {}, true, true).value().range, (SearchMatch{0, 2}));
    EXPECT_EQ(multi_select_occurrences(chunked.view, 99, 2, {}, true, true).error(), WordRangeError::outside_document);

    // 1,024 selected line breaks are 1,025 lines, more than a Find what field takes; they are
    // still a selection to search for.
    const Chunked breaks(std::string(2'048, '\n'), 64);
    EXPECT_EQ(multi_select_occurrences(breaks.view, 0, 1'024, {}, false, false).value().next,
              (SearchMatch{1'024, 2'048}));
}

}  // namespace
}  // namespace quillmark
