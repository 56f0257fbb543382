/*
 * Tests syntax analysis from the tables up to whole results. The first tests pin capture names,
 * highlight kinds and style categories, which later tests rely on when they ask for the kind at a
 * word. Most of the rest send short sources through run_syntax_analysis with a SyntaxEngine, which
 * keeps a configuration per language, a time limit and a stop token between calls. The last tests
 * call highlight_raku directly for its word table, its edge cases and its limits.
 */
#include "quillmark/syntax/syntax_analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quillmark/languages/style_overrides.hpp"

#include "quillmark/syntax/grammars.hpp"
#include "quillmark/syntax/raku_syntax.hpp"

namespace quillmark {
namespace {

using K = HighlightKind;

// Looks up the first occurrence of the needle and returns the kind of the first listed span that
// covers its first byte. The rest of the needle serves to pick the place. A needle that does not
// occur gives npos, which no span covers, so it returns nullopt just like unstyled text.
std::optional<K> kind_at(const SyntaxAnalysis& analysis, std::string_view text, std::string_view needle) {
    const auto offset = text.find(needle);
    for (const auto& span : analysis.highlights)
        if (span.start <= offset && offset < span.end) return span.kind;
    return std::nullopt;
}

TEST(CaptureNames, MapToTheRecognisedNameWithMostMatchingParts) {
    // The parts of a recognised name need not be neighbours in the capture: keyword.control.return
    // finds keyword.return, two parts against the one of keyword. In keyword.conditional both
    // keyword and conditional match with one part, and the row expects conditional, which comes
    // earlier in the name list. For text.danger there is no match, since text alone is not a
    // recognised name.
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"keyword.return", "keyword.return"},
        {"keyword.control.return", "keyword.return"},
        {"string.special.url", "string.special"},
        {"string.special.key", "string.special"},
        {"function.builtin.static", "function.builtin"},
        {"function.definition", "function"},
        {"keyword.conditional", "conditional"},
        {"number.float", "number"},
        {"punctuation", "punctuation"},
        {"comment.documentation.block", "comment.documentation"},
        {"variable.parameter", "variable.parameter"},
        {"markup.heading", std::nullopt},
        {"spell", std::nullopt},
        {"none", std::nullopt},
        {"text.danger", std::nullopt},
    };
    const auto names = recognised_capture_names();
    // Ends the test on a wrong count, because the loop and the checks after it index into this
    // list.
    ASSERT_EQ(names.size(), 54u);
    for (const auto& [capture, expected] : cases) {
        const auto index = match_capture_name(capture);
        EXPECT_EQ(index ? std::optional(names[*index]) : std::nullopt, expected) << capture;
    }
    // These pin positions, not just names, because recognised_capture_kind is asked by position.
    // The last of the 54 names is at 53.
    EXPECT_EQ(match_capture_name("variable.parameter"), 53u);
    EXPECT_EQ(match_capture_name("parameter"), 27u);
    EXPECT_EQ(recognised_capture_kind(53), K::variable);
    // The style category is coarser than the kind, and a variable shares its category with
    // operators and punctuation.
    EXPECT_EQ(highlight_kind_category(K::variable), SyntaxCategory::operators);
    EXPECT_EQ(highlight_kind_look(K::comment, Theme::dark).rgb, 0x6A9955u);
    EXPECT_TRUE(highlight_kind_look(K::comment, Theme::light).italic);
}

// The kind table: value, name, the recognised capture names that yield it and its style category;
// then the 54 recognised names in their fixed order.
TEST(CaptureNames, KindTableAndRecognisedNamesHoldEveryRow) {
    // The position of a row is the numeric value of its kind, so the rows must stay in the order
    // of the enum.
    struct Row {
        std::string_view name;
        std::vector<std::string_view> captures;
        std::string_view category;
    };
    const Row rows[] = {
        {"attribute", {"attribute"}, "constants"},
        {"boolean", {"boolean"}, "numbers"},
        {"comment", {"comment", "comment.documentation"}, "comments"},
        {"constant", {"constant", "constant.builtin", "string.special.symbol"}, "constants"},
        {"constructor", {"constructor"}, "functions"},
        {"embedded", {"embedded"}, "embedded"},
        {"escape", {"escape", "string.escape"}, "embedded"},
        {"function",
         {"function", "function.builtin", "function.call", "function.macro", "function.method",
          "function.method.builtin", "method", "method.call"},
         "functions"},
        {"keyword",
         {"conditional", "keyword", "keyword.function", "keyword.operator", "keyword.return", "preproc"},
         "keywords"},
        {"label", {"label", "text.reference"}, "constants"},
        {"module", {"module"}, "properties"},
        {"number", {"number"}, "numbers"},
        {"operator", {"operator"}, "operators"},
        {"property", {"field", "property", "property.builtin", "variable.member"}, "properties"},
        {"punctuation",
         {"punctuation", "punctuation.bracket", "punctuation.delimiter", "punctuation.special"},
         "operators"},
        {"string",
         {"string", "string.regexp", "string.special", "string.special.regex", "text.emphasis", "text.literal",
          "text.strong", "text.uri"},
         "strings"},
        {"tag", {"tag"}, "properties"},
        {"type", {"text.title", "type", "type.builtin"}, "types"},
        {"variable", {"parameter", "variable", "variable.builtin", "variable.parameter"}, "operators"},
    };
    ASSERT_EQ(std::size(rows), highlight_kind_count);
    const auto names = recognised_capture_names();
    for (std::size_t value = 0; value < std::size(rows); ++value) {
        const auto kind = static_cast<K>(value);
        EXPECT_EQ(highlight_kind_name(kind), rows[value].name);
        EXPECT_EQ(syntax_category_names[static_cast<std::size_t>(highlight_kind_category(kind))], rows[value].category)
            << rows[value].name;
        // Turns the mapping round by asking each recognised name for its kind and keeping those
        // that give this one. The names are gathered in list order, so the captures of a row must
        // follow that order too. That is why text.title stands before type. A name mapped to the
        // wrong kind fails two rows, the one that lost it and the one that gained it.
        std::vector<std::string_view> yielding;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (recognised_capture_kind(i) == kind) yielding.push_back(names[i]);
        EXPECT_EQ(yielding, rows[value].captures) << rows[value].name;
    }
    // A name put in the middle moves all later positions, including the 27 and 53 checked in the
    // test before. The order is almost alphabetical, but conditional stands after
    // constant.builtin, so sorting the list would break it.
    const std::vector<std::string_view> order = {"attribute",
                                                 "boolean",
                                                 "comment",
                                                 "comment.documentation",
                                                 "constant",
                                                 "constant.builtin",
                                                 "conditional",
                                                 "constructor",
                                                 "embedded",
                                                 "escape",
                                                 "field",
                                                 "function",
                                                 "function.builtin",
                                                 "function.call",
                                                 "function.macro",
                                                 "function.method",
                                                 "function.method.builtin",
                                                 "keyword",
                                                 "keyword.function",
                                                 "keyword.operator",
                                                 "keyword.return",
                                                 "label",
                                                 "method",
                                                 "method.call",
                                                 "module",
                                                 "number",
                                                 "operator",
                                                 "parameter",
                                                 "preproc",
                                                 "property",
                                                 "property.builtin",
                                                 "punctuation",
                                                 "punctuation.bracket",
                                                 "punctuation.delimiter",
                                                 "punctuation.special",
                                                 "string",
                                                 "string.escape",
                                                 "string.regexp",
                                                 "string.special",
                                                 "string.special.regex",
                                                 "string.special.symbol",
                                                 "tag",
                                                 "text.emphasis",
                                                 "text.literal",
                                                 "text.reference",
                                                 "text.strong",
                                                 "text.title",
                                                 "text.uri",
                                                 "type",
                                                 "type.builtin",
                                                 "variable",
                                                 "variable.builtin",
                                                 "variable.member",
                                                 "variable.parameter"};
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()), order);
    // The order matters here as well, since the loop above uses the numeric value of a category as
    // an index into these names.
    const std::vector<std::string_view> categories(syntax_category_names.begin(), syntax_category_names.end());
    EXPECT_EQ(categories, (std::vector<std::string_view>{"comments", "keywords", "strings", "numbers", "functions",
                                                         "types", "constants", "properties", "operators", "embedded"}));
}

TEST(SyntaxErrors, RenderTheirMessages) {
    using V = SyntaxAnalysisError::Variant;
    // The detail follows the message after a colon. The highlight and parse errors below have no
    // detail, and their messages end without a colon.
    EXPECT_EQ((SyntaxAnalysisError{V::query, "Go", "Query error at 1:2. Invalid node type foo"}.message()),
              "could not compile the Go highlight query: Query error at 1:2. Invalid node type foo");
    EXPECT_EQ((SyntaxAnalysisError{V::highlight, "Go", ""}.message()), "could not highlight Go source");
    EXPECT_EQ((SyntaxAnalysisError{V::parse, "Go", ""}.message()), "could not parse Go source");
    EXPECT_EQ((SyntaxAnalysisError{V::load_parser, "Go", "bad"}.message()), "could not load the Go parser: bad");
}

TEST(SyntaxEngineTest, PlainTextUserDefinedAndRakuNeverTouchTheCache) {
    SyntaxEngine engine;
    for (LanguageId language : {LanguageId::plain_text, LanguageId::user_defined}) {
        // The text is valid C on purpose: a language without a grammar must give empty lists and
        // no errors even for something that could be parsed. The language asked for still comes
        // back in the result.
        const auto analysis = run_syntax_analysis(engine, language, "int x = 1;\n");
        ASSERT_TRUE(analysis);
        EXPECT_TRUE(analysis->highlights.empty() && analysis->folds.empty() && analysis->outline.empty());
        EXPECT_FALSE(analysis->has_errors);
        EXPECT_EQ(analysis->language, language);
        EXPECT_FALSE(engine.has_cached_configuration(language));
    }
    // Raku does give a real result, here one outline symbol for greet, and still leaves no
    // configuration behind in the engine.
    const auto raku = run_syntax_analysis(engine, LanguageId::raku, "sub greet { }\n");
    ASSERT_TRUE(raku);
    EXPECT_EQ(raku->outline.size(), 1u);
    EXPECT_FALSE(engine.has_cached_configuration(LanguageId::raku));
}

TEST(SyntaxEngineTest, CachesConfigurationAndGivesTheSameResultAgain) {
    SyntaxEngine engine;
    const std::string text = "def f(x):\n    return x\n";
    const auto first = run_syntax_analysis(engine, LanguageId::python, text);
    ASSERT_TRUE(first);
    EXPECT_TRUE(engine.has_cached_configuration(LanguageId::python));
    // The configuration is in the cache by now, so this call takes the cached path, while the
    // first had to build it. Equal highlights show that both paths agree.
    const auto second = run_syntax_analysis(engine, LanguageId::python, text);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->highlights, second->highlights);
    EXPECT_EQ(kind_at(*first, text, "def"), K::keyword);
    // The needle is "f(" because a bare f would be found at offset 2, inside def. With the bracket
    // it is found at offset 4, the function's name.
    EXPECT_EQ(kind_at(*first, text, "f("), K::function);
}

TEST(SyntaxEngineTest, RopeSnapshotAnalysesLikeTheContiguousText) {
    std::string text;
    // Each function is longer than 16 bytes, so with chunks of that size its text is spread over
    // several of them. The list broken over two lines gives folds to compare besides the function
    // bodies.
    for (int i = 0; i < 40; ++i) text += "def f" + std::to_string(i) + "(x):\n    return [x,\n            \"s\"]\n";
    SyntaxEngine engine;
    const auto from_string = run_syntax_analysis(engine, LanguageId::python, text);
    const auto from_rope = run_syntax_analysis(engine, LanguageId::python, Rope(text, 16));
    ASSERT_TRUE(from_string && from_rope);
    EXPECT_EQ(from_rope->highlights, from_string->highlights);
    EXPECT_EQ(from_rope->folds, from_string->folds);
    EXPECT_EQ(from_rope->outline, from_string->outline);
    // Equal results could both be empty, so the count shows that all 40 functions were found.
    EXPECT_EQ(from_rope->outline.size(), 40u);
}

// Characters cut by chunk seams (one- and two-byte chunks cut every multi-byte character) and
// names that cross seams: the parse, the predicates, the local names and the outline names see
// the same text as in one string, ill-formed bytes included.
TEST(SyntaxEngineTest, CharactersCutByChunkSeamsAnalyseLikeTheContiguousText) {
    struct Case {
        LanguageId language;
        std::string text;
    };
    // In the name bad the byte C3 opens a two-byte character but is followed by a bracket, which
    // makes that text ill-formed. The other rows hold well-formed characters of two, three and
    // four bytes. Raku is included because its text does not go through a grammar, so it has to
    // cope with seams on its own.
    const std::vector<Case> cases = {
        {LanguageId::python,
         "class \xC3\x89t\xC3\xA9:\n    def m\xC3\xA9thode(self, \xE6\x97\xA5):\n        return \"\xF0\x9F\x98\x80\" + "
         "\xE6\x97\xA5\n\ndef bad\xC3(x):\n    pass\n"},
        {LanguageId::java_script,
         "function caf\xC3\xA9(na\xC3\xAFve) {\n  const \xCE\xB1 = na\xC3\xAFve;\n  return \xCE\xB1 + "
         "`\xE2\x82\xAC`;\n}\n"},
        {LanguageId::markdown,
         "# Caf\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\n\n*\xC3\xA9*  **\xF0\x9F\x98\x80**\n\n## \xC2\xA0x\n"},
        {LanguageId::html, "<div id=\"\xC3\xB1\xC3\xA9\">\n  <p>\xE2\x82\xAC</p>\n</div>\n"},
        {LanguageId::raku, "sub gr\xC3\xBC\xC3\x9F($n) {\n  my $\xC3\xA9 = \"\xE2\x82\xAC\"; # \xF0\x9F\x98\x80\n}\n"},
    };
    SyntaxEngine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(language_display_name(c.language));
        const auto expected = run_syntax_analysis(engine, c.language, c.text);
        ASSERT_TRUE(expected);
        // Guards against a comparison of nothing with nothing, which would pass for every chunk
        // size.
        EXPECT_FALSE(expected->highlights.empty());
        // Chunks of 5 bytes leave some characters whole and cut others, so whole and cut
        // characters stand side by side in one run.
        for (const std::size_t chunk : {1u, 2u, 5u}) {
            const auto actual = run_syntax_analysis(engine, c.language, Rope(c.text, chunk));
            ASSERT_TRUE(actual);
            EXPECT_EQ(actual->highlights, expected->highlights) << "chunks of " << chunk;
            EXPECT_EQ(actual->folds, expected->folds) << "chunks of " << chunk;
            EXPECT_EQ(actual->outline, expected->outline) << "chunks of " << chunk;
            EXPECT_EQ(actual->has_errors, expected->has_errors) << "chunks of " << chunk;
        }
    }
}

TEST(SyntaxEngineTest, InjectionsAreNotFollowed) {
    SyntaxEngine engine;
    const std::string text = "const q = sql`SELECT name FROM t`;\n";
    const auto analysis = run_syntax_analysis(engine, LanguageId::java_script, text);
    ASSERT_TRUE(analysis);
    // The words inside the template stay plain string text although the tag is sql. If the SQL
    // were highlighted in its own right, SELECT and FROM would be keywords.
    EXPECT_EQ(kind_at(*analysis, text, "SELECT"), K::string);
    EXPECT_EQ(kind_at(*analysis, text, "FROM"), K::string);
}

TEST(SyntaxEngineTest, TypeScriptAddsTypesAndTsxAddsTags) {
    SyntaxEngine engine;
    const std::string ts = "let n: number = 1;\nfunction f(a: Point) { return a; }\n";
    const auto typescript = run_syntax_analysis(engine, LanguageId::type_script, ts);
    ASSERT_TRUE(typescript);
    // The needle number also tells the type annotation from the literal 1, which is a number by
    // kind. Point is a name the grammar does not know, so it is a type by its place alone.
    EXPECT_EQ(kind_at(*typescript, ts, "number"), K::type);
    EXPECT_EQ(kind_at(*typescript, ts, "Point"), K::type);
    EXPECT_EQ(kind_at(*typescript, ts, "function"), K::keyword);
    // Every element name is a tag, a capitalised component's too.
    const std::string tsx = "const e = <Panel title=\"x\"><div>hi</div></Panel>;\n";
    const auto with_jsx = run_syntax_analysis(engine, LanguageId::tsx, tsx);
    ASSERT_TRUE(with_jsx);
    EXPECT_EQ(kind_at(*with_jsx, tsx, "Panel"), K::tag);
    EXPECT_EQ(kind_at(*with_jsx, tsx, "div"), K::tag);
    EXPECT_EQ(kind_at(*with_jsx, tsx, "title"), K::attribute);
}

TEST(QueryTexts, TypeScriptExtendsJavaScriptAndTsxAddsTheJsxNames) {
    const auto js = grammar_highlight_query({LanguageId::java_script});
    const auto ts = grammar_highlight_query({LanguageId::type_script});
    const auto tsx = grammar_highlight_query({LanguageId::tsx});
    ASSERT_TRUE(js && ts && tsx);
    // The newline keeps the last line of the JavaScript query from running into the first
    // TypeScript pattern. A prefix check is enough here, as the TypeScript part itself is not
    // spelled out.
    EXPECT_TRUE(ts->starts_with(std::string(*js) + "\n"));
    const std::string jsx_additions =
        "\n(jsx_opening_element name: (_) @tag)\n(jsx_closing_element name: (_) @tag)\n"
        "(jsx_self_closing_element name: (_) @tag)\n(jsx_attribute (property_identifier) @attribute)\n";
    // Pins the length of the expected text, leading newline included, so that a slip in the
    // literal above shows up on its own and is not taken for a change in the query.
    EXPECT_EQ(jsx_additions.size(), 166u);
    EXPECT_EQ(*tsx, std::string(*ts) + jsx_additions);
}

TEST(SyntaxEngineTest, UnterminatedConstructStillAnalysedWithErrors) {
    SyntaxEngine engine;
    // The brace of f is never closed, while g is complete. The parser has to recover, so the
    // result must carry the error flag and yet keep its highlights, its folds and both functions
    // in text order.
    const std::string text = "int f() {\n  return 1;\n\nint g(void) { return 2; }\n";
    const auto analysis = run_syntax_analysis(engine, LanguageId::c, text);
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(analysis->has_errors);
    EXPECT_FALSE(analysis->highlights.empty());
    EXPECT_FALSE(analysis->folds.empty());
    // The two names are read by index below, so a wrong count must end the test first.
    ASSERT_EQ(analysis->outline.size(), 2u);
    EXPECT_EQ(analysis->outline[0].name, "f");
    EXPECT_EQ(analysis->outline[1].name, "g");
}

// Bodies that indentation opens fold from their header's line, so that the header folds them and
// stays in sight; a header that runs over several lines folds from its first line.
TEST(SyntaxEngineTest, IndentedBodiesFoldFromTheirHeaderLines) {
    struct Case {
        LanguageId language;
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> lines;  // each region's first and last line
    };
    const std::vector<Case> cases = {
        {LanguageId::python,
         "class A:\n"         // 0
         "    def f(self,\n"  // 1
         "          x):\n"    // 2
         "        if x:\n"    // 3
         "            return 1\n"
         "        elif x > 1:\n"  // 5
         "            return 2\n"
         "        else:\n"  // 7
         "            pass\n"
         "try:\n"  // 9
         "    g()\n"
         "except E:\n"  // 11
         "    pass\n"
         "def h(): return 1\n",
         {{0, 8}, {1, 8}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}}},
        {LanguageId::yaml,
         "top:\n"       // 0
         "  key: !t\n"  // 1
         "    a: 1\n"
         "  seq:\n"  // 3
         "  - x\n"
         "  -\n"  // 5
         "    - y\n"
         "flat: [1]\n",
         {{0, 6}, {0, 8}, {1, 2}, {3, 6}, {5, 6}}},  // the document's mapping ends after the last line break
        {LanguageId::haskell,
         "module M where\n"
         "class Foo a where\n"
         "  foo :: a\n"
         "instance Foo Int where\n"
         "  foo = 1\n",
         {{0, 5}, {1, 2}, {3, 4}}},
    };
    SyntaxEngine engine;
    for (const Case& c : cases) {
        const auto analysis = run_syntax_analysis(engine, c.language, c.text);
        ASSERT_TRUE(analysis);
        // The regions are compared as a list, so their order is checked too: by first line, and
        // then by last line where two start together, as 0 to 6 before 0 to 8 in the YAML case.
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        for (const FoldRegion& fold : analysis->folds) {
            lines.emplace_back(fold.start_line, fold.end_line);
            // A region's bytes start on its first line.
            EXPECT_EQ(std::count(c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(fold.start_byte), '\n'),
                      static_cast<std::ptrdiff_t>(fold.start_line));
        }
        EXPECT_EQ(lines, c.lines) << language_display_name(c.language);
    }
}

// The grammars parse without a preprocessor: a declaration that ends in a macro, as the system
// headers write them, is a syntax error of the tree, and the analysis says so.
TEST(SyntaxEngineTest, MacrosTheGrammarCannotExpandAreSyntaxErrors) {
    SyntaxEngine engine;
    // This is the same declaration without the macro and serves as the control. As it parses
    // without errors, the error in C below can only come from the added word.
    const auto plain = run_syntax_analysis(engine, LanguageId::c, "extern int remove (const char *name);\n");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_errors);
    for (const LanguageId language : {LanguageId::c, LanguageId::cpp}) {
        const auto with_macro =
            run_syntax_analysis(engine, language, "extern int remove (const char *name) __THROW;\n");
        ASSERT_TRUE(with_macro);
        EXPECT_TRUE(with_macro->has_errors) << language_display_name(language);
    }
}

// An unclosed dollar-quoted string makes the SQL scanner restore its tag before every scan; the
// leak check of the test build fails this test if a restored tag is ever lost.
TEST(SyntaxEngineTest, UnclosedSqlDollarQuoteIsAnalysedWithoutLosingMemory) {
    SyntaxEngine engine;
    const std::string text = "create function f() returns int as $$\n  select 1;\n  select 2;\n";
    // The same engine is used for all rounds, so the later ones run with the configuration already
    // cached. The quote stays open in each round, so the error flag is expected every time.
    for (int round = 0; round < 3; ++round) {
        const auto analysis = run_syntax_analysis(engine, LanguageId::sql, text);
        ASSERT_TRUE(analysis);
        EXPECT_TRUE(analysis->has_errors);
    }
}

TEST(SyntaxEngineTest, MarkdownMergesBothPassesInOrderWithoutDuplicates) {
    SyntaxEngine engine;
    const std::string text = "# Title\n\nSome *emphasis* and `code` [link](http://x).\n";
    const auto analysis = run_syntax_analysis(engine, LanguageId::markdown, text);
    ASSERT_TRUE(analysis);
    const auto& spans = analysis->highlights;
    // Spans are compared by start and then by end, so of two spans that start together the shorter
    // one must come first. The kind is not part of the order.
    EXPECT_TRUE(std::ranges::is_sorted(
        spans, [](const auto& a, const auto& b) { return std::tie(a.start, a.end) < std::tie(b.start, b.end); }));
    // Only neighbours are compared, so this check leans on the order checked just above, which
    // brings spans of equal range together.
    EXPECT_EQ(std::adjacent_find(spans.begin(), spans.end()), spans.end());
    EXPECT_EQ(kind_at(*analysis, text, "emphasis"), K::string);
    EXPECT_EQ(kind_at(*analysis, text, "code"), K::string);
}

// The bound is read from the engine's clock, and a stop request ends a parse the way the bound does.
TEST(SyntaxEngineTest, TheParseBoundFollowsTheEnginesClockAndAStopEndsTheParse) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "int f" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n";
    ManualClock clock;
    SyntaxEngine engine(clock);
    // The limit is one millisecond, which 2000 functions could well exceed on a real clock. The
    // manual clock is never advanced, so the time used stays at zero and the parse must finish
    // without a warning.
    engine.set_parse_time_limit(std::chrono::milliseconds(1));
    const auto unhurried = run_syntax_analysis(engine, LanguageId::c, text);
    ASSERT_TRUE(unhurried);
    EXPECT_TRUE(unhurried->warnings.empty()) << "no time passes on a clock that does not move";
    EXPECT_FALSE(unhurried->highlights.empty());

    std::stop_source stop;
    // The stop is requested before the analysis starts, so the result does not depend on timing
    // between threads. The clock still stands still, so the time limit cannot be what ends this
    // parse.
    stop.request_stop();
    engine.set_stop_token(stop.get_token());
    const auto stopped = run_syntax_analysis(engine, LanguageId::c, text);
    // A stopped parse is not an error: the call succeeds, with one warning and no highlights, and
    // callers have to look at the warnings to notice it.
    ASSERT_TRUE(stopped);
    ASSERT_EQ(stopped->warnings.size(), 1u);
    EXPECT_TRUE(stopped->highlights.empty());
}

TEST(SyntaxEngineTest, ParseBeyondTheTimeBoundEndsWithAWarning) {
    SyntaxEngine engine;
    engine.set_parse_time_limit(std::chrono::milliseconds(0));
    std::string text;
    // The parser checks its bound from time to time, not at every step, so the text has to be long
    // enough for a check to come before the parse is done. A few lines could be finished even with
    // a limit of zero.
    for (int i = 0; i < 20000; ++i)
        text += "int f" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n";
    const auto analysis = run_syntax_analysis(engine, LanguageId::c, text);
    ASSERT_TRUE(analysis);
    ASSERT_EQ(analysis->warnings.size(), 1u);
    // The warning names the language and the limit that was set. Only the start is compared, so
    // the wording after it is left open.
    EXPECT_TRUE(analysis->warnings[0].starts_with("Syntax analysis warning: C parsing stopped after 0 ms"));
    EXPECT_TRUE(analysis->highlights.empty());
    // The engine stays usable once the bound allows the parse.
    engine.set_parse_time_limit(SyntaxEngine::default_parse_time_limit);
    const auto again = run_syntax_analysis(engine, LanguageId::c, "int x;\n");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->warnings.empty());
    EXPECT_FALSE(again->highlights.empty());
}

TEST(SyntaxStyle, FindStyleOverrideReturnsTheFirstMatch) {
    SyntaxStyleOverride first{LanguageId::c, SyntaxCategory::comments, {}};
    // Both overrides have the same language and category, and bold is set on the first alone, so
    // the style that comes back tells which one was chosen. It must be set before the array is
    // built, because the array holds copies.
    first.style.bold = true;
    SyntaxStyleOverride second{LanguageId::c, SyntaxCategory::comments, {}};
    const SyntaxStyleOverride overrides[] = {first, second};
    const auto* found = find_style_override(overrides, LanguageId::c, SyntaxCategory::comments);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->style.bold, true);
    // No override has this category, so the search ends with a null pointer, which callers must
    // check before they read a style.
    EXPECT_EQ(find_style_override(overrides, LanguageId::c, SyntaxCategory::strings), nullptr);
}

// Every word of the table: its span kind and, for a declarator, the kind of the name after it.
TEST(RakuSyntax, EveryWordOfTheTableHasItsKindAndEffect) {
    // The words of a row are split at single spaces. A row without a declared kind holds words
    // that introduce no name, and its name_kind is then never read.
    struct Row {
        std::string_view words;
        K kind;
        std::optional<OutlineSymbolKind> declares;
        K name_kind = K::keyword;
    };
    using O = OutlineSymbolKind;
    const Row rows[] = {
        {"sub rule regex token", K::keyword, O::function, K::function},
        {"method submethod", K::keyword, O::method, K::function},
        {"class", K::keyword, O::class_, K::type},
        {"role", K::keyword, O::trait, K::type},
        {"grammar subset", K::keyword, O::type, K::type},
        {"module package", K::keyword, O::module, K::module},
        {"enum", K::keyword, O::enum_, K::type},
        {"constant", K::keyword, O::constant, K::constant},
        {"also augment BEGIN CATCH CHECK CONTROL default do else ELSIF ENTER FIRST for given has if INIT is LAST "
         "LEAVE loop multi my need NEXT of orwith our phaser PRE POST proto QUIETLY repeat require return state temp "
         "trusts try unit unless use when whenever while with without",
         K::keyword, std::nullopt},
        {"True False", K::boolean, std::nullopt},
        {"Nil Any Mu", K::constant, std::nullopt},
    };
    std::size_t plain = 0;
    for (const auto& row : rows) {
        for (std::size_t start = 0; start < row.words.size();) {
            // For the last word find gives npos, which min turns into the length of the string. In
            // "True False" the first word ends at 4 and the next starts at 5. The second ends at
            // 10, so start becomes 11 and the loop is over.
            const std::size_t end = std::min(row.words.find(' ', start), row.words.size());
            const std::string word(row.words.substr(start, end - start));
            start = end + 1;
            // Counts the keywords that declare nothing, to be checked after the loop. Without the
            // total, a word dropped from the long row would go unnoticed.
            if (!row.declares && row.kind == K::keyword) ++plain;
            // The same name follows every word, so whether it gets a symbol and a kind depends on
            // the word alone.
            const std::string text = word + " Name";
            const auto analysis = highlight_raku(text);
            EXPECT_EQ(kind_at(analysis, text, word), row.kind) << word;
            if (row.declares) {
                ASSERT_EQ(analysis.outline.size(), 1u) << word;
                EXPECT_EQ(analysis.outline[0].kind, *row.declares) << word;
                EXPECT_EQ(analysis.outline[0].name, "Name");
                EXPECT_EQ(kind_at(analysis, text, "Name"), row.name_kind) << word;
            } else {
                EXPECT_TRUE(analysis.outline.empty()) << word;
                // After a word that declares nothing, the name must stay without any span, not
                // merely without a symbol.
                EXPECT_EQ(kind_at(analysis, text, "Name"), std::nullopt) << word;
            }
            // Case counts: another spelling is an ordinary word.
            std::string other = word;
            // Flipping bit 0x20 changes the case of an ASCII letter: s (0x73) becomes S (0x53),
            // and T (0x54) becomes t (0x74). This holds for letters only, and each word in the
            // table begins with one.
            other[0] = static_cast<char>(other[0] ^ 0x20);
            EXPECT_EQ(kind_at(highlight_raku(other), other, other), std::nullopt) << other;
        }
    }
    EXPECT_EQ(plain, 48u);
}

TEST(RakuSyntax, EdgeCases) {
    struct Case {
        std::string_view text;
        std::string_view needle;
        std::optional<K> kind;
    };
    // Inner brackets of a comment are counted, so "c )" is still inside it after the first closing
    // bracket, and the comment ends at the second. Without a bracket after the backtick the text
    // is a comment all the same. An escaped quote does not end a string, so b belongs to it, and
    // an unclosed string is still a string. Shape stays plain because the name that class waits
    // for is already found in Point.
    const Case cases[] = {
        {"my $x = 42;", "my", K::keyword},
        {"my $x = 42;", "$x", K::variable},
        {"my $x = 42;", "42", K::number},
        {"class Point is Shape {", "Point", K::type},
        {"class Point is Shape {", "is", K::keyword},
        {"class Point is Shape {", "Shape", std::nullopt},
        {"#`( a ( b ) c ) x", "c )", K::comment},
        {"#`( a ( b ) c ) x", " x", std::nullopt},
        {"#`x comment", "comment", K::comment},
        {R"("a\"b" c)", "b", K::string},
        {R"("a\"b" c)", " c", std::nullopt},
        {"'open", "open", K::string},
        {"True Nil", "True", K::boolean},
        {"True Nil", "Nil", K::constant},
    };
    for (const auto& c : cases) {
        const auto analysis = highlight_raku(c.text);
        EXPECT_EQ(kind_at(analysis, c.text, c.needle), c.kind) << c.text << " @ " << c.needle;
    }
    // Only semicolons, strings, comments and numbers clear a pending declarator.
    const auto named = highlight_raku("sub (\n foo();");
    ASSERT_EQ(named.outline.size(), 1u);
    EXPECT_EQ(named.outline[0].name, "foo");
    EXPECT_EQ(named.outline[0].line, 1u);
    EXPECT_EQ(named.outline[0].column, 1u);
    // The braces open and close on the same line, so there is nothing to fold.
    EXPECT_TRUE(highlight_raku("sub greet { }").folds.empty());
}

TEST(RakuSyntax, LimitsCutTheTextAndCapTheResults) {
    // The spaces fill all but the last byte below the limit, so the first byte of the two-byte
    // character falls just before the cut and the second just after it. The words sub late lie
    // wholly beyond the cut. If the limit were 10, the spaces would take offsets 0 to 8 and the
    // character 9 and 10. Neither the half character nor the words may give a highlight.
    std::string text(raku_analysis_byte_limit - 1, ' ');
    text += "\xc3\xa9 sub late";  // é straddles the cut
    const auto cut = highlight_raku(text);
    EXPECT_TRUE(cut.highlights.empty());

    // With a limit of 3 there would be 13 braces each way. The first 3 go on the stack and the
    // other 10 are only counted. The first 10 closing braces use up that count, and the last 3
    // close the stacked ones. The line break in the middle makes each pair span two lines, as a
    // pair on one line gives no fold.
    std::string deep =
        std::string(raku_brace_stack_limit + 10, '{') + "\n" + std::string(raku_brace_stack_limit + 10, '}');
    const auto nested = highlight_raku(deep);
    // The excess closing braces go to the overflow count first, so the outermost pair still folds.
    ASSERT_EQ(nested.folds.size(), raku_brace_stack_limit);
    // The order of the folds is not relied on, so the outermost one is searched for. Its end is
    // the size of the text because end_byte points just past the closing brace.
    EXPECT_TRUE(std::ranges::any_of(nested.folds, [&](const FoldRegion& f) {
        return f.start_byte == 0 && f.end_byte == deep.size() && f.start_line == 0 && f.end_line == 1;
    }));

    std::string numbers;
    // The loop runs up to and including the limit, so there is one number more than the spans
    // allowed. The result must hold exactly the limit, which shows that the last number was
    // dropped.
    for (std::size_t i = 0; i <= raku_span_limit; ++i) numbers += "1 ";
    EXPECT_EQ(highlight_raku(numbers).highlights.size(), raku_span_limit);
}

}  // namespace
}  // namespace quillmark
