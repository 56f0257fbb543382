/*
 * Runs the planner for the Enter key on marked text and compares the text and carets it leaves.
 * run_marked turns the markers in the input into a Selection, calls auto_indent_on_enter and marks
 * the result again, so one string shows both the new line and the caret. The later tests call the
 * planner directly to see its refusals, and check how the indent style is picked for a language.
 */
#include "quillmark/editing/auto_indent.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

struct IndentCase {
    const char* name;
    const char* input;
    IndentStyle style;
    IndentMode mode;
    const char* expected;
};

class IndentTable : public ::testing::TestWithParam<IndentCase> {};

TEST_P(IndentTable, StartsTheNewLine) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return auto_indent_on_enter(text, selection, c.style, c.mode);
    });
    EXPECT_EQ(result.text, c.expected);
}

// The first field asks for spaces instead of tabs, the second is the tab width.
constexpr IndentStyle tabs{false, 4};
constexpr IndentStyle four_spaces{true, 4};

// In after_an_open_call the new line gets the two copied blanks plus a four-space unit, six in
// all. cut_at_the_caret copies just the two blanks left of the caret, and a tab width of zero
// leaves the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndentTable,
    ::testing::Values(
        IndentCase{"copies_the_line_blanks", "    return x;‸", tabs, IndentMode::basic, "    return x;\n    ‸"},
        IndentCase{"cut_at_the_caret", "  ‸      x", tabs, IndentMode::basic, "  \n  ‸      x"},
        IndentCase{"block_between_braces", "if (a) {‸}", four_spaces, IndentMode::advanced, "if (a) {\n    ‸\n}"},
        IndentCase{"after_an_open_call", "  foo(‸", four_spaces, IndentMode::advanced, "  foo(\n      ‸"},
        IndentCase{"selection_gets_no_unit", "x {«ab»", four_spaces, IndentMode::advanced, "x {\n‸"},
        IndentCase{"basic_has_no_unit", "{‸}", four_spaces, IndentMode::basic, "{\n‸}"},
        IndentCase{"two_carets_on_one_line", "\ta‸b‸", tabs, IndentMode::basic, "\ta\n\t‸b\n\t‸"},
        IndentCase{"tab_width_zero", "a‸", IndentStyle{true, 0}, IndentMode::basic, "a‸"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoIndent, OverlapsAndMissingRegionsAreLeftToTheEditor) {
    // The regions 0-2 and 1-3 overlap, so the call is declined; an empty region list is declined
    // the same way.
    EXPECT_EQ(auto_indent_on_enter("abc", Selection{{{0, 2}, {1, 3}}, 0}, tabs, IndentMode::basic).error(),
              "not handled");
    EXPECT_EQ(auto_indent_on_enter("abc", Selection{}, tabs, IndentMode::basic).error(), "not handled");
}

TEST(AutoIndent, LanguageOverridesWinOverTheEditorDefaults) {
    EditorPreferences editor;
    editor.tab_width = 4;
    editor.indent_with_spaces = false;
    IndentationPreferences indentation;
    // Python alone gets an override, so C and the missing language fall back to the editor's
    // values.
    indentation.overrides[LanguageId::python] = IndentationProfile{2, true};
    EXPECT_EQ(indentation_for_language(editor, indentation, LanguageId::python), (IndentStyle{true, 2}));
    EXPECT_EQ(indentation_for_language(editor, indentation, LanguageId::c), (IndentStyle{false, 4}));
    EXPECT_EQ(indentation_for_language(editor, indentation, std::nullopt), (IndentStyle{false, 4}));
    const auto result =
        auto_indent_on_enter("def f():‸", Selection{{{8, 8}}, 0},
                             indentation_for_language(editor, indentation, LanguageId::python), IndentMode::advanced);
    ASSERT_TRUE(result);
}

}  // namespace
}  // namespace quillmark
