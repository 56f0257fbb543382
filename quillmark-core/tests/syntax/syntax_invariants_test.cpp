// Every language's analysis of awkward text (empty, invalid UTF-8, random bytes, truncated code,
// nesting far deeper than any grammar scanner's state can keep) succeeds and keeps the result's
// invariants. Seeded random texts (SEED and ITERATIONS replay or lengthen a run).
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "analysis_invariants.hpp"
#include "deep_forms.hpp"
#include "quillmark/syntax/grammars.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

void expect_invariants(const SyntaxAnalysis& analysis, std::size_t text_size) {
    const auto broken = testing::broken_analysis_invariant(analysis, text_size);
    ASSERT_FALSE(broken) << *broken;
}

TEST(SyntaxInvariants, AwkwardTextInEveryLanguage) {
    const testing::RandomRun run(3);
    std::mt19937_64 random(run.seed);
    const std::string pieces[] = {"{",      "}",    "(",    ")",        "\"",
                                  "'",      "\n",   "  ",   "#",        "//",
                                  "/*",     "*/",   "<",    ">",        "def ",
                                  "class ", "fn ",  "sub ", "x",        "=",
                                  ";",      "\xff", "\xc3", "\xe2\x82", "\xf0\x9f\x98\x80",
                                  "\\",     "`",    "$",    "@",        "0x1F",
                                  "--",     "%",    ":",    "[",        "]"};
    SyntaxEngine engine;
    for (LanguageId language : all_languages()) {
        SCOPED_TRACE(language_display_name(language));
        std::vector<std::string> texts = {"", "\n", "\xff\xfe\xfd", std::string(3, '\0')};
        for (int i = 0; i < run.iterations; ++i) {
            std::string text;
            const int count = std::uniform_int_distribution<int>(1, 200)(random);
            for (int n = 0; n < count; ++n)
                text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
            texts.push_back(std::move(text));
        }
        for (const auto& text : texts) {
            const auto analysis = run_syntax_analysis(engine, language, text);
            ASSERT_TRUE(analysis) << analysis.error().message();
            expect_invariants(*analysis, text.size());
        }
    }
}

// Each language's forms of deep nesting (deep_forms.hpp), parsed from scratch and reparsed.
class DeepNesting : public ::testing::TestWithParam<LanguageId> {};

TEST_P(DeepNesting, AnalysisCompletesWithinTheText) {
    const LanguageId language = GetParam();
    std::vector<testing::DeepForm> forms = testing::deep_forms_of(language);
    std::ranges::move(testing::common_deep_forms(), std::back_inserter(forms));
    SyntaxEngine engine;
    for (const testing::DeepForm& form : forms) {
        SCOPED_TRACE(form.name);
        SyntaxTrees trees;
        Rope text(form.text);
        const auto analysis = run_syntax_analysis(engine, language, TextSource(text), trees);
        ASSERT_TRUE(analysis) << analysis.error().message();
        expect_invariants(*analysis, text.size());
        // A reparse restores the scanner's state at each token it keeps from the tree.
        const Rope before = text;
        text.replace(text.size() / 2, 0, "\n");
        trees.edit(before, before.size() / 2, 0, "\n");
        const auto reparsed = run_syntax_analysis(engine, language, TextSource(text), trees);
        ASSERT_TRUE(reparsed) << reparsed.error().message();
        expect_invariants(*reparsed, text.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, DeepNesting, ::testing::ValuesIn(all_languages()), [](const auto& info) {
    std::string name(language_serialised_name(info.param));
    std::ranges::replace(name, '-', '_');
    return name;
});

// Up to the depth a scanner keeps, the structure is whole; past it the deeper markers read as text
// and what follows them still parses.
TEST(SyntaxInvariants, DepthPastTheScannerBoundDegradesOnlyThere) {
    SyntaxEngine engine;
    const auto analyse = [&](LanguageId language, const std::string& text) {
        auto analysis = run_syntax_analysis(engine, language, text);
        EXPECT_TRUE(analysis) << analysis.error().message();
        return analysis ? std::move(*analysis) : SyntaxAnalysis{};
    };
    const auto has_symbol = [](const SyntaxAnalysis& analysis, std::string_view name) {
        return std::ranges::any_of(analysis.outline, [&](const OutlineSymbol& symbol) { return symbol.name == name; });
    };
    // The 303-byte file that once crashed the editor on opening.
    const std::string quotes = std::string(300, '>') + " x\n";
    ASSERT_EQ(quotes.size(), 303u);
    SyntaxAnalysis markdown = analyse(LanguageId::markdown, quotes + "\n# Title\n\nSome *text*.\n");
    EXPECT_EQ(std::ranges::count_if(markdown.folds, [](const FoldRegion& fold) { return fold.end_byte == 303; }), 254);
    EXPECT_TRUE(has_symbol(markdown, "Title"));
    markdown = analyse(LanguageId::markdown, std::string(200, '>') + " x\n");
    EXPECT_EQ(markdown.folds.size(), 200u);

    const auto yaml_text = [](int depth) {
        return testing::each_line(depth, [](int i) { return testing::spaces(i) + "k:\n"; }) + "top: 1\n";
    };
    const SyntaxAnalysis yaml = analyse(LanguageId::yaml, yaml_text(200));
    EXPECT_EQ(yaml.folds.size(), 200u);
    EXPECT_TRUE(has_symbol(yaml, "top"));
    expect_invariants(analyse(LanguageId::yaml, yaml_text(300)), yaml_text(300).size());

    // MATLAB blocks indented past 127 columns, whose indents the scanner once kept in a signed
    // byte: the parse went round the same block until its time limit stopped it, with no folds.
    std::string matlab;
    for (int i = 0; i < 200; ++i) matlab += testing::spaces(i) + "if x:\n";
    for (int i = 199; i >= 0; --i) matlab += testing::spaces(i) + "end\n";
    EXPECT_EQ(analyse(LanguageId::matlab, matlab).folds.size(), 200u);
}

}  // namespace
}  // namespace quillmark
