/*
 * Checks that comment commands edit marked text as expected and that comment_tokens_for gives each
 * language its tokens. CommentTable joins the two: it looks up the tokens of the row's language,
 * hands them to plan_comment_command and lets run_marked turn the plan into marked text and a
 * status. Plain tests check the token lookup, user-defined tokens, refused selections and the
 * pairing of block comments. The commands get their tokens as a CommentTokens value, so tests can
 * also pass tokens that belong to no built-in language.
 */
#include "quillmark/editing/comment_commands.hpp"

#include <gtest/gtest.h>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;
using K = CommentCommandKind;

struct CommentCase {
    const char* name;
    LanguageId language;
    // The kind decides what a bare caret means. In C, a line comment keeps it a caret, while a
    // block comment wraps the line from its indent on and leaves the wrapped part selected; on a
    // blank line it stays a caret between the tokens.
    K kind;
    const char* input;
    // The marks are compared too, so a row fixes where carets and selections land as well as the
    // new text.
    const char* expected;
    // Holds the report of a finished command or, when the command is refused, its error text; the
    // marked text then stays as it was.
    const char* status;
};

class CommentTable : public ::testing::TestWithParam<CommentCase> {};

// A selection that ends at the start of a line does not touch that line, so the C row with b and c
// selected reports 2 lines and leaves d alone. In the first Python row the empty last line is
// counted, which makes 3, but gets no token.
TEST_P(CommentTable, EditsWithTheLanguageTokens) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        // A missing kind of token is replaced by the other kind: CSS has no line token, so
        // toggling wraps the line in its block pair, and Python has no block pair, so block
        // commands work line by line with its hash sign.
        return plan_comment_command(text, selection, c.kind, comment_tokens_for(c.language));
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

// Shared by the rows for plain text and JSON, which have neither kind of token and are therefore
// refused instead of being reported as unchanged.
const char* const no_tokens = "the active language does not define comments for this command";

// Commenting writes the token and one space; uncommenting takes the token and at most one space.
// The Batch token itself ends in a space, hence the two after REM. Toggling decides line by line,
// and a wrapped CSS line counts as commented only if it ends with the close token, so a trailing
// blank gets it wrapped again. Block uncomment at a caret removes the innermost pair around it.
// Two carets on one Python line are refused for a block comment, yet two on one C line share a
// single line toggle.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommentTable,
    ::testing::Values(
        CommentCase{"python_toggle_flips_each_line", LanguageId::python, K::toggle_line, "«x = 1\n# y = 2»\n‸",
                    "# «x = 1\ny = 2»\n‸", "Toggle Single Line Comment across 3 lines"},
        CommentCase{"c_comment_at_the_indent", LanguageId::c, K::line_comment, "    foo();‸", "    // foo();‸",
                    "Single Line Comment across 1 line"},
        CommentCase{"c_uncomment_takes_one_space", LanguageId::c, K::line_uncomment, "«//foo\n// foo\n//  foo»",
                    "«foo\nfoo\n foo»", "Single Line Uncomment across 3 lines"},
        CommentCase{"batch_comment_adds_a_space", LanguageId::batch, K::line_comment, "echo hi‸", "REM  echo hi‸",
                    "Single Line Comment across 1 line"},
        CommentCase{"batch_uncomment_ignores_ascii_case", LanguageId::batch, K::line_uncomment,
                    "«rem old\nREM  echo hi»", "«old\necho hi»", "Single Line Uncomment across 2 lines"},
        CommentCase{"css_wraps_the_line", LanguageId::css, K::toggle_line, "a { color: red; }‸",
                    "/* a { color: red; } */‸", "Toggle Single Line Comment across 1 line"},
        CommentCase{"css_unwraps_the_line", LanguageId::css, K::toggle_line, "‸/* a */", "‸a",
                    "Toggle Single Line Comment across 1 line"},
        CommentCase{"css_trailing_blank_keeps_it_plain", LanguageId::css, K::toggle_line, "‸/* a */ ",
                    "/* ‸/* a */  */", "Toggle Single Line Comment across 1 line"},
        CommentCase{"selection_ending_at_a_line_start", LanguageId::c, K::line_comment, "a\n«b\nc\n»d",
                    "a\n// «b\n// c\n»d", "Single Line Comment across 2 lines"},
        CommentCase{"block_comment_of_a_caret_line", LanguageId::c, K::block_comment, "    int ‸x;",
                    "    /* «int x;» */", "Block Comment across 1 line"},
        CommentCase{"block_comment_of_a_blank_line", LanguageId::c, K::block_comment, "  ‸", "  /* ‸ */",
                    "Block Comment across 1 line"},
        CommentCase{"block_comment_keeps_direction", LanguageId::c, K::block_comment, "a »b\nc« d", "a /* »b\nc« */ d",
                    "Block Comment across 2 lines"},
        CommentCase{"block_uncomment_innermost", LanguageId::c, K::block_uncomment, "/* a /* ‸b */ c */",
                    "/* a ‸b c */", "Block Uncomment across 1 line"},
        CommentCase{"block_uncomment_outer", LanguageId::c, K::block_uncomment, "/* ‸a /* b */ c */", "‸a /* b */ c",
                    "Block Uncomment across 1 line"},
        CommentCase{"block_uncomment_inside_a_selection", LanguageId::c, K::block_uncomment, "«x /* y */ z»", "x «y» z",
                    "Block Uncomment across 1 line"},
        CommentCase{"lua_block_uncomment", LanguageId::lua, K::block_uncomment, "--[[ ‸x ]]", "‸x",
                    "Block Uncomment across 1 line"},
        CommentCase{"python_block_uncomment_falls_back", LanguageId::python, K::block_uncomment, "  # ‸x", "  ‸x",
                    "Block Uncomment across 1 line"},
        CommentCase{"python_block_comment_falls_back", LanguageId::python, K::block_comment, "«a\nb»", "# «a\n# b»",
                    "Block Comment across 2 lines"},
        CommentCase{"two_carets_on_one_python_line", LanguageId::python, K::block_comment, "a‸b‸c", "a‸b‸c",
                    "comment operations cannot resolve overlapping selections"},
        CommentCase{"plain_text_has_no_tokens", LanguageId::plain_text, K::toggle_line, "a‸", "a‸", no_tokens},
        CommentCase{"json_has_no_tokens", LanguageId::json, K::block_comment, "a‸", "a‸", no_tokens},
        CommentCase{"nothing_to_uncomment", LanguageId::c, K::line_uncomment, "a‸\nb", "a‸\nb",
                    "Single Line Uncomment — no changes needed"},
        CommentCase{"several_carets_share_a_line_once", LanguageId::c, K::toggle_line, "a‸b‸\nc", "// a‸b‸\nc",
                    "Toggle Single Line Comment across 1 line"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole token table, language by language as the names are stored.
TEST(CommentCommands, EveryLanguageHasTheTokensOfTheTable) {
    using Pair = std::pair<std::string, std::string>;
    struct Row {
        // The stored spelling, such as c-sharp or java-script, which language_from_serialised_name
        // must keep accepting.
        const char* language;
        // nullopt stands for a kind of token that the language lacks.
        std::optional<std::string> line;
        std::optional<Pair> block;
    };
    // Tokens are compared exactly, including the space at the end of the Batch token and the upper
    // case of the auto-it pair.
    const Row rows[] = {
        {"c", "//", Pair{"/*", "*/"}},
        {"c-sharp", "//", Pair{"/*", "*/"}},
        {"cpp", "//", Pair{"/*", "*/"}},
        {"d", "//", Pair{"/*", "*/"}},
        {"dart", "//", Pair{"/*", "*/"}},
        {"go", "//", Pair{"/*", "*/"}},
        {"java", "//", Pair{"/*", "*/"}},
        {"rust", "//", Pair{"/*", "*/"}},
        {"json5", "//", Pair{"/*", "*/"}},
        {"kotlin", "//", Pair{"/*", "*/"}},
        {"objective-c", "//", Pair{"/*", "*/"}},
        {"php", "//", Pair{"/*", "*/"}},
        {"scala", "//", Pair{"/*", "*/"}},
        {"java-script", "//", Pair{"/*", "*/"}},
        {"swift", "//", Pair{"/*", "*/"}},
        {"type-script", "//", Pair{"/*", "*/"}},
        {"tsx", "//", Pair{"/*", "*/"}},
        {"verilog", "//", Pair{"/*", "*/"}},
        {"pascal", "//", Pair{"{", "}"}},
        {"sql", "--", Pair{"/*", "*/"}},
        {"vhdl", "--", Pair{"/*", "*/"}},
        {"ada", "--", std::nullopt},
        {"lua", "--", Pair{"--[[", "]]"}},
        {"haskell", "--", Pair{"{-", "-}"}},
        {"bash", "#", std::nullopt},
        {"c-make", "#", std::nullopt},
        {"dockerfile", "#", std::nullopt},
        {"elixir", "#", std::nullopt},
        {"gdscript", "#", std::nullopt},
        {"makefile", "#", std::nullopt},
        {"perl", "#", std::nullopt},
        {"properties", "#", std::nullopt},
        {"toml", "#", std::nullopt},
        {"python", "#", std::nullopt},
        {"r", "#", std::nullopt},
        {"raku", "#", std::nullopt},
        {"ruby", "#", std::nullopt},
        {"tcl", "#", std::nullopt},
        {"yaml", "#", std::nullopt},
        {"julia", "#", Pair{"#=", "=#"}},
        {"nim", "#", Pair{"#[", "]#"}},
        {"power-shell", "#", Pair{"<#", "#>"}},
        {"assembly", ";", std::nullopt},
        {"common-lisp", ";", std::nullopt},
        {"ini", ";", std::nullopt},
        {"scheme", ";", std::nullopt},
        {"auto-it", ";", Pair{"#CS", "#CE"}},
        {"batch", "REM ", std::nullopt},
        {"cobol", "*>", std::nullopt},
        {"fortran", "!", std::nullopt},
        {"erlang", "%", std::nullopt},
        {"latex", "%", std::nullopt},
        {"post-script", "%", std::nullopt},
        {"matlab", "%", Pair{"%{", "%}"}},
        {"forth", "\\", Pair{"(", ")"}},
        {"visual-basic", "'", std::nullopt},
        {"css", std::nullopt, Pair{"/*", "*/"}},
        {"sas", std::nullopt, Pair{"/*", "*/"}},
        {"ocaml", std::nullopt, Pair{"(*", "*)"}},
        {"html", std::nullopt, Pair{"<!--", "-->"}},
        {"markdown", std::nullopt, Pair{"<!--", "-->"}},
        {"xml", std::nullopt, Pair{"<!--", "-->"}},
        {"plain-text", std::nullopt, std::nullopt},
        {"diff", std::nullopt, std::nullopt},
        {"json", std::nullopt, std::nullopt},
    };
    std::size_t listed = 0;
    for (const Row& row : rows) {
        // The rows share the same expectation lines, so the trace is what tells which language
        // failed.
        SCOPED_TRACE(row.language);
        const auto language = language_from_serialised_name(row.language);
        // Ends the test on an unknown name, because the next line dereferences the optional.
        ASSERT_TRUE(language.has_value());
        const CommentTokens tokens = comment_tokens_for(*language);
        EXPECT_EQ(tokens.line, row.line);
        EXPECT_EQ(tokens.block, row.block);
        ++listed;
    }
    // Every language but user-defined stands in the table once.
    EXPECT_EQ(listed, language_count - 1);
}

TEST(CommentCommands, RegionsOutsideTheTextOrACharacterAreRefused) {
    // The document is one character of two bytes: offset 1 falls between them and offset 9 lies
    // past the end.
    for (const Selection& selection : {single_region(1, 1), single_region(0, 9)}) {
        const auto result =
            plan_comment_command("\u00e9", selection, K::toggle_line, comment_tokens_for(LanguageId::c));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "selection is outside the document or splits a UTF-8 character");
    }
    // A selection without any region has a refusal of its own, apart from regions that do not fit
    // the text.
    const auto none = plan_comment_command("a", Selection{}, K::toggle_line, comment_tokens_for(LanguageId::c));
    EXPECT_EQ(none.error(), "No active selection");
}

TEST(CommentCommands, UserLanguagesGiveTheirFirstTokens) {
    UserLanguage language;
    // The second entry shows that order decides: the first one, !!, is the token used.
    language.line_comments = {"!!", "##"};
    language.block_comments.push_back(DelimiterPair{"<<", ">>", {}, {}, std::nullopt});
    const CommentTokens tokens = comment_tokens_for(LanguageId::user_defined, &language);
    EXPECT_EQ(tokens.line, "!!");
    EXPECT_EQ(tokens.block, (std::pair<std::string, std::string>{"<<", ">>"}));
    // Without a UserLanguage the lookup gives a CommentTokens with nothing set instead of failing.
    EXPECT_EQ(comment_tokens_for(LanguageId::user_defined), CommentTokens{});
    EXPECT_EQ(comment_tokens_for(LanguageId::pascal).block, (std::pair<std::string, std::string>{"{", "}"}));
    EXPECT_EQ(comment_tokens_for(LanguageId::ada).block, std::nullopt);
}

TEST(CommentCommands, EmptyUserBlockTokensFallBackToLineComments) {
    const CommentTokens tokens{std::string("!!"), std::pair<std::string, std::string>{"", ""}};
    const auto result = run_marked("!! ‸x", [&](const TextSource& text, const Selection& selection) {
        return plan_comment_command(text, selection, K::block_uncomment, tokens);
    });
    EXPECT_EQ(result.text, "‸x");
    EXPECT_EQ(result.status, "Block Uncomment across 1 line");
    // With no line token either, the fallback has nothing to remove. The command then reports that
    // no changes were needed, unlike the refusal for languages that define no tokens.
    const CommentTokens block_only{std::nullopt, std::pair<std::string, std::string>{"", ""}};
    const auto none = run_marked("x‸", [&](const TextSource& text, const Selection& selection) {
        return plan_comment_command(text, selection, K::block_uncomment, block_only);
    });
    EXPECT_EQ(none.status, "Block Uncomment — no changes needed");
}

TEST(CommentCommands, BlockCommentsNestAndPairEqualTokens) {
    // Spans are offsets with an exclusive end, listed in the order in which the comments close:
    // the inner one, 5 to 12, comes before the outer one, 0 to 17. The last close token has no
    // open one left and is skipped.
    EXPECT_EQ(find_block_comments("/* a /* b */ c */ */", "/*", "*/"),
              (std::vector<BlockCommentSpan>{{5, 12}, {0, 17}}));
    // With equal tokens, a token closes the open comment if there is one and opens a comment
    // otherwise, so such comments cannot nest. The first two pair up as 0 to 9; the third opens a
    // comment that never ends and is not reported.
    EXPECT_EQ(find_block_comments("''' a ''' b '''", "'''", "'''"), (std::vector<BlockCommentSpan>{{0, 9}}));
    // A close token where an open token also starts closes.
    EXPECT_EQ(find_block_comments("(*)", "(*", "*)"), (std::vector<BlockCommentSpan>{}));
    // The scan goes on after an open token, so a close token overlapping it is not seen.
    EXPECT_EQ(find_block_comments("#= #=#", "#=", "=#"), (std::vector<BlockCommentSpan>{}));
    // Here the close token at 5 stands clear of the open one and pairs with it, giving 0 to 7; the
    // one at 8 has nothing left to close.
    EXPECT_EQ(find_block_comments("#= a =# =#", "#=", "=#"), (std::vector<BlockCommentSpan>{{0, 7}}));
}

}  // namespace
}  // namespace quillmark
