/*
 * Checks the search for a matching brace and the selection of text between delimiters. The brace
 * table gives marked text plus spans to ignore, such as strings, and reads the new caret or
 * selection and the status. A random test then compares the partner found by match_brace with a
 * slow walk that tests every span at each position. The delimiter table passes a click offset and
 * preferences straight to select_between_delimiters and compares the text inside the returned
 * range.
 */
#include "quillmark/editing/brace_matching.hpp"

#include <gtest/gtest.h>

#include <random>

#include "edit_markup_support.hpp"

namespace quillmark {
namespace {

using testing_support::run_marked;

// The spans are byte offsets into the input without its markers, with the end excluded.
struct BraceCase {
    const char* name;
    const char* input;
    std::vector<SkippedSpan> spans;
    BraceMode mode;
    const char* expected;
    const char* status;
};

class BraceTable : public ::testing::TestWithParam<BraceCase> {};

TEST_P(BraceTable, FindsThePartner) {
    const auto& c = GetParam();
    const auto result = run_marked(c.input, [&](const TextSource& text, const Selection& selection) {
        return plan_brace_match(text, selection, c.spans, c.mode);
    });
    EXPECT_EQ(result.text, c.expected);
    EXPECT_EQ(result.status, c.status);
}

const char* const none = "No matching brace at the caret";

// With a brace on both sides of the caret, the closing one before it is picked, so "(a)‸(b)" jumps
// back to the start. In the string rows the quoted brace is at offset 6: the span 5-8 hides it and
// the partner is at offset 8, column 9, while without a span the walk stops at column 7. Braces of
// another kind are passed over, so "( [ )" matches despite the open bracket.
INSTANTIATE_TEST_SUITE_P(
    Cases, BraceTable,
    ::testing::Values(
        BraceCase{
            "after_the_open", "f(‸a[1], b)", {}, BraceMode::go, "f(a[1], b‸)", "Matching brace — line 1, column 10"},
        BraceCase{
            "before_the_open", "f‸(a[1], b)", {}, BraceMode::go, "f(a[1], b‸)", "Matching brace — line 1, column 10"},
        BraceCase{"close_before_the_caret_wins",
                  "(a)‸(b)",
                  {},
                  BraceMode::go,
                  "‸(a)(b)",
                  "Matching brace — line 1, column 1"},
        BraceCase{"brace_in_a_string_is_not_picked", "(\")‸\")", {{1, 4}}, BraceMode::go, "(\")‸\")", none},
        BraceCase{"string_spans_are_skipped",
                  "‸(x + \")\")",
                  {{5, 8}},
                  BraceMode::go,
                  "(x + \")\"‸)",
                  "Matching brace — line 1, column 9"},
        BraceCase{"plain_text_counts_every_brace",
                  "‸(x + \")\")",
                  {},
                  BraceMode::go,
                  "(x + \"‸)\")",
                  "Matching brace — line 1, column 7"},
        BraceCase{"other_kinds_are_not_looked_at",
                  "‸( [ ) ]",
                  {},
                  BraceMode::go,
                  "( [ ‸) ]",
                  "Matching brace — line 1, column 5"},
        BraceCase{"select_takes_both_braces",
                  "‸{ a\n}",
                  {},
                  BraceMode::select,
                  "«{ a\n}»",
                  "Selected matched braces on line 2"},
        BraceCase{"unbalanced", "x (‸", {}, BraceMode::go, "x (‸", none},
        BraceCase{"no_brace", "a‸b", {}, BraceMode::go, "a‸b", none}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk exactly as described: every position tested against every span.
std::optional<std::size_t> naive_partner(const std::string& text, std::size_t brace,
                                         const std::vector<SkippedSpan>& spans) {
    // The end is excluded, so a span whose start equals its end hides nothing.
    const auto skipped = [&](std::size_t at) {
        for (const auto& s : spans) {
            if (s.start <= at && at < s.end) return true;
        }
        return false;
    };
    const char picked = text[brace];
    // Handles round and square brackets alone; any other character would be taken for a closing
    // square bracket, so the random alphabet must not gain new brace kinds.
    const char other = picked == '(' ? ')' : picked == ')' ? '(' : picked == '[' ? ']' : '[';
    const bool forward = picked == '(' || picked == '[';
    std::size_t depth = 0;
    // Starts on the picked brace itself, which raises depth to 1. For "(())" from offset 0 the
    // depth goes 1, 2, 1, and the partner is the closer at offset 3, met while depth is 1.
    for (std::size_t at = brace; at < text.size(); at = forward ? at + 1 : at - 1) {
        if (!skipped(at)) {
            if (text[at] == picked) {
                ++depth;
            } else if (text[at] == other) {
                if (depth == 1) return at;
                // Depth is unsigned, so it must not be lowered from zero; that state arises if the
                // starting brace itself lies in a skipped span.
                if (depth > 0) --depth;
            }
        }
        if (!forward && at == 0) break;
    }
    return std::nullopt;
}

TEST(BraceMatching, SortedSpanWalkAgreesWithTheNaiveWalk) {
    const char* seed_text = std::getenv("SEED");
    const unsigned seed = seed_text ? static_cast<unsigned>(std::stoul(seed_text)) : 4242u;
    // ITERATIONS lengthens or shortens the run, and SEED repeats one, without rebuilding.
    const int iterations = std::getenv("ITERATIONS") ? std::stoi(std::getenv("ITERATIONS")) : 2000;
    std::mt19937 random(seed);
    const std::string alphabet = "(()[]x";
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::string text;
        const std::size_t length = 1 + random() % 40;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        std::vector<SkippedSpan> spans;
        const std::size_t count = random() % 5;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t start = random() % length;
            // Spans are left unsorted and may overlap, be empty or run past the end of the text,
            // so match_brace has to cope with all of these.
            spans.push_back({start, start + random() % 8});
        }
        // The caret may also stand after the last character, so length itself is included.
        for (std::size_t caret = 0; caret <= length; ++caret) {
            const auto pair = match_brace(text, caret, spans);
            // The naive walk cannot choose a brace from a caret; it starts from the one
            // match_brace picked, so carets without a result are skipped.
            if (!pair) continue;
            EXPECT_EQ(std::optional<std::size_t>(pair->partner), naive_partner(text, pair->brace, spans))
                << "seed " << seed << " text " << text << " caret " << caret;
        }
    }
}

// An empty expected value means that no range may be returned, which differs from a range holding
// no text.
struct DelimiterCase {
    const char* name;
    std::string text;
    std::size_t click;
    DelimiterClick how;
    DelimiterPreferences preferences;
    std::optional<std::string> expected;
};

class DelimiterTable : public ::testing::TestWithParam<DelimiterCase> {};

TEST_P(DelimiterTable, SelectsBetweenTheDelimiters) {
    const auto& c = GetParam();
    const auto range = select_between_delimiters(c.text, c.click, c.how, c.preferences);
    if (!c.expected) {
        EXPECT_FALSE(range);
        return;
    }
    ASSERT_TRUE(range);
    EXPECT_EQ(c.text.substr(range->start, range->end - range->start), *c.expected);
}

// Sets the first field alone, which selects between delimiters; a default click selects a word
// instead.
DelimiterClick ctrl() { return DelimiterClick{true}; }
// The fields are the extra word characters, the opening and closing delimiter, and whether the
// search may cross lines. Here both delimiters are the same character.
DelimiterPreferences quotes() { return DelimiterPreferences{"", U'\'', U'\'', false}; }
DelimiterPreferences multiline() { return DelimiterPreferences{"", U'(', U')', true}; }
DelimiterPreferences dash_words() { return DelimiterPreferences{"-", U'(', U')', false}; }

// In "(a (b) c)" offset 3 is just before the inner opener and gives the outer text, while offset 4
// is just after it and gives "b". Word mode works only when extra characters are set. In "a foo"
// the click at 5 is the end of the text, so the character before it is tested. With shift also
// set, or with a click count of 1, nothing is selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimiterTable,
    ::testing::Values(
        DelimiterCase{"default_pair", "call(alpha, beta)", 13, ctrl(), {}, "alpha, beta"},
        DelimiterCase{"other_line_not_seen", "(a\nb)", 4, ctrl(), {}, std::nullopt},
        DelimiterCase{"multiline_sees_it", "(a\nb)", 4, ctrl(), multiline(), "a\nb"},
        DelimiterCase{"quotes", "say 'hi there' now", 9, ctrl(), quotes(), "hi there"},
        DelimiterCase{"just_before_an_open_takes_the_outer", "(a (b) c)", 3, ctrl(), {}, "a (b) c"},
        DelimiterCase{"just_after_an_open_takes_its_own", "(a (b) c)", 4, ctrl(), {}, "b"},
        DelimiterCase{"word_with_extra_characters", "x foo-bar y", 4, DelimiterClick{}, dash_words(), "foo-bar"},
        DelimiterCase{"word_mode_needs_extra_characters", "x foo-bar y", 4, DelimiterClick{}, {}, std::nullopt},
        DelimiterCase{"end_of_text_tests_the_last_character", "a foo", 5, DelimiterClick{}, dash_words(), "foo"},
        DelimiterCase{"shift_is_not_looked_at", "(a)", 1, DelimiterClick{true, true}, {}, std::nullopt},
        DelimiterCase{"single_click", "(a)", 1, DelimiterClick{true, false, false, false, false, 1}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmark
