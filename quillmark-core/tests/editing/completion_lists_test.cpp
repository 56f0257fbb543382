/*
 * Checks the functions behind completion lists and parameter tips, using strings, offsets and
 * folder entries made up in the tests. Word completions come from a text and a caret; path
 * completions go in steps, from a token cut out of the line to a folder and to candidates;
 * automatic completion merges source results that are already collected. Each table runs inside
 * one test with a trace naming the row, and where a row holds an empty optional as its
 * expectation, the function must return none.
 */
#include "quillmark/editing/completion_lists.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using Strings = std::vector<std::string>;

struct WordCase {
    const char* name;
    std::string text;
    // A byte offset, not a character count: the text with accented letters has 14 characters, but
    // the caret at its end is 17.
    std::size_t caret;
    std::string prefix;
    // Compared in order. Words that match the prefix in its exact case come before those that
    // match only with case folded, and the form row shows the sorting, as the last word of its
    // text is listed first.
    Strings candidates;
};

TEST(CompletionLists, WordCompletionsFollowTheTypedPrefix) {
    const WordCase cases[] = {
        {"exact case first, the prefix itself left out", "Foobar foo fooBAZ foo", 21, "foo", {"fooBAZ", "Foobar"}},
        {"one-letter words never offered", "a ab abc a", 10, "a", {"ab", "abc"}},
        {"caret inside a word completes the part before it",
         "format formula form",
         17,
         "fo",
         {"form", "format", "formula"}},
        {"empty prefix after a blank", "alpha beta ", 11, "", {}},
        {"Unicode letters are word characters and fold case", "Éclair éclat é", 17, "é", {"éclat", "Éclair"}},
        {"digits and underscore belong to words", "x_1 x_12 x_", 11, "x_", {"x_1", "x_12"}},
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix is the part of the word before the caret, and a word equal to it is not
        // offered. In the form row the caret stands after fo, so the whole word form is still a
        // candidate.
        const WordCompletions result = collect_word_completions(c.text, c.caret);
        EXPECT_EQ(result.prefix, c.prefix);
        EXPECT_EQ(result.candidates, c.candidates);
        EXPECT_EQ(result.start, c.caret - c.prefix.size());
        EXPECT_FALSE(result.truncated);
    }
}

TEST(CompletionLists, WordCompletionsAreBoundedByBytesWordsAndResults) {
    // Only the first 4 MiB are read.
    std::string text(word_completion_byte_limit - 2, ' ');
    // Only two bytes are left below the limit, so the scan sees zz1 cut down to zz, which equals
    // the prefix and is dropped.
    text += "zz1 zz2 zz";
    EXPECT_EQ(collect_word_completions(text, text.size()).candidates, Strings{});

    // 250 matches give the first 200 in order and the truncated flag.
    std::string many;
    // Three digits throughout make text order equal to number order, so the 200 words kept out of
    // w100 to w349 end at w299.
    for (int i = 100; i < 350; ++i) many += "w" + std::to_string(i) + " ";
    many += "w";
    const WordCompletions bounded = collect_word_completions(many, many.size());
    ASSERT_EQ(bounded.candidates.size(), completion_item_limit);
    EXPECT_EQ(bounded.candidates.front(), "w100");
    EXPECT_EQ(bounded.candidates.back(), "w299");
    EXPECT_TRUE(bounded.truncated);

    // The scan stops after 50,000 words, repeats counted.
    std::string repeated;
    for (std::size_t i = 0; i < word_completion_word_limit; ++i) repeated += "qq ";
    // qqlate is word 50,001 and is missed, while the prefix q, which lies even further on, is
    // still read at the caret.
    repeated += "qqlate q";
    EXPECT_EQ(collect_word_completions(repeated, repeated.size()).candidates, Strings{"qq"});
}

struct TokenCase {
    const char* name;
    const char* line;
    std::optional<std::string> folder_part;  // none: no token
    std::string name_prefix;
    char separator;
};

TEST(CompletionLists, PathTokenIsCutFromTheLine) {
    // An unclosed quote starts the token right behind it and lets it hold blanks; once the quotes
    // are closed, the token starts after the last blank. A drive alone gets a backslash in its
    // folder part that the line does not contain.
    const TokenCase cases[] = {
        {"after the last blank", "cat ~/Doc", "~/", "Doc", '/'},
        {"an unclosed double quote keeps blanks", "open \"/tmp/my fi", "/tmp/", "my fi", '/'},
        {"an unclosed single quote", "x = 'src/ma", "src/", "ma", '/'},
        {"closed quotes fall back to blanks", "\"a\" b/c", "b/", "c", '/'},
        {"backslash separators", "dir C:\\Us", "C:\\", "Us", '\\'},
        {"a drive alone", "C:", "C:\\", "", '\\'},
        {"no separator", "plain word", std::nullopt, "", '/'},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto token = path_completion_token(c.line);
        ASSERT_EQ(token.has_value(), c.folder_part.has_value());
        // The assertion above ties the two optionals together, so past this line the row's
        // folder_part holds a value.
        if (!token) continue;
        EXPECT_EQ(token->folder_part, *c.folder_part);
        EXPECT_EQ(token->name_prefix, c.name_prefix);
        EXPECT_EQ(token->separator, c.separator);
    }
}

TEST(CompletionLists, PathFolderAndCandidates) {
    const std::filesystem::path base = "/base";
    const std::filesystem::path home = "/home/me";
    // Path comparison tells /home/me/ from /home/me, so the trailing separator is part of the
    // check. The tilde is resolved against home and a relative folder against base, while absolute
    // folders use neither.
    EXPECT_EQ(path_completion_folder(*path_completion_token("~/Doc"), base, home), home / "");
    EXPECT_EQ(path_completion_folder(*path_completion_token("/tmp/x"), base, home), "/tmp/");
    EXPECT_EQ(path_completion_folder(*path_completion_token("//x"), base, home), "/");
    EXPECT_EQ(path_completion_folder(*path_completion_token("sub/x"), base, home), base / "sub/");

    const PathToken token = *path_completion_token("~/Doc");
    // For the typed name Doc, documents.txt matches only with case folded and so follows Docs, and
    // Doc is left out because it would repeat what is typed. Candidates keep the typed ~/ instead
    // of the resolved folder.
    const std::vector<FolderEntry> entries = {
        {"Downloads", true}, {"documents.txt", false}, {"Docs", true}, {"Music", true}, {"Doc", false}};
    EXPECT_EQ(path_completion_candidates(token, entries), (Strings{"~/Docs/", "~/documents.txt"}));
    // The typed token itself is dropped; folders get the token's separator.
    const PathToken back = *path_completion_token("C:\\Do");
    EXPECT_EQ(path_completion_candidates(back, {{"Docs", true}}), Strings{"C:\\Docs\\"});
}

struct MergeCase {
    const char* name;
    CompletionSource source;
    // The shortest prefix for which a list is given; equality is enough, as a prefix of 2 fails at
    // 3 and passes at 2.
    std::size_t minimum;
    CompletionSourceResult words;
    std::optional<CompletionSourceResult> functions;
    std::optional<Strings> items;
    std::size_t start;
};

TEST(CompletionLists, AutomaticCompletionPicksAndMergesSources) {
    // The first number is the length of the prefix and the second its start, so these results and
    // the longer one below describe text with the same end: 10 + 2 and 7 + 5 are both 12.
    const CompletionSourceResult words{2, 10, {"Print", "printer"}, false};
    const CompletionSourceResult functions{2, 10, {"print", "println"}, false};
    const CompletionSourceResult longer{5, 7, {"pkg.print"}, false};
    // In the row with minimum 4 the words alone, at length 2, would be too short, but the function
    // prefix of length 5 passes and sets the start to 7. When nothing is found the result is none,
    // not an empty list, even at minimum 0.
    const MergeCase cases[] = {
        {"words below the minimum", CompletionSource::words, 3, words, functions, std::nullopt, 0},
        {"words at the minimum", CompletionSource::words, 2, words, functions, Strings{"Print", "printer"}, 10},
        {"functions without a list", CompletionSource::functions, 1, words, std::nullopt, std::nullopt, 0},
        {"a word and a function equal but for case give the word", CompletionSource::words_and_functions, 2, words,
         functions, Strings{"Print", "printer", "println"}, 10},
        {"the longer prefix decides the range", CompletionSource::words_and_functions, 4, words, longer,
         Strings{"pkg.print", "Print", "printer"}, 7},
        {"nothing found", CompletionSource::words, 0, CompletionSourceResult{}, std::nullopt, std::nullopt, 0},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = automatic_completion_items(c.source, c.minimum, c.words, c.functions);
        ASSERT_EQ(result.has_value(), c.items.has_value());
        if (!result) continue;
        EXPECT_EQ(result->items, *c.items);
        EXPECT_EQ(result->start, c.start);
    }
}

struct TipCase {
    const char* name;
    const char* signature;
    const char* function;
    std::vector<std::string> parameters;
    std::size_t active;
    std::optional<std::size_t> bold_at;  // where the highlighted parameter name starts
};

TEST(CompletionLists, ParameterTipHighlightsTheActiveParameterAfterTheName) {
    // The search begins after the function name, so in path open(path, mode) the return type at 0
    // is passed over and the parameter at 10 is found. It goes by the parameter's name and not its
    // position, so the second x in f(x, x) still gives 2.
    const TipCase cases[] = {
        {"second parameter", "int spurt(path, data)\nWrite data to path.", "spurt", {"path", "data"}, 1, 16},
        {"a parameter named like the return value", "path open(path, mode)", "open", {"path", "mode"}, 0, 10},
        {"only the first line counts", "f(a)\nmode", "f", {"a", "mode"}, 1, std::nullopt},
        {"past the last parameter", "f(a, b)", "f", {"a", "b"}, 2, std::nullopt},
        {"a duplicate name takes its first place", "f(x, x)", "f", {"x", "x"}, 1, 2},
        {"the name missing", "g(a)", "f", {"a"}, 0, std::nullopt},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto highlight = parameter_tip_highlight(c.signature, c.function, c.parameters, c.active);
        ASSERT_EQ(highlight.has_value(), c.bold_at.has_value());
        if (!highlight) continue;
        EXPECT_EQ(highlight->start, *c.bold_at);
        // The row whose index lies past the last parameter expects no highlight and has already
        // left the loop body, so this lookup stays in range.
        EXPECT_EQ(highlight->end, *c.bold_at + c.parameters[c.active].size());
    }
}

}  // namespace
}  // namespace quillmark
