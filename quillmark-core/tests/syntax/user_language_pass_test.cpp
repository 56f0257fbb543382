// The user-defined language highlighter, number scanner, fold keywords, folding and custom
// Function List on small languages built in the tests.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "quillmark/base/utf8.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/syntax/document_syntax_state.hpp"
#include "quillmark/syntax/syntax_worker.hpp"
#include "quillmark/syntax/user_language_highlight.hpp"
#include "quillmark/syntax/user_language_pass.hpp"

namespace quillmark {
namespace {

// Gives each of the three per-group lists its eight entries, so a test can write to an index from
// 0 to 7 directly. Without the assigns, something like `keyword_groups[4] = ...` would index past
// the end of an empty vector.
UserLanguage base_language() {
    UserLanguage language;
    language.name = "T";
    language.prefix_keywords.assign(8, false);
    language.keyword_groups.assign(8, {});
    language.multi_part_keywords.assign(8, {});
    return language;
}

// The style of a span is an index into `styles`, or `no_span_style`, so the two lists only make
// sense together and must come from the same run.
struct Scan {
    std::vector<HighlightSpan> spans;
    std::vector<SyntaxTextStyle> styles;
    bool truncated = false;
};

// Scans the whole text for all classes and collects what the highlighter writes into its output
// arguments. The deadline is set one second ahead on a clock that is local to this call, so scans
// do not affect each other.
Scan scan_user_language(const UserLanguage& language, std::string_view text) {
    Scan scan;
    ManualClock clock;
    highlight_user_language(language, text, 0, text.size(), udl_all_classes, 0, scan.spans, scan.styles, clock,
                            clock.now() + std::chrono::seconds(1), scan.truncated);
    return scan;
}

// For tests that look only at offsets and kinds: the style table is dropped here, so the style
// indexes in the returned spans can no longer be looked up. The explicit move matters, since
// returning a member of a local object would otherwise copy the vector.
std::vector<HighlightSpan> spans_of(const UserLanguage& language, std::string_view text, bool* truncated = nullptr) {
    Scan scan = scan_user_language(language, text);
    if (truncated != nullptr) *truncated = scan.truncated;
    return std::move(scan.spans);
}

// Keeps the spans of one kind, in the order they were reported, as half-open byte pairs. An
// expected list therefore checks the order as well as the offsets.
std::vector<std::pair<std::size_t, std::size_t>> ranges_of(const std::vector<HighlightSpan>& spans,
                                                           HighlightKind kind) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const auto& span : spans)
        if (span.kind == kind) out.emplace_back(span.start, span.end);
    return out;
}

// Each class of the table: the style group its span takes the style of, and its kind. Every group
// has a style of its own (told apart by font size), so a span shows which group it was styled by.
TEST(UserLanguageHighlight, EveryClassTakesItsStyleGroupAndKind) {
    UserLanguage language = base_language();
    language.line_comments = {"//"};
    language.block_comments = {DelimiterPair{"/*", "*/"}};
    language.delimiters = {DelimiterPair{"\"", "\""}, DelimiterPair{"'", "'"}};
    language.delimiters[0].style_group = 1;
    language.delimiters[1].style_group = 2;
    language.operators = {"+"};
    language.word_operators = {"and"};
    const std::string_view words[] = {"ka", "kb", "kc", "kd", "ke", "kf", "kg", "kh"};
    for (std::size_t g = 0; g < 8; ++g) language.keyword_groups[g] = {std::string(words[g])};
    std::uint8_t size = 1;
    std::map<std::string, std::uint8_t> sizes;
    for (std::string group :
         {"LINE COMMENTS", "COMMENTS", "DELIMITERS1", "DELIMITERS2", "NUMBERS", "OPERATORS1", "OPERATORS2", "KEYWORDS1",
          "KEYWORDS2", "KEYWORDS3", "KEYWORDS4", "KEYWORDS5", "KEYWORDS6", "KEYWORDS7", "KEYWORDS8"}) {
        SyntaxTextStyle style;
        // The sizes run from 1 for "LINE COMMENTS" to 15 for "KEYWORDS8". The increment comes
        // after the value is stored in `sizes`, so the style and the map hold the same number for
        // a group.
        style.font_size = size;
        language.styles[group] = style;
        sizes[group] = size++;
    }
    // Holds one piece for each row of `expected`, in the same order, because the two are compared
    // by index. The newline is needed to end the line comment; without it the comment would
    // swallow all the other pieces.
    const std::string text = "// c\n/* b */ \"s\" 't' 42 + and ka kb kc kd ke kf kg kh";
    struct Expected {
        std::string_view piece;
        std::string_view group;
        HighlightKind kind;
    };
    using K = HighlightKind;
    const Expected expected[] = {
        {"// c", "LINE COMMENTS", K::comment}, {"/* b */", "COMMENTS", K::comment}, {"\"s\"", "DELIMITERS1", K::string},
        {"'t'", "DELIMITERS2", K::string},     {"42", "NUMBERS", K::number},        {"+", "OPERATORS1", K::operator_},
        {"and", "OPERATORS2", K::operator_},   {"ka", "KEYWORDS1", K::keyword},     {"kb", "KEYWORDS2", K::type},
        {"kc", "KEYWORDS3", K::function},      {"kd", "KEYWORDS4", K::constant},    {"ke", "KEYWORDS5", K::attribute},
        {"kf", "KEYWORDS6", K::property},      {"kg", "KEYWORDS7", K::tag},         {"kh", "KEYWORDS8", K::variable},
    };
    // Takes the language as an argument so that the same text can be scanned again after the
    // styles have been changed.
    const auto scan = [&](const UserLanguage& l) {
        Scan result = scan_user_language(l, text);
        return std::pair(std::move(result.spans), std::move(result.styles));
    };
    const auto [spans, styles] = scan(language);
    ASSERT_EQ(spans.size(), std::size(expected));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(expected[i].piece);
        EXPECT_EQ(text.substr(spans[i].start, spans[i].end - spans[i].start), expected[i].piece);
        EXPECT_EQ(spans[i].kind, expected[i].kind);
        // This has to stop the test on failure, because the next line uses the value as an index
        // into the table.
        ASSERT_LT(spans[i].style, styles.size());
        EXPECT_EQ(styles[spans[i].style].font_size, sizes[std::string(expected[i].group)]);
    }
    // "OPERATORS" styles both operator classes when it has a style; a group without one gives no style.
    SyntaxTextStyle operators;
    operators.font_size = 99;
    // "OPERATORS1" and "OPERATORS2" still have their own sizes, 6 and 7. Finding 99 on both
    // operators below shows that the shared group wins over the numbered ones.
    language.styles["OPERATORS"] = operators;
    language.styles.erase("NUMBERS");
    const auto [again, again_styles] = scan(language);
    ASSERT_EQ(again.size(), std::size(expected));
    // Index 4 is the "42". It still gets its span when its group has no style; only the style
    // index is missing. Indexes 5 and 6 are "+" and "and".
    EXPECT_EQ(again[4].style, no_span_style);
    for (std::size_t i : {5, 6}) {
        ASSERT_LT(again[i].style, again_styles.size());
        EXPECT_EQ(again_styles[again[i].style].font_size, 99);
    }
}

// In "gift ifdef" the "if" inside "gift" does not begin a word, so it never counts. "ifdef" begins
// with the keyword but is longer, so it counts only with the prefix flag, and then the span covers
// the whole word, bytes 5 to 10, and not just the two matching letters.
TEST(UserLanguageHighlight, KeywordsOnlyAtWordStartsAndByPrefixFlag) {
    UserLanguage language = base_language();
    language.keyword_groups[0] = {"if"};
    EXPECT_TRUE(ranges_of(spans_of(language, "gift ifdef"), HighlightKind::keyword).empty());
    language.prefix_keywords[0] = true;
    EXPECT_EQ(ranges_of(spans_of(language, "gift ifdef"), HighlightKind::keyword),
              (std::vector<std::pair<std::size_t, std::size_t>>{{5, 10}}));
    language.prefix_keywords[0] = false;
    EXPECT_TRUE(ranges_of(spans_of(language, "IF"), HighlightKind::keyword).empty());
    language.case_insensitive = true;
    EXPECT_EQ(ranges_of(spans_of(language, "IF"), HighlightKind::keyword).size(), 1u);
}

// Group index 1 gives the kind `type` and index 4 gives `attribute`. "int" does not match
// "integer" as a whole word, so the later group gets it. Once group 1 may match by prefix, both
// groups fit and the earlier one is taken.
TEST(UserLanguageHighlight, EarlierGroupWinsOnlyWhenItMatches) {
    UserLanguage language = base_language();
    language.keyword_groups[1] = {"int"};
    language.keyword_groups[4] = {"integer"};
    EXPECT_EQ(spans_of(language, "integer").at(0).kind, HighlightKind::attribute);
    language.prefix_keywords[1] = true;
    EXPECT_EQ(spans_of(language, "integer").at(0).kind, HighlightKind::type);
}

TEST(UserLanguageHighlight, RegionsEscapesAndContinuations) {
    UserLanguage language = base_language();
    language.block_comments = {DelimiterPair{"/*", "*/"}};
    language.delimiters = {DelimiterPair{"\"", "\"", {}, {}, "\\", {}, 1}};
    language.line_comments = {"//"};
    language.line_comment_continue = {"\\"};
    // A region that is never closed runs to the end of the text, here byte 9.
    EXPECT_EQ(ranges_of(spans_of(language, "a /* open"), HighlightKind::comment),
              (std::vector<std::pair<std::size_t, std::size_t>>{{2, 9}}));
    // The text is "a\"b" followed by " c". The escape at byte 2 keeps the quote at byte 3 from
    // closing the string, so the string ends after the quote at byte 5, which gives 0 to 6.
    EXPECT_EQ(ranges_of(spans_of(language, R"("a\"b" c)"), HighlightKind::string),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 6}}));
    // A continue marker carries the comment onto the next line, also before a carriage return.
    EXPECT_EQ(ranges_of(spans_of(language, "// x\\\r\nnext\nafter"), HighlightKind::comment),
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 11}}));
    // With this setting a marker after other text on the line opens no comment, although the same
    // marker did so in the other mode.
    language.line_comment_position = LineCommentPosition::beginning_of_line;
    EXPECT_TRUE(ranges_of(spans_of(language, "x // no"), HighlightKind::comment).empty());
}

TEST(UserLanguageHighlight, NumbersFollowTheScannerRules) {
    UserLanguage language = base_language();
    language.numbers.extended_prefixes = {"0x"};
    language.numbers.prefix_extras = {"A", "B", "C", "D", "E", "F"};
    struct Case {
        std::string_view text;
        std::vector<std::pair<std::size_t, std::size_t>> numbers;
    };
    // A digit run that goes on into letters is no number, so "123abc" gives nothing. In "1.2.3"
    // only the last part, "2.3" at 2 to 5, is accepted. A minus sign after a space belongs to the
    // number, so "-5" is two bytes long.
    for (const Case& c : std::vector<Case>{
             {"123abc", {}}, {"1.2.3", {{2, 5}}}, {"0x1F", {{0, 4}}}, {"x -5", {{2, 4}}}, {"E10", {{0, 3}}}}) {
        EXPECT_EQ(ranges_of(spans_of(language, c.text), HighlightKind::number), c.numbers) << c.text;
    }
    // Starting at the minus sign, the scanner finds a digit just before it, so the sign is not
    // taken as the start of a number, unlike in "x -5".
    EXPECT_FALSE(scan_number(language, "3-5", 1).accepted);
    language.numbers.decimal_separator = DecimalSeparator::comma;
    // With the comma as separator "3,5" is read to its end, while "3.5" stops after the "3", at
    // offset 1.
    EXPECT_EQ(scan_number(language, "3,5", 0).end, 3u);
    EXPECT_EQ(scan_number(language, "3.5", 0).end, 1u);
}

TEST(UserLanguageHighlight, NestingStopsAtDepth64AndSpanLimitTruncates) {
    UserLanguage language = base_language();
    language.delimiters = {DelimiterPair{"(", ")", {}, {}, std::nullopt, {}, 1}};
    language.nesting["DELIMITERS1"] = 1;  // a group-1 region may hold group-1 regions
    // Goes 70 levels deep, past the limit of 64, so that the innermost brackets get no spans of
    // their own.
    const std::string deep = std::string(70, '(') + std::string(70, ')');
    const auto spans = spans_of(language, deep);
    EXPECT_EQ(spans.size(), 65u);  // the top level and 64 nested scans
    UserLanguage many = base_language();
    many.operators = {"+"};
    bool truncated = false;
    // Every "+" would be a span of its own, so the text asks for more than the limit allows. The
    // scan keeps the spans up to the limit and reports the cut through `truncated`.
    EXPECT_EQ(spans_of(many, std::string(100'010, '+'), &truncated).size(), udl_span_limit);
    EXPECT_TRUE(truncated);
}

TEST(UserLanguageHighlight, MergeAndFoldWordHelpers) {
    // The input is out of order on purpose. Ranges that only touch are joined as well as those
    // that overlap: {0, 2} and {2, 3} give {0, 3}, and {5, 7} and {6, 9} give {5, 9}.
    EXPECT_EQ(merge_byte_ranges({{5, 7}, {0, 2}, {2, 3}, {6, 9}}), (std::vector<ByteRange>{{0, 3}, {5, 9}}));
    EXPECT_TRUE(fold_words_equal("BEGIN", "begin", true));
    EXPECT_FALSE(fold_words_equal("BEGIN", "begin", false));
    // The search moves on by one byte after a hit, so hits may overlap: "aa" is found at 0, 1 and
    // 2.
    EXPECT_EQ(find_literal_occurrences("aaaa", "aa", false, false, 10),
              (std::vector<ByteRange>{{0, 2}, {1, 3}, {2, 4}}));
    EXPECT_TRUE(find_literal_occurrences("aaaa", "aa", false, true, 10).empty());
    // The fourth argument asks for whole words. An underscore counts as part of a word, so the
    // "end" of "end_x" is passed over and only the one at byte 6 is found.
    EXPECT_EQ(find_literal_occurrences("end_x end", "end", false, true, 10), (std::vector<ByteRange>{{6, 9}}));
    EXPECT_TRUE(find_literal_occurrences("\xC3\x89", "\xC3\xA9", true, false, 10).empty());
}

// The smallest language with folds: braces as the fold pair, plus block comments to hide a brace
// in. The bold style under "FOLDER IN CODE1" is the one the brace spans take.
UserLanguage brace_language() {
    UserLanguage language = base_language();
    language.block_comments = {DelimiterPair{"/*", "*/"}};
    language.folds = {FoldPair{{"{"}, {}, {"}"}, 1}};
    language.styles["FOLDER IN CODE1"] = SyntaxTextStyle{.bold = true};
    return language;
}

TEST(UserLanguagePass, FoldKeywordsOutsideCommentsAndFoldsByLines) {
    ManualClock clock;
    const std::string text = "a {\n/* { */\n} else {\nb\n}\n";
    const SyntaxAnalysis analysis = run_user_language_pass(brace_language(), text, clock);
    std::size_t folder_spans = 0;
    for (const auto& span : analysis.highlights)
        if (span.kind == HighlightKind::keyword) ++folder_spans;
    EXPECT_EQ(folder_spans, 4u);  // the brace in the comment is not a folder keyword
    // Folding tests whole lines, comments included: the commented brace opens a fold.
    EXPECT_EQ(analysis.folds, (std::vector<FoldRegion>{{4, 21, 1, 2}, {12, 25, 2, 4}}));
    EXPECT_TRUE(analysis.warnings.empty());
    // A pair that opens and closes on one line leaves nothing to hide, so it gives no region.
    const SyntaxAnalysis same_line = run_user_language_pass(brace_language(), "a { } b\n", clock);
    EXPECT_TRUE(same_line.folds.empty());
}

// A styled span takes what its own style leaves unset from DEFAULT, an unstyled one DEFAULT itself,
// and the split lines resolve both to the same looks.
TEST(UserLanguagePass, SpanStylesInheritTheDefaultThroughTheStyleTable) {
    ManualClock clock;
    UserLanguage language = brace_language();
    const SyntaxTextStyle base{.foreground = SyntaxColor{1, 2, 3}, .italic = true, .font_family = std::string("Mono")};
    language.styles["DEFAULT"] = base;
    language.styles["OPERATORS1"] = SyntaxTextStyle{.underline = true};
    language.operators = {"+"};
    const std::string text = "a {+\n}\n";
    const SyntaxAnalysis analysis = run_user_language_pass(language, text, clock);
    // The colour and the font family come from DEFAULT, but its italic does not: the on/off flags
    // are taken from the span's own style, where false counts as a value and not as unset.
    const SyntaxTextStyle folder{.foreground = SyntaxColor{1, 2, 3}, .bold = true, .font_family = std::string("Mono")};
    const SyntaxTextStyle operator_{
        .foreground = SyntaxColor{1, 2, 3}, .underline = true, .font_family = std::string("Mono")};
    std::map<std::pair<std::size_t, std::size_t>, SyntaxTextStyle> styles;
    for (const HighlightSpan& span : analysis.highlights) {
        ASSERT_LT(span.style, analysis.styles.size());
        styles.emplace(std::pair<std::size_t, std::size_t>{span.start, span.end}, analysis.styles[span.style]);
    }
    EXPECT_EQ(styles, (std::map<std::pair<std::size_t, std::size_t>, SyntaxTextStyle>{
                          {{2, 3}, folder}, {{3, 4}, operator_}, {{5, 6}, folder}}));
    const SplitSyntaxSpans split = split_syntax_spans(TextSource(std::string_view(text)), analysis);
    EXPECT_EQ(split.lines.line_list(0), (std::vector<LineSpan>{{0, 4, base, std::nullopt},
                                                               {2, 3, folder, HighlightKind::keyword},
                                                               {3, 4, operator_, HighlightKind::operator_}}));
    EXPECT_EQ(split.lines.line_list(1),
              (std::vector<LineSpan>{{0, 1, base, std::nullopt}, {0, 1, folder, HighlightKind::keyword}}));
}

TEST(UserLanguagePass, OversizeTextIsSkippedWithItsWarning) {
    ManualClock clock;
    UserLanguage language = brace_language();
    language.styles["DEFAULT"] = SyntaxTextStyle{.italic = true};
    // One byte over the limit is enough to skip the scan. The default style is still filled in, so
    // a skipped document keeps its basic look.
    const SyntaxAnalysis analysis = run_user_language_pass(language, std::string(udl_scan_limit + 1, '{'), clock);
    EXPECT_TRUE(analysis.highlights.empty());
    EXPECT_EQ(analysis.default_style, language.styles["DEFAULT"]);
    EXPECT_EQ(analysis.warnings,
              std::vector<std::string>{"custom language analysis skipped because the document exceeds the scan limit"});
}

// Takes the definition by value and moves it in, so a caller that passes a named definition keeps
// its own copy.
UserLanguage function_language(FunctionListDefinition definition) {
    UserLanguage language = base_language();
    language.function_list = std::move(definition);
    return language;
}

TEST(UserLanguagePass, FunctionListMatchesNarrowsAndSkipsComments) {
    ManualClock clock;
    FunctionListDefinition definition;
    definition.comment_expression = "#.*";
    // The second function expression is an unclosed bracket and cannot be compiled. It costs one
    // warning, while the symbol from the first rule stays in the outline. For that rule, "\w+$" is
    // applied to the match "def one" and leaves "one" as the name.
    definition.functions = {FunctionListRule{"def\\s+\\w+", {"\\w+$"}}, FunctionListRule{"(", {}}};
    definition.classes = {
        FunctionListClassRule{"class \\w+[^$]*?end", {"nomatch"}, {FunctionListRule{"^ meth \\w+", {"\\w+$"}}}}};
    // "# def two" lies in a comment, and "def  !" has no word after the spaces. The class
    // expression matches from "class K" to "end", but its name expression finds nothing in there,
    // and the expected outline has neither the class nor its methods.
    const std::string text = "def one\n# def two\ndef  !\nclass K meth x\n meth y end\n";
    const SyntaxAnalysis analysis = run_user_language_pass(function_language(definition), text, clock);
    ASSERT_EQ(analysis.outline.size(), 1u);
    EXPECT_EQ(analysis.outline[0].name, "one");
    ASSERT_EQ(analysis.warnings.size(), 1u);
    EXPECT_EQ(analysis.warnings[0], "custom Function List function main expression is malformed or unsupported");

    // Only a match that lies inside a comment is skipped; one that runs on into a trailing comment is kept,
    // for functions and classes alike.
    FunctionListDefinition trailing;
    trailing.comment_expression = "#.*";
    // The name expressions narrow one after the other: "fn kept # note" becomes "fn kept", then
    // "kept". With "\w+$" alone the name would be "note", the last word of the comment.
    trailing.functions = {FunctionListRule{"fn \\w+[^\\n]*", {"fn \\w+", "\\w+$"}}};
    trailing.classes = {FunctionListClassRule{"class \\w+[^\\n]*", {"class \\w+", "\\w+$"}, {}}};
    const std::string commented = "fn kept # note\n# fn gone\nclass Shown # note\n# class Hidden\n";
    std::vector<std::string> names;
    // Looping over a member of the returned temporary is fine, since the loop's reference to the
    // member keeps the whole result alive until the loop ends.
    for (const OutlineSymbol& symbol : run_user_language_pass(function_language(trailing), commented, clock).outline)
        names.push_back(symbol.name);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Shown"}));
}

TEST(UserLanguagePass, CatastrophicExpressionStopsWithTheDeadlineText) {
    ManualClock clock;
    FunctionListDefinition definition;
    // The nested repeats can split the run of "a" in a huge number of ways, and the final "!"
    // makes each of them fail, so a backtracking matcher would practically never finish. Reaching
    // the deadline ends the whole analysis with a single warning.
    definition.functions = {FunctionListRule{"(a+)+$", {}}, FunctionListRule{"b", {}}};
    const std::string text = std::string(5000, 'a') + "!";
    const SyntaxAnalysis analysis = run_user_language_pass(function_language(definition), text, clock);
    EXPECT_TRUE(analysis.outline.empty());
    ASSERT_EQ(analysis.warnings.size(), 1u);
    EXPECT_EQ(analysis.warnings[0], "custom Function List analysis deadline reached");
}

TEST(UserLanguagePass, SymbolAndExpressionLimits) {
    ManualClock clock;
    FunctionListDefinition symbols;
    symbols.functions = {FunctionListRule{"x", {}}};
    // Each "x" is a match of its own, so 5000 of them pass the symbol limit. The symbols found up
    // to the limit are kept.
    const SyntaxAnalysis many = run_user_language_pass(function_language(symbols), std::string(5000, 'x'), clock);
    EXPECT_EQ(many.outline.size(), function_list_symbol_limit);
    EXPECT_EQ(many.warnings, std::vector<std::string>{"custom Function List symbol limit reached"});
    FunctionListDefinition expressions;
    // The numbers make all 300 expressions different, so no two rules could share a compiled one.
    for (int i = 0; i < 300; ++i) expressions.functions.push_back(FunctionListRule{"q" + std::to_string(i), {}});
    // Calls the function list step directly, because the count of compiled expressions is kept in
    // the run state. The state holds a pointer to the clock, which must outlive it, and the
    // deadline must be measured on that same clock.
    FunctionListRunState run;
    run.clock = &clock;
    run.deadline = clock.now() + std::chrono::seconds(1);
    (void)run_function_list(expressions, "q1", run);
    EXPECT_EQ(run.compiled, function_list_expression_limit);
    EXPECT_TRUE(run.warnings.contains("custom Function List compiled-expression limit reached"));
}

// Random texts over the language's own markers: whatever they hold, spans lie inside the text on
// character boundaries, start before they end and come ordered by start.
TEST(UserLanguagePass, RandomTextsGiveWellFormedResults) {
    UserLanguage language = brace_language();
    language.keyword_groups[0] = {"if", "do"};
    language.multi_part_keywords[2] = {MultiPartKeyword{{"end", "if"}, true}};
    language.prefix_keywords[2] = true;
    language.line_comments = {"//", "#"};
    language.line_comment_continue = {"\\"};
    language.delimiters = {DelimiterPair{"\"", "\"", {"'"}, {"'"}, "\\", {}, 1},
                           DelimiterPair{"(", ")", {}, {}, std::nullopt, {}, 12}};
    // All bits are set, so comments and both delimiter groups may hold regions of every class.
    // This lets random brackets and quotes nest in each other, where ordering and boundary
    // mistakes are most likely.
    language.nesting = {{"COMMENTS", 0xFFFFFFFFu}, {"DELIMITERS1", 0xFFFFFFFFu}, {"DELIMITERS12", 0xFFFFFFFFu}};
    language.operators = {"+", "-", "->"};
    language.word_operators = {"and"};
    language.numbers.ranges = {".."};
    language.numbers.extended_prefixes = {"0x"};
    language.numbers.prefix_extras = {"a", "b"};
    language.styles["DEFAULT"] = SyntaxTextStyle{.italic = true};
    // Whole markers are drawn as units, so that short texts often open, escape or close something.
    // The multi-byte characters are there for the boundary check, which plain ASCII text would
    // always pass.
    const std::vector<std::string_view> pieces = {
        "if", "do", " ", "\n", "\r",  "//",  "#", "\\", "\"", "'",  "(", ")", "/*",       "*/",           "{",
        "}",  "+",  "-", "->", "and", "end", "1", "0x", "a",  "..", ".", "e", "\xC3\xA9", "\xE2\x80\x83", "x"};
    // The fixed seed, used with a plain remainder instead of a library distribution, gives the
    // same texts on each run and with each standard library, so a failing text can be reproduced.
    std::mt19937 random(1234);
    ManualClock clock;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Between 0 and 59 pieces, so the empty text can come up too.
        const int length = static_cast<int>(random() % 60);
        for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        const SyntaxAnalysis analysis = run_user_language_pass(language, text, clock);
        std::size_t previous = 0;
        for (const HighlightSpan& span : analysis.highlights) {
            ASSERT_LT(span.start, span.end) << text;
            ASSERT_LE(span.end, text.size()) << text;
            ASSERT_TRUE(is_utf8_boundary(text, span.start) && is_utf8_boundary(text, span.end)) << text;
            // Equal starts are allowed, so two spans may begin at the same byte; only a step
            // backwards fails.
            ASSERT_LE(previous, span.start) << text;
            ASSERT_LT(span.style, analysis.styles.size()) << text;  // every span takes DEFAULT or has its own
            previous = span.start;
        }
        for (const FoldRegion& fold : analysis.folds) ASSERT_LT(fold.start_line, fold.end_line) << text;
    }
}

TEST(UserLanguagePass, TheWorkerAnalysesAUserLanguageJobAndJoinsItsWarnings) {
    ManualClock clock;
    SyntaxEngine engine(clock);
    UserLanguage language = brace_language();
    language.keyword_groups[0] = {"a"};
    // The malformed rule comes first, so finding "b" in the outline shows that the rules after it
    // still run.
    language.function_list =
        FunctionListDefinition{std::nullopt, {FunctionListRule{"(", {}}, FunctionListRule{"b", {}}}, {}};
    SyntaxJob job;
    job.text = Rope("a {\nb\n}\n");
    job.link_cache = std::make_shared<LinkScanCache>();
    job.language = LanguageId::user_defined;
    job.user_language = language;
    const auto result = process_syntax_job(engine, job, {}, clock);
    // Both the result and the outcome inside it can be absent, and the checks below read through
    // both, so the test has to stop here if either is.
    ASSERT_TRUE(result && result->outcome);
    EXPECT_EQ(result->outcome->language, LanguageId::user_defined);
    EXPECT_EQ(result->outcome->folds, (std::vector<FoldRegion>{{0, 8, 0, 2}}));
    ASSERT_EQ(result->outcome->outline.size(), 1u);
    EXPECT_EQ(result->outcome->outline[0].line, 1u);
    EXPECT_EQ(result->warning,
              std::optional<std::string>("custom Function List function main expression is malformed or unsupported"));
}

}  // namespace
}  // namespace quillmark
