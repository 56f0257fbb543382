/*
 * Tests the text notation for selections that the other editing tests rely on: parsing, printing,
 * the round trip between them and the refusal of unpaired marks.
 */
#include "quillmark/editing/selection_markup.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(SelectionMarkup, ParsesCaretsAndBothDirections) {
    const auto marked = parse_selection_markup("a‸b«cd»e»fg«");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->text, "abcdefg");
    // Offsets count the text without its marks. A region opened by » is backward, so "fg" gives
    // {7, 5}, and the last region becomes the main one.
    EXPECT_EQ(marked->selection, (Selection{{{1, 1}, {2, 4}, {7, 5}}, 2}));
}

TEST(SelectionMarkup, PrintsWhatItParses) {
    for (const char* text : {"‸", "«ab»«cd»", "»ab«»cd«", "a‸«b»‸c", "»\u00e9«\n‸", "plain"}) {
        const auto marked = parse_selection_markup(text);
        ASSERT_TRUE(marked) << text;
        EXPECT_EQ(print_selection_markup(marked->text, marked->selection), text);
    }
}

TEST(SelectionMarkup, UnpairedMarkersAreRefused) {
    for (const char* text : {"«a", "a»", "««a»»", "«a‸b»", "»a»"}) {
        const auto marked = parse_selection_markup(text);
        ASSERT_FALSE(marked) << text;
        EXPECT_EQ(marked.error(), "malformed selection markup");
    }
}

TEST(SelectionMarkup, MainRegionIsCountedInDocumentOrder) {
    const Selection selection{{{5, 5}, {1, 1}, {3, 3}}, 0};
    // The main caret is at 5, behind those at 1 and 3, so its index is 2.
    EXPECT_EQ(main_in_document_order(selection), 2u);
    EXPECT_EQ(print_selection_markup("abcdef", selection), "a‸bc‸de‸f");
}

}  // namespace
}  // namespace quillmark
