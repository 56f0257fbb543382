/*
 * Checks text search and replacement by sending the same query down different routes and demanding
 * identical byte ranges. Small helpers compile a query and collect its matches, from one
 * contiguous string or from a rope cut into chunks of a chosen size. Tables of fixed cases pin the
 * matching rules, while two randomized tests compare one implementation with another and so need
 * no expected values. Literal and extended queries run over ropes, whereas regex queries are
 * expected to be refused there and run over a flattened string. The remaining tests cover ranges,
 * neighbouring matches, line contexts, replacement templates and the limits on matches and output.
 */
#include "quillmark/search/matching.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_random.hpp"

namespace quillmark {
namespace {

using Matches = std::vector<SearchMatch>;

// The first value() opens the result that may carry a compile error, the second the optional query
// inside it. ADD_FAILURE is used because a fatal gtest assertion cannot stand in a function that
// returns a value.
CompiledSearchQuery must_compile(std::string_view text, SearchMode mode, SearchOptions options = {}) {
    auto compiled = compile_search_query(text, mode, options);
    if (!compiled) ADD_FAILURE() << fmt_search_error(compiled.error());
    return compiled.value().value();
}

// Collects until next() comes back empty, which is the loop's only end. An iterator that failed to
// move past an empty match would hang here rather than report a difference.
Matches iterate(const CompiledSearchQuery& query, std::string_view text) {
    Matches matches;
    MatchIterator iterator(query, text);
    while (auto match = iterator.next()) matches.push_back(*match);
    return matches;
}

Matches in_rope(const CompiledSearchQuery& query, std::string_view text, std::size_t max_chunk) {
    return find_matches_in_rope(query, Rope(text, max_chunk)).value();
}

struct MatchCase {
    std::string name;
    std::string pattern;
    SearchMode mode;
    SearchOptions options;
    std::string text;
    // Half-open ranges of UTF-8 byte offsets, not characters: in "a" followed by a four-byte
    // character, the latter is {1, 5}.
    Matches expected;
};

// One case through every path: the iterator and the list over one string and, for literal
// queries, the chunked search over a string source and over ropes of every chunk size, so that
// seams fall at every offset and inside characters.
void expect_every_path(const MatchCase& c) {
    SCOPED_TRACE(c.name);
    const auto query = must_compile(c.pattern, c.mode, c.options);
    EXPECT_EQ(find_all_matches(query, c.text), c.expected);
    EXPECT_EQ(iterate(query, c.text), c.expected);
    if (c.mode == SearchMode::regex) {
        // A regex over a rope is an error even when the text is short. Flattening the same rope to
        // a string first must give the usual matches.
        EXPECT_FALSE(find_matches_in_rope(query, Rope(c.text, 2)));
        EXPECT_EQ(find_all_matches(query, Rope(c.text, 2).to_string()), c.expected);
        return;
    }
    EXPECT_EQ(find_matches_in_rope(query, TextSource(c.text)).value(), c.expected);
    // Runs to one past the text size, so the series goes from single-byte chunks to a chunk larger
    // than the text, and an empty text would still get one pass.
    for (std::size_t max_chunk = 1; max_chunk <= c.text.size() + 1; ++max_chunk) {
        EXPECT_EQ(in_rope(query, c.text, max_chunk), c.expected) << "chunks of " << max_chunk;
    }
}

TEST(Matching, OneCaseThroughEveryPath) {
    const std::string crab = "\U0001F980";
    // A literal search resumes at the end of the previous match, so five equals signs hold two
    // matches of "==" and one is left over. Whole word tests a side only where the needle has a
    // word character there: "(a" may follow x at 1 but may not be followed by b at 4. The
    // underscore and the Arabic digit count as word characters, which leaves just the final "ab"
    // at 14.
    const std::vector<MatchCase> cases = {
        {"self-overlapping literal", "==", SearchMode::normal, {}, "=====", {{0, 2}, {2, 4}}},
        {"whole word skips a word inside another",
         "a b",
         SearchMode::normal,
         {.whole_word = true},
         "xa b a b",
         {{5, 8}}},
        {"non-word first character is free", "(a", SearchMode::normal, {.whole_word = true}, "x(a (ab", {{1, 3}}},
        {"whole word with letters beyond ASCII",
         "ab",
         SearchMode::normal,
         {.whole_word = true},
         "\u00e9ab ab_ ab\u0663 ab",
         {{14, 16}}},
        {"four-byte character", crab, SearchMode::normal, {}, "a" + crab + "b" + crab, {{1, 5}, {6, 10}}},
        {"case folding beyond ASCII", "\u00e9", SearchMode::normal, {}, "\u00c9 \u00e9", {{0, 2}, {3, 5}}},
        {"case-sensitive literal",
         "Ab",
         SearchMode::normal,
         {.match_case = true},
         "ab Ab AbAb",
         {{3, 5}, {6, 8}, {8, 10}}},
        {"extended line break", "a\\nb", SearchMode::extended, {}, "a\nb ab a\nb", {{0, 3}, {7, 10}}},
        {"one chunk, no match", "zz", SearchMode::normal, {}, "abc", {}},
        {"match at the very end", "c", SearchMode::normal, {.whole_word = true}, "ab c", {{3, 4}}},
        {"regex empty match after a match is dropped", "a*", SearchMode::regex, {}, "baaa", {{0, 0}, {1, 4}}},
        {"regex empty matches step by character", "x*", SearchMode::regex, {}, "a\u00e9", {{0, 0}, {1, 1}, {3, 3}}},
        {"regex anchors per line", "^\\w+$", SearchMode::regex, {}, "ab\ncd e\nf", {{0, 2}, {8, 9}}},
        {"catastrophic for backtracking", "(a+)+$", SearchMode::regex, {}, std::string(64, 'a') + "b", {}},
    };
    for (const auto& c : cases) expect_every_path(c);
}

TEST(Matching, ChunkedSearchEqualsWholeStringSearchOnRandomTexts) {
    const testing::RandomRun run(400);
    // All choices are drawn from this one generator, so adding or reordering a pick changes the
    // cases that a given seed produces.
    std::mt19937_64 random(run.seed);
    // The repeated "a" and "=" raise the odds of runs and self-overlapping needles. The other
    // entries bring case pairs, characters of two and four bytes, and the underscore as a word
    // character.
    const std::vector<std::string> alphabet = {"a", "a", "=", "=", " ", "A", "\u00e9", "\u00c9", "\U0001F980", "_"};
    // Returns an index from 0 to n - 1. The argument must be at least 1, since n - 1 would wrap
    // round for 0.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        std::string text, needle;
        const std::size_t text_length = pick(60);
        for (std::size_t i = 0; i < text_length; ++i) text += alphabet[pick(alphabet.size())];
        // One to four pieces, so the needle is never empty, while the text may be.
        const std::size_t needle_length = 1 + pick(4);
        for (std::size_t i = 0; i < needle_length; ++i) needle += alphabet[pick(alphabet.size())];
        const SearchOptions options{.match_case = pick(2) == 0, .whole_word = pick(2) == 0};
        const auto query = must_compile(needle, SearchMode::normal, options);
        // Rewriting pieces of the rope in place moves its seams to irregular offsets.
        Rope rope(text, 1 + pick(8));
        // The check for an empty text protects pick, which must not be given a size of 0.
        for (int edit = 0; edit < 3 && !text.empty(); ++edit) {
            // Byte offsets, so a cut may fall inside a character. The length may be 0 and at most
            // reaches the end of the text; putting the same bytes back leaves the content
            // unchanged.
            const std::size_t at = pick(text.size()), length = pick(text.size() - at + 1);
            rope.erase(at, length);
            rope.insert(at, std::string_view(text).substr(at, length));
        }
        // Confirms the edits kept the content, so that a mismatch in the next assertion points to
        // the search and not to the rope.
        ASSERT_EQ(rope.to_string(), text);
        ASSERT_EQ(find_matches_in_rope(query, rope).value(), find_all_matches(query, text))
            << "text '" << text << "' needle '" << needle << "' case " << options.match_case << " word "
            << options.whole_word;
    }
}

// The byte-wise literal search must agree with the expression engine, including where a k or s
// of the needle meets the Kelvin sign or the long s, which fold to them. Texts run to a few hundred
// bytes, so matches fall in each half of the vector steps, across them and in the tails after them.
TEST(Matching, ByteWiseLiteralSearchEqualsTheExpressionEngine) {
    const testing::RandomRun run(2'000);
    std::mt19937_64 random(run.seed);
    // Order matters: needles are drawn from the first seven entries, which must stay ASCII. The
    // Kelvin sign takes three bytes and the long s two, so a folded match can be longer than its
    // needle.
    const std::vector<std::string> alphabet = {"k", "K", "s", "S", "a", "A", " ", "\u212a", "\u017f", "\u00e9", "x"};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int iteration = 0; iteration < run.iterations; ++iteration) {
        std::string text, needle;
        const std::size_t text_length = pick(300);
        for (std::size_t i = 0; i < text_length; ++i) text += alphabet[pick(alphabet.size())];
        const std::size_t needle_length = 1 + pick(4);
        for (std::size_t i = 0; i < needle_length; ++i) needle += alphabet[pick(7)];  // ASCII needles
        // True in about a third of the runs, which leaves most of them to the folding comparison.
        const bool match_case = pick(3) == 0;
        const auto query = must_compile(needle, SearchMode::normal, {.match_case = match_case});
        auto engine_only = query;
        // Only the copy loses its literal scan, so it falls back on the expression engine while
        // the original query keeps the byte-wise path.
        engine_only.literal_scan.reset();
        ASSERT_EQ(find_all_matches(query, text), find_all_matches(engine_only, text))
            << "text '" << text << "' needle '" << needle << "' case " << match_case;
    }
}

TEST(Matching, CappedChunkedSearchStopsAtTheLimit) {
    const auto query = must_compile("a", SearchMode::normal, {.match_case = true});
    const std::string at_limit(1'000'000, 'a');
    const std::string over = at_limit + "a";
    EXPECT_EQ(find_matches_in_rope_capped(query, Rope(at_limit)).value().value().size(), 1'000'000u);
    // Going over the limit is not an error: the outer result succeeds and the optional inside it
    // is empty. A regex query, in contrast, fails in the outer result.
    EXPECT_FALSE(find_matches_in_rope_capped(query, Rope(over)).value().has_value());
    EXPECT_FALSE(find_matches_in_rope_capped(must_compile("a", SearchMode::regex), Rope(over)));
}

TEST(Matching, RangesKeepOnlyMatchesInsideAndCheckTheirEnds) {
    const auto query = must_compile("ab", SearchMode::normal);
    const std::string text = "ab ab \u00e9ab";
    const Rope chunks(text, 3);
    struct Case {
        std::size_t start, end;
        std::optional<Matches> expected;  // none: InvalidRange
    };
    // The two-byte character occupies bytes 6 and 7, which puts the last "ab" at 8 to 10 and makes
    // 7 an invalid end. An empty range such as 3 to 3 is valid and simply has no matches.
    const std::vector<Case> cases = {
        {0, text.size(), Matches{{0, 2}, {3, 5}, {8, 10}}},
        {1, 10, Matches{{3, 5}, {8, 10}}},
        {0, 4, Matches{{0, 2}}},  // a match that crosses the range end is dropped
        {3, 3, Matches{}},
        {0, 7, std::nullopt},  // ends inside the two-byte character
        {4, 3, std::nullopt},
        {0, text.size() + 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto in_string = find_matches_in_range(query, text, c.start, c.end);
        const auto in_chunks = find_matches_in_rope_range(query, chunks, c.start, c.end);
        if (!c.expected) {
            // Fatal, because the next check reads error(), which needs a failed result.
            ASSERT_FALSE(in_string) << c.start << ".." << c.end;
            EXPECT_EQ(fmt_search_error(in_string.error()),
                      "search range is outside the document or splits a UTF-8 character");
            EXPECT_FALSE(in_chunks);
            continue;
        }
        EXPECT_EQ(in_string.value(), *c.expected) << c.start << ".." << c.end;
        EXPECT_EQ(in_chunks.value().value(), *c.expected) << c.start << ".." << c.end;
    }
    // Anchors see the text outside the range.
    const auto anchored = must_compile("^b", SearchMode::regex);
    // The range opens on the b at offset 1, but the a before it keeps that from being a line
    // start. Only the b after the line break qualifies.
    EXPECT_EQ(find_matches_in_range(anchored, "ab\nb", 1, 4).value(), (Matches{{3, 4}}));
}

TEST(Matching, AdjacentMatch) {
    const Matches matches = {{2, 3}, {5, 6}, {9, 10}};
    using D = SearchDirection;
    struct Case {
        std::size_t position;
        D direction;
        Wrap wrap;
        std::optional<SearchMatch> expected;
    };
    // A match starting exactly at the position counts when going forward but not when going
    // backward: from 5, forward gives {5, 6} and backward {2, 3}. With wrapping, the search goes
    // on from the other end of the list.
    const std::vector<Case> cases = {
        {0, D::forward, Wrap::no, SearchMatch{2, 3}},   {5, D::forward, Wrap::no, SearchMatch{5, 6}},
        {10, D::forward, Wrap::yes, SearchMatch{2, 3}}, {10, D::forward, Wrap::no, std::nullopt},
        {5, D::backward, Wrap::no, SearchMatch{2, 3}},  {0, D::backward, Wrap::yes, SearchMatch{9, 10}},
        {2, D::backward, Wrap::no, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(adjacent_match(matches, c.position, c.direction, c.wrap), c.expected);
    // With no matches there is nothing to wrap to, so the answer is empty.
    EXPECT_EQ(adjacent_match({}, 0, D::forward, Wrap::yes), std::nullopt);
}

TEST(Matching, ContextsCountLinesAndColumnsAndCutLongLines) {
    const std::string long_line = std::string(150, 'x') + "\u00e9" + std::string(49, 'y');  // 200 characters
    const std::string text = "first\r\nsecond \u00e9word\n" + long_line + "\nend";
    // Each alternative hits one line. Since y{3} is tied to the line end, it matches only the last
    // three of the 49 letters, well beyond the point where the context is cut.
    const auto query = must_compile("word|y{3}$|^f|end", SearchMode::regex);
    const auto contexts = find_matches_with_context(query, text);
    ASSERT_EQ(contexts.size(), 4u);
    EXPECT_EQ(contexts[0].line, 1u);
    EXPECT_EQ(contexts[0].column, 1u);
    EXPECT_EQ(contexts[0].context, "first");  // no CR
    EXPECT_EQ(contexts[1].line, 2u);
    // Columns count characters from 1: seven for "second " and one for the accented letter put the
    // match at 9, where a byte count would say 10.
    EXPECT_EQ(contexts[1].column, 9u);
    EXPECT_EQ(contexts[1].context, "second \u00e9word");
    EXPECT_EQ(contexts[2].line, 3u);
    EXPECT_EQ(contexts[2].column, 198u);
    // The 150 + 1 + 9 characters make the 160 that are kept, followed by an ellipsis. The match at
    // column 198 is no longer visible in it, but match_text still carries it.
    EXPECT_EQ(contexts[2].context, std::string(150, 'x') + "\u00e9" + std::string(9, 'y') + "\u2026");
    EXPECT_EQ(contexts[2].match_text, "yyy");
    EXPECT_EQ(contexts[3].line, 4u);
    const Rope rope(text, 7);
    for (const auto& context : contexts) {
        // Building one context from its byte range alone must equal the entry from the full pass,
        // which counts lines and columns across successive matches.
        EXPECT_EQ(build_match_context(text, context.byte_start, context.byte_end), context);
        EXPECT_EQ(build_rope_match_context(rope, context.byte_start, context.byte_end), context);
    }
    // The cut falls after exactly 160 characters.
    for (const auto& [length, expected] : std::vector<std::pair<std::size_t, std::string>>{
             {160, std::string(160, 'z')}, {161, std::string(160, 'z') + "\u2026"}}) {
        const std::string line = std::string(length, 'z');
        EXPECT_EQ(build_match_context(line, 0, 1).context, expected);
        EXPECT_EQ(build_rope_match_context(Rope(line, 16), 0, 1).context, expected);
    }
    // Two matches on one line: the column counts on from the first.
    const auto both = find_matches_with_context(must_compile("\u00e9", SearchMode::normal), "\u00e9a\u00e9");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].column, 3u);
}

TEST(Replacing, TemplatesAndLiteralReplacement) {
    struct Case {
        std::string name;
        std::string pattern;
        SearchMode mode;
        std::string text;
        std::string replacement;
        std::string expected;
        std::size_t count;
    };
    // Group names in a template take the longest run of name characters, so "$1a" asks for a group
    // called 1a, finds none and inserts nothing; braces end the name early, giving "aa" for
    // "${1}a". A literal query inserts "$0" as written, and an extended one turns its escape into
    // a tab.
    const std::vector<Case> cases = {
        {"swap groups", "(\\w+) (\\w+)", SearchMode::regex, "ab cd", "$2-$1", "cd-ab", 1},
        {"dollar dollar", "a", SearchMode::regex, "a", "$$", "$", 1},
        {"missing group inserts nothing", "(a)(b)", SearchMode::regex, "ab", "[$9]", "[]", 1},
        {"longest name run", "(a)", SearchMode::regex, "a", "$1a", "", 1},
        {"braced number", "(a)", SearchMode::regex, "a", "${1}a", "aa", 1},
        {"named group", "(?P<w>a)", SearchMode::regex, "a", "<${w}$w>", "<aa>", 1},
        {"lone dollar", "a", SearchMode::regex, "a", "$-$", "$-$", 1},
        {"unclosed brace is literal", "a", SearchMode::regex, "a", "${1", "${1", 1},
        {"empty match inserts", "^", SearchMode::regex, "a\nb", "> ", "> a\n> b", 2},
        {"literal with dollars", "a", SearchMode::normal, "xa", "$0", "x$0", 1},
        {"extended escapes", "a", SearchMode::extended, "a", "\\t", "\t", 1},
        {"no match", "z", SearchMode::normal, "abc", "y", "abc", 0},
        {"deletion", "b", SearchMode::normal, "abcb", "", "ac", 2},
    };
    for (const auto& c : cases) {
        const auto query = must_compile(c.pattern, c.mode);
        const auto outcome = replace_all_matches(query, c.text, c.replacement);
        ASSERT_TRUE(outcome) << c.name << ": " << fmt_search_error(outcome.error());
        EXPECT_EQ(outcome->text, c.expected) << c.name;
        EXPECT_EQ(outcome->count, c.count) << c.name;
        // Rope plans take literal queries only, so regex cases end here.
        if (c.mode == SearchMode::regex) continue;
        // The literal plan over a rope gives the same text, whatever its chunks.
        for (std::size_t max_chunk = 1; max_chunk <= c.text.size() + 1; ++max_chunk) {
            const Rope rope(c.text, max_chunk);
            const auto plan = plan_literal_rope_replacement(query, rope, c.replacement).value().value();
            const auto applied = apply_rope_replacement_plan(plan, rope).value();
            // Applying a plan without matches gives an empty optional instead of an unchanged copy
            // of the text.
            if (c.count == 0) {
                EXPECT_FALSE(applied) << c.name;
            } else {
                EXPECT_EQ(applied.value().text, c.expected) << c.name << " chunks of " << max_chunk;
            }
        }
    }
}

TEST(Replacing, BoundsFailBeforeAnyOutput) {
    const auto literal = must_compile("a", SearchMode::normal, {.match_case = true});
    const std::string million(1'000'000, 'a');
    // The limit is inclusive: exactly one million matches are replaced, and one more makes the
    // whole call fail.
    EXPECT_EQ(replace_all_matches(literal, million, "b").value().count, 1'000'000u);
    EXPECT_EQ(fmt_search_error(replace_all_matches(literal, million + "a", "b").error()),
              "replacement is limited to 1000000 matches; refine the query");
    const Rope over(million + "a");
    EXPECT_EQ(fmt_search_error(plan_literal_rope_replacement(literal, over, "b").error()),
              "replacement is limited to 1000000 matches; refine the query");
    // Each replacement adds 32767 bytes, so 5000 of them add 163835000, above the permitted
    // 134217728, while the number of matches stays far below its own limit.
    const std::string wide(32'768, 'w');
    const std::string text(5'000, 'a');
    EXPECT_EQ(fmt_search_error(replace_all_matches(literal, text, wide).error()),
              "replacement output may grow by at most 134217728 bytes");
    const Rope rope(text);
    // Planning succeeds because it is the match count that fits; the growth limit is enforced when
    // the plan is applied.
    const auto plan = plan_literal_rope_replacement(literal, rope, wide).value().value();
    EXPECT_EQ(fmt_search_error(apply_rope_replacement_plan(plan, rope).error()),
              "replacement output may grow by at most 134217728 bytes");
    const auto regex = must_compile("a", SearchMode::regex);
    // Three expansions per match give 999999 for 333333 matches, just within the limit. One more
    // match makes 1000002, which is refused although the match count itself is allowed.
    EXPECT_EQ(replace_all_matches(regex, std::string(333'333, 'a'), "$0$0$0").value().text.size(), 999'999u);
    EXPECT_EQ(fmt_search_error(replace_all_matches(regex, std::string(333'334, 'a'), "$0$0$0").error()),
              "regex replacement is limited to 1000000 capture expansions");
}

TEST(Replacing, Substrings) {
    EXPECT_EQ(replace_all_substrings("a-b-c", "-", "+"), "a+b+c");
    // Scanning continues after each replaced piece, so four letters hold two pairs. An empty
    // search string leaves the text as it is.
    EXPECT_EQ(replace_all_substrings("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replace_all_substrings("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace quillmark
