// User languages and completion lists as a settings load leaves them.
#include <gtest/gtest.h>

#include "quillmark/languages/completion_api.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {
namespace {

TEST(UserLanguages, NormalisesEveryList) {
    UserLanguage language;
    language.name = "  Foo  ";
    // Trimming, the leading dot, letter case and the empty entry all have to be dealt with before
    // duplicates can be seen: " .FOO" becomes "foo" and then collapses with the last entry. The
    // result is sorted, so "bar" comes first.
    language.extensions = {" .FOO", "bar", "", "foo"};
    // One flag is given and eight come back, because the flags and the keyword groups are padded
    // to eight so that both can be indexed by group.
    language.prefix_keywords = {true};
    // The 257-character word is too long and is dropped whole rather than cut. The two "a" entries
    // become one, and " b " is trimmed before sorting, which leaves {"a", "b"}.
    language.keyword_groups = {{" b ", "a", "a", "", std::string(257, 'k')}};
    language.multi_part_keywords = {{MultiPartKeyword{{" a ", " "}, false}, MultiPartKeyword{{"x", "y"}, true}}};
    // An alternative that repeats the pair's own opening or closing text adds nothing and goes, as
    // does a second "'". Style group 0 stands for unset and becomes the pair's position counted
    // from one, so the first pair gets 1 while the explicit 7 of the second stays.
    language.delimiters = {DelimiterPair{"\"", "\"", {"\"", "'", "'"}, {}, std::nullopt, {}, 0},
                           DelimiterPair{"(", ")", {}, {")", "]"}, std::nullopt, {}, 7}};
    // Four folds go in and three come out. Blank folds are kept, so positions do not shift, and
    // each unset style group again takes its position: 1 for the first and 3 for the third.
    language.folds = {FoldPair{{"{"}, {}, {"}"}, 0}, FoldPair{}, FoldPair{}, FoldPair{}};
    // Keys are trimmed and stored in upper case. Sizes 5 and 80 are both out of range and are
    // cleared: the first style survives through its font family, while "Empty" has nothing left
    // and goes.
    language.styles = {{" comments ", SyntaxTextStyle{.font_family = "  Mono  ", .font_size = 5}},
                       {"keywords1", SyntaxTextStyle{.bold = true}},
                       {"  ", SyntaxTextStyle{.bold = true}},
                       {"Empty", SyntaxTextStyle{.font_size = 80}}};
    language.nesting = {{" comments", 3}};
    std::vector<UserLanguage> languages = {language, UserLanguage{}, language};
    // The first language is called "  Foo  ", so names must be trimmed and compared without regard
    // to case for the two to count as duplicates.
    languages[2].name = "FOO";
    normalize_user_languages(languages);
    ASSERT_EQ(languages.size(), 1u);  // the empty name goes; of Foo and FOO the last stays
    const UserLanguage& kept = languages[0];
    EXPECT_EQ(kept.name, "FOO");
    EXPECT_EQ(kept.extensions, (std::vector<std::string>{"bar", "foo"}));
    EXPECT_EQ(kept.prefix_keywords.size(), 8u);
    EXPECT_EQ(kept.keyword_groups.size(), 8u);
    EXPECT_EQ(kept.keyword_groups[0], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(kept.multi_part_keywords[0].size(), 1u);
    EXPECT_EQ(kept.delimiters[0].open_alternatives, (std::vector<std::string>{"'"}));
    EXPECT_EQ(kept.delimiters[0].style_group, 1);
    EXPECT_EQ(kept.delimiters[1].close_alternatives, (std::vector<std::string>{"]"}));
    EXPECT_EQ(kept.delimiters[1].style_group, 7);
    ASSERT_EQ(kept.folds.size(), 3u);
    EXPECT_EQ(kept.folds[0].style_group, 1);
    EXPECT_EQ(kept.folds[2].style_group, 3);
    ASSERT_EQ(kept.styles.size(), 2u);  // blank key and the style left empty are dropped
    EXPECT_EQ(kept.styles.at("COMMENTS"), (SyntaxTextStyle{.font_family = "Mono"}));
    // The style is stored under an upper-case key, yet the lookup takes the name in lower case.
    EXPECT_EQ(lookup_udl_style(kept.styles, "keywords1"), (SyntaxTextStyle{.bold = true}));
    EXPECT_EQ(lookup_udl_nesting(kept.nesting, "comments"), 3u);
    // A name with no entry reads as 0, so callers need no separate check for absence.
    EXPECT_EQ(lookup_udl_nesting(kept.nesting, "delimiters1"), 0u);
}

// The definition as a settings load leaves it, in a language of its own.
FunctionListDefinition normalised(FunctionListDefinition definition) {
    UserLanguage language;
    // The name must not be empty, or the normalisation would drop the language and at(0) would
    // throw.
    language.name = "L";
    language.function_list = std::move(definition);
    std::vector<UserLanguage> languages = {language};
    normalize_user_languages(languages);
    return *languages.at(0).function_list;
}

// The Function List's limits: trimmed and bounded expressions, at most 8 name expressions, and 64 rules
// in all, cut before the rules with empty main expressions go.
TEST(UserLanguages, FunctionListDefinitionsKeepTheirLimits) {
    const auto rules = [](std::size_t count, const std::string& main) {
        return std::vector<FunctionListRule>(count, FunctionListRule{main, {}});
    };
    struct Case {
        std::size_t functions;
        std::vector<std::size_t> class_functions;
        std::size_t kept_functions;
        std::vector<std::size_t> kept_class_functions;
    };
    // The budget of 64 goes first to the plain functions, then to the class rules themselves, and
    // last to the functions inside the classes in order. In the second case 64 - 50 - 3 classes
    // leaves 11, shared out as 10, 1 and 0. In the third, 64 - 2 leaves 62, all taken by the first
    // class. In the first, nothing is left even for the class.
    const Case cases[] = {
        {70, {3}, 64, {}},
        {50, {10, 10, 10}, 50, {10, 1, 0}},
        {0, {64, 64}, 0, {62, 0}},
        {10, {}, 10, {}},
    };
    for (const Case& c : cases) {
        FunctionListDefinition definition;
        definition.functions = rules(c.functions, "f");
        for (const std::size_t count : c.class_functions)
            definition.classes.push_back(FunctionListClassRule{"c", {}, rules(count, "m")});
        const FunctionListDefinition kept = normalised(definition);
        EXPECT_EQ(kept.functions.size(), c.kept_functions) << c.functions;
        std::vector<std::size_t> kept_class_functions;
        for (const FunctionListClassRule& rule : kept.classes) kept_class_functions.push_back(rule.functions.size());
        EXPECT_EQ(kept_class_functions, c.kept_class_functions) << c.functions;
    }

    FunctionListDefinition definition;
    definition.comment_expression = "   ";
    // With the loop below this makes eleven names. The cut to eight happens first and keeps " a ",
    // the empty one, the oversize one and n0 to n4; only then do the two unusable ones go, leaving
    // six.
    std::vector<std::string> names = {" a ", "", std::string(4097, 'n')};
    for (int i = 0; i < 8; ++i) names.push_back("n" + std::to_string(i));
    definition.functions = {FunctionListRule{"  f  ", names}, FunctionListRule{std::string(4097, 'x'), {}}};
    // A class without a main expression goes altogether, but a class whose functions are all blank
    // stays with an empty list.
    definition.classes = {FunctionListClassRule{" ", {}, {}}, FunctionListClassRule{"c", {}, rules(1, " ")}};
    const FunctionListDefinition kept = normalised(definition);
    EXPECT_EQ(kept.comment_expression, std::nullopt);
    ASSERT_EQ(kept.functions.size(), 1u);  // the oversize main expression became empty and its rule went
    EXPECT_EQ(kept.functions[0].main_expression, "f");
    // The first 8 name expressions, trimmed, without the empty and the oversize ones.
    EXPECT_EQ(kept.functions[0].name_expressions, (std::vector<std::string>{"a", "n0", "n1", "n2", "n3", "n4"}));
    ASSERT_EQ(kept.classes.size(), 1u);
    EXPECT_TRUE(kept.classes[0].functions.empty());
}

TEST(CompletionApis, NormalisesAndKeepsTheFirstPerLanguage) {
    // " Python " and "python" are one language after trimming and case folding. Here the first
    // entry wins, whereas of two user languages with one name the last does. A list whose keywords
    // are all blank is removed along with its language.
    std::vector<CompletionApi> apis = {
        {" Python ", false, "(", ")", ",", "", {ApiKeyword{"zip"}, ApiKeyword{" "}, ApiKeyword{"abs"}}},
        {"python", false, "", "", "", "", {ApiKeyword{"x"}}},
        {"Empty", false, "", "", "", "", {ApiKeyword{""}}},
    };
    normalize_completion_apis(apis);
    ASSERT_EQ(apis.size(), 1u);
    EXPECT_EQ(apis[0].language, "Python");
    ASSERT_EQ(apis[0].keywords.size(), 2u);
    // Keywords are sorted by name, so "abs" moves ahead of "zip" once the blank one is gone.
    EXPECT_EQ(apis[0].keywords[0].name, "abs");
}

}  // namespace
}  // namespace quillmark
