#include "quillmark/editing/added_caret.hpp"

#include <gtest/gtest.h>

#include "quillmark/text/rope.hpp"

namespace quillmark {
namespace {

TEST(AddedCaret, SameCharacterColumnOrLineEnd) {
    struct Case {
        std::string_view text;
        std::size_t caret;
        CaretDirection direction;
        std::expected<std::size_t, std::string_view> expected;
    };
    const std::string_view text = "héllo\nab\nwörld\n";  // é and ö are two bytes each
    const std::vector<Case> cases = {
        {text, 11, CaretDirection::above, 8},  // column 1: between "a" and "b"
        {text, 4, CaretDirection::below, 9},   // column 3 clamps to the end of "ab"
        {text, 8, CaretDirection::below, 11},  // column 1 of "wörld": before ö
        {text, 9, CaretDirection::above, 3},   // column 2 of "héllo": after the two-byte é
        {text, 2, CaretDirection::above, std::unexpected(std::string_view("No line above the first caret"))},
        {text, 17, CaretDirection::below, std::unexpected(std::string_view("No line below the last caret"))},
        {text, 16, CaretDirection::below, 17},  // the empty line after the final line feed
        {"abc", 99, CaretDirection::below, std::unexpected(std::string_view("No line below the last caret"))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_added_caret(TextSource(c.text), c.caret, c.direction), c.expected) << c.caret;
        EXPECT_EQ(plan_added_caret(TextSource(Rope(c.text)), c.caret, c.direction), c.expected) << c.caret;
    }
    EXPECT_EQ(line_prefix_width(TextSource(text), 2), (LinePrefix{0, 1}));  // inside é: back to its start
    EXPECT_EQ(added_caret_status_text(1), "1 active carets");
}

}  // namespace
}  // namespace quillmark
