/*
 * Checks the search functions behind a Find dialog by the matches, edits and status texts they
 * return. A test fills dialog values, compiles them through query_of and hands the query to a
 * search function with a TextSource over a string or a rope of three-byte pieces. The full count
 * serves as the reference: stepping on from a known match, or starting at sampled checkpoints,
 * must give the same match, place and total. The plan functions return edits without applying
 * them. Many results are nested: an empty outer layer is an error, an empty inner one means there
 * is nothing to do.
 */
#include "quillmark/search/find_commands.hpp"
#include "quillmark/search/find_checkpoints.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// Unwraps both layers of the result, so it needs values that build into a query: an invalid
// pattern leaves the outer layer empty and an empty find text the inner one. ASSERT macros need a
// void function, hence EXPECT here.
CompiledSearchQuery query_of(FindDialogValues values) {
    auto query = build_find_query(values);
    EXPECT_TRUE(query.has_value());
    EXPECT_TRUE(query->has_value());
    return **query;
}

// Sets three fields and leaves the others at their defaults; a test that needs whole words, case
// matching or no wrap changes the returned value before compiling it.
FindDialogValues values(std::string find, SearchMode mode = SearchMode::normal, std::string replace = {}) {
    FindDialogValues out;
    out.find_text = std::move(find);
    out.mode = mode;
    out.replace_text = std::move(replace);
    return out;
}

// A rope of tiny chunks, so matches straddle chunk seams.
Rope chunked(std::string_view text) {
    Rope rope;
    // Each piece goes in at the current end, so the order is kept. substr shortens the last piece,
    // and an empty text never enters the loop and gives an empty rope.
    for (std::size_t at = 0; at < text.size(); at += 3) rope.insert(rope.size(), text.substr(at, 3));
    return rope;
}

// An empty find text is no error: it builds successfully into "no query". A bad pattern or escape
// fails with a message, of which only the stable beginning is compared.
TEST(FindCommands, QueryFromDialogValues) {
    EXPECT_EQ(*build_find_query(values("")), std::nullopt);
    const auto bad = build_find_query(values("(", SearchMode::regex));
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().starts_with("invalid regular expression: "));
    const auto escape = build_find_query(values("\\q", SearchMode::extended));
    ASSERT_FALSE(escape.has_value());
    EXPECT_TRUE(escape.error().starts_with("invalid extended escape at byte 0"));
    // Whole word only counts in normal mode.
    FindDialogValues regex = values("a", SearchMode::regex);
    // The flag stays set in the dialog values while the mode changes. find_search_options filters
    // it, so switching back to normal brings whole word back without setting it again.
    regex.whole_word = true;
    EXPECT_FALSE(find_search_options(regex).whole_word);
    regex.mode = SearchMode::normal;
    EXPECT_TRUE(find_search_options(regex).whole_word);
    EXPECT_EQ(matches_label(0), "0 matches");
    EXPECT_EQ(matches_label(1), "1 match");
    EXPECT_EQ(counted(2, "document", "documents"), "2 documents");
}

TEST(FindCommands, FindNextAndPreviousFollowTheLastMatch) {
    // Matches at 10 and 20; each case runs on a contiguous string and on a chunked rope.
    const std::string text = "..........ab........ab....";
    // The last match carries a document id, then its start and end. An empty start means that no
    // match is expected, which needs wrap off here because the text does contain matches.
    struct Case {
        std::optional<LastSearchMatch> last;
        SearchDirection direction;
        bool wrap;
        std::optional<std::size_t> start;
        std::string status;
    };
    const std::vector<Case> cases = {
        {std::nullopt, SearchDirection::forward, true, 10, "Match 1 of 2"},
        {LastSearchMatch{1, 10, 12}, SearchDirection::forward, true, 20, "Match 2 of 2"},
        {LastSearchMatch{1, 20, 22}, SearchDirection::forward, true, 10, "Match 1 of 2"},
        {LastSearchMatch{1, 20, 22}, SearchDirection::forward, false, std::nullopt, "No matches"},
        {LastSearchMatch{2, 20, 22}, SearchDirection::forward, false, 10, "Match 1 of 2"},  // another document
        {std::nullopt, SearchDirection::backward, true, 20, "Match 2 of 2"},
        {LastSearchMatch{1, 20, 22}, SearchDirection::backward, true, 10, "Match 1 of 2"},
        {LastSearchMatch{1, 10, 12}, SearchDirection::backward, true, 20, "Match 2 of 2"},
        {LastSearchMatch{1, 10, 12}, SearchDirection::backward, false, std::nullopt, "No matches"},
    };
    for (const Rope& rope : {Rope(text), chunked(text)}) {
        for (const Case& c : cases) {
            FindDialogValues v = values("ab");
            v.wrap_around = c.wrap;
            const auto query = query_of(v);
            // The id 1 passed here is the document being searched. A last match in document 2 is
            // therefore ignored: searching forward without wrap finds 10 again, while the same
            // range in document 1 finds nothing.
            const std::size_t position = find_start_position(c.last, 1, text.size(), c.direction, false);
            const FindOutcome outcome = find_in_text(query, 1, TextSource(rope), position, c.direction);
            EXPECT_EQ(outcome.status, c.status);
            ASSERT_EQ(outcome.reveal.has_value(), c.start.has_value());
            if (c.start) {
                EXPECT_EQ(*outcome.reveal, (LastSearchMatch{1, *c.start, *c.start + 2}));
            }
        }
    }
}

TEST(FindCommands, NextMatchAfterAKnownOneAgreesWithAFullCount) {
    // Overlapping candidates, whole words and chunk seams: stepping on from each match's end gives
    // the same matches and places as counting from the top each time.
    struct Case {
        std::string text;
        std::string find;
        bool whole_word;
    };
    // Matches do not overlap: "aa" in "aaaaa" is found at 0 and 2, not at 1. As a whole word, "ab"
    // in the second text counts at 0, 7 and 14, while "xab" and "abx" drop out.
    const std::vector<Case> cases = {{"aaaaa", "aa", false}, {"ab xab ab abx ab", "ab", true}, {"x\ny\nx", "x", false}};
    for (const Case& c : cases) {
        FindDialogValues v = values(c.find);
        v.whole_word = c.whole_word;
        const auto query = query_of(v);
        const Rope rope = chunked(c.text);
        const MatchTally total = tally_matches(query, TextSource(rope));
        MatchTally known = locate_adjacent_match(query, TextSource(rope), 0, SearchDirection::forward, Wrap::yes);
        // Goes one step further than there are matches, so the wrap from the last to the first is
        // covered. With two matches the places run 1, then 2, 1, 2.
        for (std::size_t step = 0; step < total.count + 1; ++step) {
            const auto next =
                next_literal_match(query, TextSource(rope), known.match->end, known.index, total.count, Wrap::yes);
            const MatchTally full =
                locate_adjacent_match(query, TextSource(rope), known.match->end, SearchDirection::forward, Wrap::yes);
            ASSERT_TRUE(next.has_value());
            EXPECT_EQ(next->match, full.match) << c.text << " step " << step;
            EXPECT_EQ(next->index, full.index) << c.text << " step " << step;
            known = *next;
        }
    }
    // Stepping on from a known match works for literal queries only; a regular expression gets an
    // empty result even though the text matches.
    EXPECT_FALSE(next_literal_match(query_of(values("a", SearchMode::regex)), TextSource("a"), 0, 0, 1, Wrap::yes));
}

TEST(FindCommands, FindAndTheCounterFromCheckpointsAgreeWithAFullCount) {
    // Overlapping candidates, whole words, case folding, multi-byte letters and chunk seams, with
    // checkpoints in every block size from one byte to none past the first: from every position,
    // in both directions, with and without wrap, the match and its place are those of a full count.
    struct Case {
        std::string text;
        std::string find;
        bool whole_word;
        bool match_case;
    };
    const std::vector<Case> cases = {
        {"aaaaa", "aa", false, false},
        {"ab xab ab abx ab", "ab", true, false},
        {"x\ny\nX\nx", "x", false, false},
        {"x\ny\nX\nx", "x", false, true},
        {"\xc3\xa9t\xc3\xa9 \xc3\x89T\xc3\x89 \xc3\xa9", "\xc3\xa9", false, false},
        {"no match here", "zz", false, false},
        {"", "a", false, false},
    };
    for (const Case& c : cases) {
        FindDialogValues v = values(c.find);
        v.whole_word = c.whole_word;
        v.match_case = c.match_case;
        const auto query = query_of(v);
        const Rope rope = chunked(c.text);
        const TextSource text(rope);
        // Block 1 allows a checkpoint at nearly every byte and block 4 makes searches start
        // between them, so both the resume from a checkpoint and the scan after it are exercised.
        for (const std::size_t block : {std::size_t{1}, std::size_t{4}, match_checkpoint_block}) {
            const auto checkpoints = sample_match_checkpoints(query, text, block);
            ASSERT_TRUE(checkpoints.has_value());
            EXPECT_EQ(checkpoints->count, tally_matches(query, text).count) << c.text;
            // Five bytes with block 4 allow 5 / 4 + 1 = 2 points. The extra one also leaves room
            // for a first point in an empty text.
            EXPECT_LE(checkpoints->points.size(), c.text.size() / block + 1) << c.text;
            const auto counted = tally_matches_from(query, text, *checkpoints, std::nullopt);
            ASSERT_TRUE(counted.has_value());
            EXPECT_EQ(counted->count, checkpoints->count) << c.text;
            // Without a current range there is no place to report. Places start at 1, which leaves
            // 0 free to mean none.
            EXPECT_EQ(counted->index, 0U) << c.text;
            for (std::size_t position = 0; position <= c.text.size(); ++position) {
                // Searches start on character boundaries, so the position between the two bytes of
                // an accented letter is skipped.
                if (!is_char_boundary(text, position)) continue;
                // The counter's place of a current range, a match or not (a case-folded one, one
                // overlapping a match, one cut short), from the checkpoints as from a full count.
                for (const std::size_t length : {c.find.size(), c.find.size() - 1}) {
                    // For "aa" the lengths are 2 and 1; for "x" they are 1 and 0, and the empty
                    // range is skipped. In "aaaaa" the range 1 to 3 has the right text but
                    // overlaps the match 0 to 2, so it is no match of the count.
                    if (position + length > c.text.size() || length == 0) continue;
                    const SearchMatch current{position, position + length};
                    const auto placed = tally_matches_from(query, text, *checkpoints, current);
                    const MatchTally full = tally_matches(query, text, current);
                    ASSERT_TRUE(placed.has_value());
                    EXPECT_EQ(placed->match, full.match) << c.text << " current at " << position;
                    EXPECT_EQ(placed->index, full.index) << c.text << " current at " << position;
                    EXPECT_EQ(placed->count, full.count) << c.text << " current at " << position;
                }
                for (const auto direction : {SearchDirection::forward, SearchDirection::backward}) {
                    for (const auto wrap : {Wrap::yes, Wrap::no}) {
                        const auto fast =
                            locate_adjacent_match_from(query, text, *checkpoints, position, direction, wrap);
                        const MatchTally full = locate_adjacent_match(query, text, position, direction, wrap);
                        ASSERT_TRUE(fast.has_value());
                        const std::string where = c.text + " at " + std::to_string(position) + " block " +
                                                  std::to_string(block) +
                                                  (direction == SearchDirection::forward ? " forward" : " backward") +
                                                  (wrap == Wrap::yes ? " wrapping" : "");
                        EXPECT_EQ(fast->match, full.match) << where;
                        EXPECT_EQ(fast->index, full.index) << where;
                        EXPECT_EQ(fast->count, full.count) << where;
                    }
                }
            }
        }
    }
    // Checkpoints exist for literal queries only. All three functions answer a regular expression
    // with an empty result, even when handed an empty set of checkpoints, so a caller has to fall
    // back to the full count.
    const auto regex = query_of(values("a", SearchMode::regex));
    EXPECT_FALSE(sample_match_checkpoints(regex, TextSource("a")).has_value());
    EXPECT_FALSE(
        locate_adjacent_match_from(regex, TextSource("a"), MatchCheckpoints{}, 0, SearchDirection::forward, Wrap::yes));
    EXPECT_FALSE(tally_matches_from(regex, TextSource("a"), MatchCheckpoints{}, SearchMatch{0, 1}));
}

TEST(FindCommands, CounterAndCountByVisiting) {
    // The matches start at 0, 3, 6, 9 and 12. The range 3 to 5 is thus the second of five, and
    // between 3 and 10 only those at 3 and 6 fit, since the one at 9 ends at 11.
    const std::string text = "ab ab ab ab ab";
    for (const auto mode : {SearchMode::normal, SearchMode::regex}) {
        const auto query = query_of(values("ab", mode));
        EXPECT_EQ(match_counter_text(tally_matches(query, chunked(text))), "5 matches");
        EXPECT_EQ(match_counter_text(tally_matches(query, chunked(text), SearchMatch{3, 5})), "2/5");
        // A range that is no longer a match falls back to the count.
        EXPECT_EQ(match_counter_text(tally_matches(query, chunked(text), SearchMatch{3, 4})), "5 matches");
        // A match crossing the range's end is not counted.
        EXPECT_EQ(count_matches_in_range(query, TextSource(text), 3, 10), 2u);
        // The text has 14 bytes; an end beyond it gives no count at all instead of being cut to
        // the text's length.
        EXPECT_FALSE(count_matches_in_range(query, TextSource(text), 3, 99).has_value());
    }
    EXPECT_EQ(count_status_text(1, false), "Count: 1 match");
    EXPECT_EQ(count_status_text(3, true), "Count: 3 matches in selected text");
    EXPECT_EQ(match_counter_text(MatchTally{}), "0 matches");
}

TEST(FindCommands, ReplaceAllEditsOnlyFromFirstToLastMatch) {
    struct Case {
        std::string text;
        std::string find;
        SearchMode mode;
        std::string with;
        std::optional<SearchMatch> range;
        // An edit holds start, end, new text and match count, then for each match its old start
        // and end and the offset and length of its replacement inside the new text. In "Q bar Q"
        // the second Q sits at offset 6 with length 1. Old positions count from the document's
        // start even when a selection is given.
        std::optional<DocumentEdit> edit;
    };
    // Each edit also names its replaced matches, as the syntax analysis takes them one by one.
    const std::vector<Case> cases = {
        {"xx foo bar foo yy", "foo", SearchMode::normal, "Q", std::nullopt,
         DocumentEdit{3, 14, "Q bar Q", 2, {{3, 6, 0, 1}, {11, 14, 6, 1}}}},
        {"xx foo bar foo yy", "f(o+)", SearchMode::regex, "[$1]", std::nullopt,
         DocumentEdit{3, 14, "[oo] bar [oo]", 2, {{3, 6, 0, 4}, {11, 14, 9, 4}}}},
        {"a\nb\n", "\\n", SearchMode::extended, ",", std::nullopt,
         DocumentEdit{1, 4, ",b,", 2, {{1, 2, 0, 1}, {3, 4, 2, 1}}}},
        {"nothing here", "zzz", SearchMode::normal, "Q", std::nullopt, std::nullopt},
        // A selection's text acts as a text of its own: ^ matches at its start mid-line.
        {"ab ab ab", "^ab", SearchMode::regex, "X", SearchMatch{3, 8}, DocumentEdit{3, 5, "X", 1, {{3, 5, 0, 1}}}},
        {"ab ab ab", "ab", SearchMode::normal, "", SearchMatch{3, 8},
         DocumentEdit{3, 8, " ", 2, {{3, 5, 0, 0}, {6, 8, 1, 0}}}},
        // Empty matches insert.
        {"ab", "x*", SearchMode::regex, "-", std::nullopt,
         DocumentEdit{0, 2, "-a-b-", 3, {{0, 0, 0, 1}, {1, 1, 2, 1}, {2, 2, 4, 1}}}},
    };
    for (const Case& c : cases) {
        const auto query = query_of(values(c.find, c.mode));
        for (const Rope& rope : {Rope(c.text), chunked(c.text)}) {
            // Finding nothing still succeeds, with an empty inner value, so the outer layer is
            // asserted before the two inner ones are compared.
            const auto edit = plan_replace_all(query, TextSource(rope), c.with, c.range);
            ASSERT_TRUE(edit.has_value()) << c.find;
            ASSERT_EQ(edit->has_value(), c.edit.has_value()) << c.find;
            if (!c.edit) continue;
            EXPECT_EQ((*edit)->start, c.edit->start) << c.find;
            EXPECT_EQ((*edit)->end, c.edit->end) << c.find;
            EXPECT_EQ((*edit)->text, c.edit->text) << c.find;
            EXPECT_EQ((*edit)->count, c.edit->count) << c.find;
            EXPECT_EQ((*edit)->replaced, c.edit->replaced) << c.find;
        }
    }
    // The find text is valid here. The error comes from the replacement, whose escapes are also
    // read in extended mode.
    const auto bad = plan_replace_all(query_of(values("a", SearchMode::extended)), TextSource("a"), "\\q");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().starts_with("invalid extended escape"));
}

TEST(FindCommands, ReplaceCurrentChecksTheRangeStillMatches) {
    const auto query = query_of(values("ab"));
    const auto hit = plan_replace_current(query, TextSource("xab ab"), SearchMatch{1, 3}, "Z");
    ASSERT_TRUE(hit && *hit);
    EXPECT_EQ((*hit)->text, "Z");
    // The user edited the matched text: nothing to replace, the caller finds again.
    EXPECT_EQ(plan_replace_current(query, TextSource("xac ab"), SearchMatch{1, 3}, "Z"), std::nullopt);
    // A range past the end of the text is an error, unlike the changed text above, which succeeds
    // with nothing to replace.
    EXPECT_FALSE(plan_replace_current(query, TextSource("ab"), SearchMatch{1, 9}, "Z").has_value());
    const auto regex = query_of(values("(\\d+)-(\\d+)", SearchMode::regex));
    const auto swapped = plan_replace_current(regex, TextSource("x 12-34"), SearchMatch{2, 7}, "$2-$1");
    ASSERT_TRUE(swapped && *swapped);
    EXPECT_EQ((*swapped)->text, "34-12");
    // The groups are the match's in the whole text: the boundary after it lies outside the range.
    const auto bounded = query_of(values("(a)\\B", SearchMode::regex));
    // Matched against the slice "a" alone, \B would fail, because the end of the slice is a word
    // boundary. The "b" that follows has to be seen.
    const auto inside = plan_replace_current(bounded, TextSource("ab"), SearchMatch{0, 1}, "[$1]");
    ASSERT_TRUE(inside && *inside);
    EXPECT_EQ((*inside)->text, "[a]");
}

TEST(FindCommands, ReplaceInOpenDocumentsPlansByIdAndRevision) {
    const auto query = query_of(values("x"));
    // Each entry is id, text, revision and read-only flag. Document 1 gives the one plan entry
    // with 2 matches, document 2 has none, and the 3 matches of document 3 are only counted as
    // skipped.
    const std::vector<OpenDocumentText> documents = {
        {1, Rope("x x"), 5, false},
        {2, Rope("none"), 1, false},
        {3, Rope("x x x"), 7, true},
    };
    const auto plan = plan_replace_in_open_documents(query, documents, "y");
    ASSERT_TRUE(plan.has_value());
    ASSERT_EQ(plan->entries.size(), 1u);
    EXPECT_EQ(plan->entries[0].id, 1u);
    EXPECT_EQ(plan->entries[0].revision, 5u);
    EXPECT_EQ(replace_all_question_text(*plan), "Replace 2 matches in 1 open document?");
    EXPECT_EQ(replace_all_report_text(*plan),
              "Replace All: 2 matches replaced in 1 document; skipped 3 matches in 1 read-only document");
    EXPECT_TRUE(plan_still_applies(*plan, documents));

    // Edited, closed or made read-only while the question was open: the plan no longer applies.
    auto edited = documents;
    edited[0].revision = 6;
    EXPECT_FALSE(plan_still_applies(*plan, edited));
    // Leaving out the first document stands for closing it: the plan's id 1 is no longer among the
    // open ones.
    EXPECT_FALSE(plan_still_applies(*plan, std::span(documents).subspan(1)));
    auto locked = documents;
    locked[0].read_only = true;
    EXPECT_FALSE(plan_still_applies(*plan, locked));

    const std::vector<OpenDocumentText> only_read_only = {{3, Rope("x"), 1, true}};
    EXPECT_EQ(replace_all_report_text(*plan_replace_in_open_documents(query, only_read_only, "y")),
              "No writable matches replaced \u2014 skipped 1 match in 1 read-only document");
    EXPECT_EQ(replace_all_report_text(OpenDocumentsPlan{}), "No matches to replace");
}

// A pushed text moves to the front and its older copy goes, compared with case, so "A" and "a" are
// two entries. The list keeps ten, dropping the oldest. Texts of 2,048 bytes or more are refused,
// as are empty ones unless allowed. The result is true only if the list changed.
TEST(FindCommands, SearchHistory) {
    struct Case {
        std::vector<std::string> list;
        std::string text;
        bool allow_empty;
        bool changed;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {{"b", "a"}, "a", false, true, {"a", "b"}},
        {{"b", "a"}, "b", false, false, {"b", "a"}},
        {{"a"}, "A", false, true, {"A", "a"}},
        {{}, "", false, false, {}},
        {{"a"}, "", true, true, {"", "a"}},
        {{}, std::string(2'047, 'x'), false, true, {std::string(2'047, 'x')}},
        {{}, std::string(2'048, 'x'), false, false, {}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         "new",
         false,
         true,
         {"new", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    // Copies each case because the push edits the list in place and the table is const.
    for (Case c : cases) {
        EXPECT_EQ(push_search_history_entry(c.list, c.text, c.allow_empty), c.changed) << c.text.substr(0, 8);
        EXPECT_EQ(c.list, c.after);
    }
    EXPECT_EQ(history_entry_display_text("", true), "(empty replacement)");
    EXPECT_EQ(history_entry_display_text("", false), "");
    EXPECT_EQ(history_entry_display_text("a\tb\r\nc\rd\x1b", false), "a\\tb\\r\\nc\\u{d}d\\u{1b}");
    EXPECT_EQ(history_entry_display_text(std::string(121, 'x'), false), std::string(120, 'x') + "\u2026");
    EXPECT_EQ(history_entry_display_text(std::string(120, 'x'), false), std::string(120, 'x'));
}

// Lines are line breaks plus one: an empty field has 1 line, and "a\nb" has 2 lines and 3 bytes.
TEST(FindCommands, FieldHint) {
    EXPECT_EQ(search_field_hint_text("", SearchField::find_what),
              "1 line \u00B7 0 bytes \u00B7 Enter inserts a line \u00B7 Ctrl+Enter runs the primary action");
    EXPECT_EQ(search_field_hint_text("a\nb", SearchField::find_what),
              "2 lines \u00B7 3 bytes \u00B7 Enter inserts a line \u00B7 Ctrl+Enter runs the primary action");
    EXPECT_EQ(search_field_hint_text("a\rb", SearchField::replace_with), "Field value exceeds a safety limit");
}

TEST(FindCommands, WindowPlacement) {
    const std::vector<ScreenRect> one = {{0, 0, 1920, 1080}};
    const std::vector<ScreenRect> two = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    struct Case {
        std::optional<SearchDialogPosition> stored;
        std::optional<ScreenRect> main;
        std::vector<ScreenRect> monitors;
        ScreenPoint expected;
    };
    // The clamp at the right edge shows the dialog's width: 3840 - 3030 = 810. Centring that on
    // the main window's middle, x = 600, gives 600 - 405 = 195, the second case. A stored position
    // wins over the main window's, and with no monitors known nothing is clamped.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, {}, {145, 60}},
        {std::nullopt, ScreenRect{100, 100, 1100, 900}, one, {195, 180}},
        {SearchDialogPosition{5000, 50}, std::nullopt, two, {3030, 50}},  // nearest monitor, right edge inside
        {SearchDialogPosition{-900, -900}, std::nullopt, two, {0, 0}},
        {SearchDialogPosition{100, 100}, std::nullopt, {{0, 0, 400, 300}}, {0, 0}},  // too small: left/top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find_dialog_position(c.stored, c.main, c.monitors, std::nullopt), c.expected);
    }
    EXPECT_EQ(window_coordinate(1e12), 2'147'483'647);
    // Written as a subtraction because 2,147,483,648 does not fit an int literal. Values outside
    // the 32-bit range stop at its ends.
    EXPECT_EQ(window_coordinate(-1e12), -2'147'483'647 - 1);
    EXPECT_EQ(window_coordinate(2.5), 3);
}

// By default the dialog is opaque when the flag is true and has alpha 150 when it is false; the
// always mode ignores the flag, and switching transparency off overrides the mode.
TEST(FindCommands, Transparency) {
    SearchTransparencyPreferences t;
    EXPECT_DOUBLE_EQ(find_dialog_opacity(t, true), 1.0);
    EXPECT_DOUBLE_EQ(find_dialog_opacity(t, false), 150 / 255.0);
    t.mode = SearchTransparencyMode::always;
    EXPECT_DOUBLE_EQ(find_dialog_opacity(t, true), 150 / 255.0);
    t.enabled = false;
    EXPECT_DOUBLE_EQ(find_dialog_opacity(t, false), 1.0);
    // The percentage is alpha out of 255, rounded: 150 / 255 is 58.8, shown as 59.
    EXPECT_EQ(opacity_label_text(150), "59% opacity");
    EXPECT_EQ(opacity_label_text(20), "8% opacity");
    EXPECT_EQ(opacity_label_text(200), "78% opacity");
    // The slider's 0 to 100 covers alpha 20 to 200. Inputs outside either range are clamped, so
    // the dialog cannot be dragged to invisible.
    EXPECT_EQ(alpha_from_slider(-5), 20);
    EXPECT_EQ(alpha_from_slider(100), 200);
    EXPECT_EQ(slider_from_alpha(10), 0);
    EXPECT_EQ(slider_from_alpha(200), 100);
}

TEST(FindCommands, IncrementalSearch) {
    SearchOptions options;
    options.wrap_around = false;
    const auto after = run_incremental_search("ab", TextSource(chunked("ab ab ab x")), 9, options);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->ranges->size(), 3u);
    EXPECT_EQ(after->current, std::nullopt);  // anchor after the last match, no wrap
    options.wrap_around = true;
    EXPECT_EQ(run_incremental_search("ab", TextSource("ab ab ab x"), 9, options)->current, 0u);
    EXPECT_EQ(run_incremental_search("ab", TextSource("ab ab ab x"), 3, options)->current, 1u);
    // Always literal: a regular expression's characters are searched as typed.
    const auto literal = run_incremental_search("a.", TextSource("ab a."), 0, options);
    ASSERT_EQ(literal->ranges->size(), 1u);
    // Read as a regular expression, "a." would have matched "ab" at 0 first.
    EXPECT_EQ(literal->ranges->front(), (SearchMatch{3, 5}));
    EXPECT_EQ(run_incremental_search(std::string(4'097, 'a'), TextSource("a"), 0, options).error(),
              "incremental search queries are limited to 4096 bytes");
    EXPECT_EQ(run_incremental_search("", TextSource("a"), 0, options)->ranges->size(), 0u);

    const std::vector<SearchMatch> ranges = {{0, 1}, {5, 6}, {9, 10}};
    struct Case {
        std::optional<std::size_t> current;
        std::size_t anchor;
        SearchDirection direction;
        bool wrap;
        std::optional<std::size_t> expected;
    };
    // Unlike a tally's place, the index here starts at 0. With a current match the anchor is
    // ignored, and without wrap the ends hold: index 2 stays 2 going forward. Without one the
    // anchor decides: forward from 3 reaches the range at 5, backward from 6 the one that ends at
    // 6, and past the last range the answer is empty unless wrapping.
    const std::vector<Case> cases = {
        {2, 0, SearchDirection::forward, false, 2},
        {2, 0, SearchDirection::forward, true, 0},
        {0, 0, SearchDirection::backward, false, 0},
        {0, 0, SearchDirection::backward, true, 2},
        {std::nullopt, 3, SearchDirection::forward, false, 1},
        {std::nullopt, 11, SearchDirection::forward, false, std::nullopt},
        {std::nullopt, 11, SearchDirection::forward, true, 0},
        {std::nullopt, 0, SearchDirection::backward, false, std::nullopt},
        {std::nullopt, 6, SearchDirection::backward, false, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(step_incremental_match(ranges, c.current, c.anchor, c.direction, c.wrap), c.expected);
    }
    EXPECT_EQ(step_incremental_match({}, std::nullopt, 0, SearchDirection::forward, true), std::nullopt);
}

}  // namespace
}  // namespace quillmark
