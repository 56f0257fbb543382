// User languages and completion lists as a settings load leaves them.
#include <gtest/gtest.h>

#include "quillmark/languages/completion_api.hpp"
#include "quillmark/languages/user_language.hpp"

namespace quillmark {
namespace {

TEST(UserLanguages, NormalisesEveryList) {
    UserLanguage language;
    language.name = "  Foo  ";
    language.extensions = {" .FOO", "bar", "", "foo"};
    language.prefix_keywords = {true};
    language.keyword_groups = {{" b ", "a", "a", "", std::string(257, 'k')}};
    language.multi_part_keywords = {{MultiPartKeyword{{" a ", " "}, false}, MultiPartKeyword{{"x", "y"}, true}}};
    language.delimiters = {DelimiterPair{"\"", "\"", {"\"", "'", "'"}, {}, std::nullopt, {}, 0},
                           DelimiterPair{"(", ")", {}, {")", "]"}, std::nullopt, {}, 7}};
    language.folds = {FoldPair{{"{"}, {}, {"}"}, 0}, FoldPair{}, FoldPair{}, FoldPair{}};
    language.styles = {{" comments ", SyntaxTextStyle{.font_family = "  Mono  ", .font_size = 5}},
                       {"keywords1", SyntaxTextStyle{.bold = true}},
                       {"  ", SyntaxTextStyle{.bold = true}},
                       {"Empty", SyntaxTextStyle{.font_size = 80}}};
    language.nesting = {{" comments", 3}};
    std::vector<UserLanguage> languages = {language, UserLanguage{}, language};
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
    EXPECT_EQ(lookup_udl_style(kept.styles, "keywords1"), (SyntaxTextStyle{.bold = true}));
    EXPECT_EQ(lookup_udl_nesting(kept.nesting, "comments"), 3u);
    EXPECT_EQ(lookup_udl_nesting(kept.nesting, "delimiters1"), 0u);
}

TEST(CompletionApis, NormalisesAndKeepsTheFirstPerLanguage) {
    std::vector<CompletionApi> apis = {
        {" Python ", false, "(", ")", ",", "", {ApiKeyword{"zip"}, ApiKeyword{" "}, ApiKeyword{"abs"}}},
        {"python", false, "", "", "", "", {ApiKeyword{"x"}}},
        {"Empty", false, "", "", "", "", {ApiKeyword{""}}},
    };
    normalize_completion_apis(apis);
    ASSERT_EQ(apis.size(), 1u);
    EXPECT_EQ(apis[0].language, "Python");
    ASSERT_EQ(apis[0].keywords.size(), 2u);
    EXPECT_EQ(apis[0].keywords[0].name, "abs");
}

}  // namespace
}  // namespace quillmark
