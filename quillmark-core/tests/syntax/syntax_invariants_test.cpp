// Every language's analysis of awkward text (empty, invalid UTF-8, random bytes, truncated code)
// succeeds and keeps the result's invariants. Seeded random texts (SEED and ITERATIONS replay or
// lengthen a run).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "quillmark/syntax/grammars.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

void expect_invariants(const SyntaxAnalysis& analysis, std::size_t text_size) {
    for (std::size_t i = 0; i < analysis.highlights.size(); ++i) {
        const auto& span = analysis.highlights[i];
        ASSERT_LT(span.start, span.end);
        ASSERT_LE(span.end, text_size);
        if (i > 0) {
            ASSERT_LE(std::tie(analysis.highlights[i - 1].start, analysis.highlights[i - 1].end),
                      std::tie(span.start, span.end));
        }
    }
    for (std::size_t i = 0; i < analysis.folds.size(); ++i) {
        const auto& fold = analysis.folds[i];
        ASSERT_LT(fold.start_line, fold.end_line);
        ASSERT_LE(fold.start_byte, fold.end_byte);
        ASSERT_LE(fold.end_byte, text_size);
        if (i > 0) {
            ASSERT_LE(std::tie(analysis.folds[i - 1].start_line, analysis.folds[i - 1].end_line),
                      std::tie(fold.start_line, fold.end_line));
        }
    }
    for (std::size_t i = 0; i < analysis.outline.size(); ++i) {
        const auto& symbol = analysis.outline[i];
        ASSERT_FALSE(symbol.name.empty());
        ASSERT_LE(symbol.start, symbol.end);
        ASSERT_LE(symbol.end, text_size);
        if (i > 0) {
            ASSERT_LE(std::tie(analysis.outline[i - 1].start, analysis.outline[i - 1].end),
                      std::tie(symbol.start, symbol.end));
        }
    }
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

}  // namespace
}  // namespace quillmark
