/*
 * Checks the conversions between byte offsets, lines and columns in a rope, and with them the
 * large-file test and the sort header labels. Offsets count bytes from 0, while lines and columns
 * count from 1 and columns count characters. The ropes are cut into small chunks so that positions
 * near chunk seams are covered too.
 */
#include "quillmark/documents/text_positions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

TEST(ResolveGoToTarget, Cases) {
    using K = GoToError::Kind;
    struct Case {
        std::string text;
        GoToMode mode;
        std::uint64_t value;
        std::expected<TextPosition, GoToError> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"", GoToMode::line, 1, TextPosition{0, 1, 1}},
             {"", GoToMode::line, 2, std::unexpected(GoToError{K::line_too_large, 1})},
             {"", GoToMode::line, 0, std::unexpected(GoToError{K::line_too_large, 1})},
             {"", GoToMode::offset, 0, TextPosition{0, 1, 1}},
             {"", GoToMode::offset, 1, std::unexpected(GoToError{K::offset_too_large, 0})},
             {"a\u00E9", GoToMode::offset, 2, std::unexpected(GoToError{K::not_char_boundary, 2})},
             {"a\u00E9", GoToMode::offset, 1, TextPosition{1, 1, 2}},
             {"a\u00E9", GoToMode::offset, 3, std::unexpected(GoToError{K::offset_too_large, 1})},
             {"one\ntwo\n", GoToMode::line, 3, TextPosition{8, 3, 1}},
             {"one\ntwo\n", GoToMode::line, 4, std::unexpected(GoToError{K::line_too_large, 3})},
             {"one\n\u00E9\u00E9x", GoToMode::offset, 8, TextPosition{8, 2, 3}},
         }) {
        EXPECT_EQ(resolve_go_to_target(Rope(c.text, 4), c.mode, c.value), c.expected) << c.text << " " << c.value;
    }
}

TEST(TextPositions, LineColumnAndLineRange) {
    const Rope text("ab\n\u00E9\u00E9\nlast", 4);
    // Offset 4 is inside the first é, so it moves back to that character's start at 3. Offset 99
    // is held to the end of the text.
    EXPECT_EQ(line_column_at_offset(text, 4), (TextPosition{3, 2, 1}));
    EXPECT_EQ(line_column_at_offset(text, 5), (TextPosition{5, 2, 2}));
    EXPECT_EQ(line_column_at_offset(text, 99), (TextPosition{text.size(), 3, 5}));
    // The three offsets are the line's start, its end without the newline and its end with it. The
    // last line has no newline, so both ends are 12.
    EXPECT_EQ(line_range_at(text, 1), (LineRange{0, 2, 3, U'\n'}));
    EXPECT_EQ(line_range_at(text, 6), (LineRange{3, 7, 8, U'\n'}));
    EXPECT_EQ(line_range_at(text, 9), (LineRange{8, 12, 12, U't'}));
    EXPECT_EQ(line_range_at(Rope(""), 0), (LineRange{0, 0, 0, std::nullopt}));
    EXPECT_EQ(char_at_offset(text, 3), U'\u00E9');
    // Unlike the line and column lookup, this does not move back to the start of the character but
    // gives nothing.
    EXPECT_EQ(char_at_offset(text, 4), std::nullopt);
    EXPECT_EQ(char_at_offset(text, text.size()), std::nullopt);
}

TEST(TextPositions, LargeDocumentFollowsEditsAndSortHeaders) {
    DocumentManager manager;
    const DocumentId id = *manager.add_document_entry({}, {});
    const LargeFilePolicy policy{true, 1};
    EXPECT_FALSE(is_large_document(manager, policy, id));
    // The text is replaced directly in the entry and the next call must see it, so the size is
    // taken from the current text.
    manager.find_document_entry(id)->text = Rope(std::string(1'048'576, 'x'));
    EXPECT_TRUE(is_large_document(manager, policy, id));
    EXPECT_FALSE(is_large_document(manager, {false, 0}, id));
    // An unknown id counts as not large.
    EXPECT_FALSE(is_large_document(manager, policy, 42));
    EXPECT_EQ(sort_header_label("Name", true, SortDirection::ascending), "Name ▲");
    EXPECT_EQ(sort_header_label("Path", true, SortDirection::descending), "Path ▼");
    EXPECT_EQ(sort_header_label("Size", false, SortDirection::descending), "Size");
}

}  // namespace
}  // namespace quillmark
