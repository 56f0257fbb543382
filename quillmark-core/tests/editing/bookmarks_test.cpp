/*
 * Checks bookmarks kept as a set of line-start offsets: building the set, jumping between marks,
 * carrying them through an edit and converting them to and from line numbers. The tests share one
 * ten-line text whose regular layout lets start() compute offsets, so expectations can be written
 * as line numbers.
 */
#include "quillmark/editing/bookmarks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillmark {
namespace {

// Lines "aa", "bb", … of 3 bytes each.
const std::string text = "aa\nbb\ncc\ndd\nee\nff\ngg\nhh\nii\njj";
const TextSource source{std::string_view(text)};

// Line numbers count from 1, and each step is two letters plus a line feed, so start(3) is 6.
std::size_t start(std::size_t line_number) { return (line_number - 1) * 3; }

TEST(Bookmarks, NormalisedSetMergesOffsetsOfOneLineAndClampsToTheText) {
    EXPECT_EQ(bookmarked_line_starts(source, {1, 2, 4, 999}), (BookmarkSet{0, 3, start(10)}));
}

TEST(Bookmarks, JumpsWrapAroundAndSkipTheCaretLine) {
    const BookmarkSet marks{start(3), start(8)};
    struct Case {
        std::size_t caret_line;
        BookmarkDirection direction;
        std::size_t target_line;
    };
    const Case cases[] = {
        {8, BookmarkDirection::next, 3},     {8, BookmarkDirection::previous, 3}, {5, BookmarkDirection::next, 8},
        {5, BookmarkDirection::previous, 3}, {3, BookmarkDirection::previous, 8}, {10, BookmarkDirection::next, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bookmark_target(marks, start(c.caret_line), c.direction), start(c.target_line))
            << c.caret_line << (c.direction == BookmarkDirection::next ? " next" : " previous");
    }
    // A single bookmark on the caret's own line is chosen both ways.
    EXPECT_EQ(bookmark_target({start(4)}, start(4), BookmarkDirection::next), start(4));
    EXPECT_EQ(bookmark_target({start(4)}, start(4), BookmarkDirection::previous), start(4));
    EXPECT_EQ(bookmark_target({}, 0, BookmarkDirection::next), std::nullopt);
}

TEST(Bookmarks, EditsMoveThemWithTheirLines) {
    struct Case {
        const char* name;
        std::size_t position, removed;
        std::string inserted;
        BookmarkSet after;  // for bookmarks on lines 2 and 5
    };
    const Case cases[] = {
        {"typing on an earlier line", 1, 0, "xyz", {start(2) + 3, start(5) + 3}},
        {"typing at the start of the bookmarked line", start(2), 0, "x", {start(2), start(5) + 1}},
        {"a line break at the start of the bookmarked line", start(2), 0, "\n", {4, 13}},
        {"the bookmarked line's text deleted", start(2), 3, "", {start(2), start(4)}},
        {"two bookmarked lines joined", start(2), 3 * 3, "", {start(2)}},
    };
    for (const Case& c : cases) {
        std::string after = text;
        after.replace(c.position, c.removed, c.inserted);
        // The mapper is given the text as it is after the edit, together with the position and
        // both lengths.
        EXPECT_EQ(map_bookmarks_through_change(TextSource(std::string_view(after)), {start(2), start(5)}, c.position,
                                               c.removed, c.inserted.size()),
                  c.after)
            << c.name;
    }
}

TEST(Bookmarks, LineNumbersRoundTripAndDropLinesBeyondTheText) {
    EXPECT_EQ(bookmarked_line_numbers(source, {start(3), start(3) + 1, start(1)}), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(bookmarks_from_line_numbers(source, {1, 3, 11}), (BookmarkSet{start(1), start(3)}));
}

}  // namespace
}  // namespace quillmark
