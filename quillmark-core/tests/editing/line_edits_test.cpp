/*
 * Checks edits of the line at the caret and how bookmarked lines move with them. A table row goes
 * through apply(), which takes the | out of the text, plans the edit at that offset, carries it
 * out and puts the | back at the new caret. A refusal gives an empty result and fills the failure
 * text, so comparing both strings covers either outcome.
 */
#include "quillmark/editing/line_edits.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// The text with `|` marking the caret, before and after an edit.
struct Case {
    std::string before;
    LineEditKind kind;
    std::string after;  // empty with `failure` set
    std::string failure = {};
};

std::string apply(const std::string& marked, LineEditKind kind, std::string* failure) {
    const std::size_t caret = marked.find('|');
    std::string text = marked;
    // The text must hold a |, since erasing at npos would throw.
    text.erase(caret, 1);
    const auto edit = plan_line_edit(TextSource(std::string_view(text)), caret, kind);
    if (!edit) {
        *failure = std::string(edit.error());
        return {};
    }
    text.replace(edit->start, edit->end - edit->start, edit->replacement);
    // The caret is an offset into the edited text, so the | can only go in after the replacement.
    text.insert(edit->caret, "|");
    return text;
}

TEST(LineEdits, Table) {
    using K = LineEditKind;
    const std::vector<Case> cases = {
        {"|a", K::duplicate, "a\n|a"},
        {"|a", K::delete_line, "|"},
        {"|a", K::move_up, "", "The line is already at the top"},
        {"|a", K::move_down, "", "The line is already at the bottom"},
        {"a\n|b", K::duplicate, "a\nb\n|b"},
        {"a\n|b", K::delete_line, "a|"},
        {"a\n|b", K::move_up, "|b\na"},
        {"a\n|b", K::blank_line_below, "a\nb\n|"},
        {"|a\n", K::move_down, "", "The line is already at the bottom"},
        {"|a\n", K::duplicate, "a\n|a\n"},
        {"", K::duplicate, "", "The empty line has nothing to duplicate"},
        {"|", K::blank_line_above, "|\n"},
        {"a|bc\nd\n", K::move_down, "d\na|bc\n"},
        {"x\nabc|def\n", K::move_up, "abc|def\nx\n"},
        {"long line\nab|", K::move_up, "ab|\nlong line"},
        {"ab\nlong li|ne\n", K::move_up, "long li|ne\nab\n"},
        {"é|x\n", K::duplicate, "éx\né|x\n"},
    };
    for (const auto& c : cases) {
        std::string failure;
        // A row without a | gets its caret at the end: "" becomes "|".
        const std::string before = c.before.find('|') == std::string::npos ? c.before + "|" : c.before;
        const std::string after = apply(before, c.kind, &failure);
        EXPECT_EQ(after, c.after) << c.before;
        EXPECT_EQ(failure, c.failure) << c.before;
    }
}

TEST(LineEdits, BookmarksFollowTheirLines) {
    EXPECT_EQ(map_bookmarked_lines({1, 3}, 2, LineEditKind::delete_line), (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(map_bookmarked_lines({2}, 2, LineEditKind::delete_line), std::vector<std::size_t>{});
    EXPECT_EQ(map_bookmarked_lines({1, 3}, 2, LineEditKind::move_up), (std::vector<std::size_t>{2, 3}));
    // Both swapped lines are bookmarked, so the set stays the same, in rising order.
    EXPECT_EQ(map_bookmarked_lines({2, 3}, 2, LineEditKind::move_down), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(map_bookmarked_lines({2, 5}, 2, LineEditKind::blank_line_above), (std::vector<std::size_t>{3, 6}));
    EXPECT_EQ(map_bookmarked_lines({2, 5}, 2, LineEditKind::duplicate), (std::vector<std::size_t>{2, 6}));
    EXPECT_EQ(line_edit_success_text(LineEditKind::move_down), "Moved current line down");
}

}  // namespace
}  // namespace quillmark
