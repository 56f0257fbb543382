// The highlight iterator's precedence, predicate and locals rules, driven by small queries over
// real grammars.
#include "../../src/syntax/highlighter.hpp"

#include <gtest/gtest.h>

#include <memory>

// Declared here because these tests hand raw grammars to the query compiler instead of going
// through a LanguageId. C linkage keeps the names unmangled, as the generated parsers define them.
extern "C" const TSLanguage* tree_sitter_javascript(void);
extern "C" const TSLanguage* tree_sitter_python(void);

namespace quillmark::syntax_detail {
namespace {

using K = HighlightKind;

// Keeps the text beside its spans, because a span holds byte offsets that mean something only
// against this exact text.
struct Highlighted {
    std::string text;
    std::vector<HighlightSpan> spans;

    // Looks up the kind at the first byte of the needle; the rest of the needle only helps to pick
    // the place. occurrence counts from zero, so 1 means the second hit, and each search resumes
    // one byte after the last hit. The needle must be in the text, since a missing one gives
    // nullopt just as an unhighlighted one does.
    std::optional<K> kind_of(std::string_view needle, std::size_t occurrence = 0) const {
        std::size_t offset = text.find(needle);
        for (std::size_t i = 0; i < occurrence; ++i) offset = text.find(needle, offset + 1);
        for (const auto& span : spans)
            if (span.start <= offset && offset < span.end) return span.kind;
        return std::nullopt;
    }
};

// Takes locals before injections, while compile_highlight_configuration takes injections before
// locals. All of them are string views, so the compiler does not notice a mix-up. A test that
// needs only injections has to pass {} for locals.
Highlighted run(const TSLanguage* language, std::string text, std::string_view highlights, std::string_view locals = {},
                std::string_view injections = {}) {
    auto config = compile_highlight_configuration(language, highlights, injections, locals);
    EXPECT_TRUE(config) << (config ? "" : config.error());
    // The text moves into the result before it is parsed, so the parser and the highlighter read
    // the very string that the offsets in spans will refer to.
    Highlighted result{std::move(text), {}};
    // An ASSERT cannot be used in a function that returns a value, so a failed compile is recorded
    // by the EXPECT above and leaves here with no spans, before config is dereferenced.
    if (!config) return result;
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, language);
    TSTree* tree =
        ts_parser_parse_string(parser, nullptr, result.text.data(), static_cast<uint32_t>(result.text.size()));
    TSQueryCursor* cursor = ts_query_cursor_new();
    highlight_tree(**config, tree, result.text, cursor, result.spans);
    // The three objects come from the C interface and have to be deleted by hand, so an early
    // return added after the parser is created must delete them as well.
    ts_query_cursor_delete(cursor);
    ts_tree_delete(tree);
    ts_parser_delete(parser);
    return result;
}

// Both patterns capture greet, and the one written later in the query wins. The parameter is
// matched by the first pattern alone, and the return keyword by neither.
TEST(Highlighter, LastCaptureOfANodeDecides) {
    const auto result = run(tree_sitter_javascript(), "function greet(a) { return a; }\n",
                            "(identifier) @variable\n(function_declaration name: (identifier) @function)\n");
    EXPECT_EQ(result.kind_of("greet"), K::function);
    EXPECT_EQ(result.kind_of("a)"), K::variable);
    EXPECT_EQ(result.kind_of("return"), std::nullopt);
}

// The last capture decides even when its name stands for no kind: @none after @comment removes the
// highlight instead of falling back to the earlier one. In the other order the unrecognised @spell
// comes first and does no harm.
TEST(Highlighter, UnrecognisedLastCaptureLeavesTheNodeUnhighlighted) {
    const auto later_none = run(tree_sitter_python(), "x = 1  # note\n", "(comment) @comment\n(comment) @none\n");
    EXPECT_EQ(later_none.kind_of("note"), std::nullopt);
    const auto earlier_spell = run(tree_sitter_python(), "x = 1  # note\n", "(comment) @spell\n(comment) @comment\n");
    EXPECT_EQ(earlier_spell.kind_of("note"), K::comment);
}

TEST(Highlighter, NestedHighlightsReportTheInnermostKind) {
    // The text is s = "a\nb" with a real backslash, so the string covers bytes 4 to 9 and the
    // escape bytes 6 and 7. The checks read bytes 5, 6 and 8: before, inside and after the escape,
    // where the string's kind has to resume.
    const auto result = run(tree_sitter_python(), "s = \"a\\nb\"\n", "(string) @string\n(escape_sequence) @escape\n");
    EXPECT_EQ(result.kind_of("a"), K::string);
    EXPECT_EQ(result.kind_of("\\n"), K::escape);
    EXPECT_EQ(result.kind_of("b\""), K::string);
    // Pieces are reported in document order and never overlap.
    for (std::size_t i = 1; i < result.spans.size(); ++i) EXPECT_LE(result.spans[i - 1].end, result.spans[i].start);
}

TEST(Highlighter, TextPredicatesFilterMatches) {
    const std::string text = "Alpha = beta + GAMMA + delta\n";
    const auto result = run(tree_sitter_python(), text,
                            "((identifier) @constant (#match? @constant \"^[A-Z][A-Z_]*$\"))\n"
                            "((identifier) @type (#eq? @type \"Alpha\"))\n"
                            "((identifier) @keyword (#any-of? @keyword \"beta\" \"zeta\"))\n"
                            "((identifier) @number (#not-match? @number \"^[A-Zbg]\"))\n"
                            "((identifier) @label (#lua-match? @label \"^nothing$\"))\n");
    // #lua-match? filters nothing, so its pattern (written last) captures every identifier.
    EXPECT_EQ(result.kind_of("Alpha"), K::label);
    // The same query without its last pattern. Alpha fails the first pattern because of its small
    // letters and equals the #eq? text. beta is in the #any-of? list, and its b keeps it out of
    // #not-match?. GAMMA is all capitals, and its G does the same. delta passes only #not-match?,
    // since d is not in the set.
    const auto without_lua = run(tree_sitter_python(), text,
                                 "((identifier) @constant (#match? @constant \"^[A-Z][A-Z_]*$\"))\n"
                                 "((identifier) @type (#eq? @type \"Alpha\"))\n"
                                 "((identifier) @keyword (#any-of? @keyword \"beta\" \"zeta\"))\n"
                                 "((identifier) @number (#not-match? @number \"^[A-Zbg]\"))\n");
    EXPECT_EQ(without_lua.kind_of("Alpha"), K::type);
    EXPECT_EQ(without_lua.kind_of("beta"), K::keyword);
    EXPECT_EQ(without_lua.kind_of("GAMMA"), K::constant);
    EXPECT_EQ(without_lua.kind_of("delta"), K::number);
}

TEST(Highlighter, ReferencesTakeTheHighlightOfTheirLocalDefinition) {
    const std::string text = "function f(param) { return param + other; }\n";
    // The first param is the definition and gets its kind from the first two patterns, which both
    // give variable. The second is a reference inside the same function scope. other has no
    // definition there, so the last pattern applies and wins.
    const auto result = run(tree_sitter_javascript(), text,
                            "(identifier) @variable\n"
                            "(formal_parameters (identifier) @variable.parameter)\n"
                            "((identifier) @function.builtin (#is-not? local))\n",
                            "(function_declaration) @local.scope\n"
                            "(formal_parameters (identifier) @local.definition)\n"
                            "(identifier) @local.reference\n");
    EXPECT_EQ(result.kind_of("param"), K::variable);
    // The reference resolves to the parameter, so the non-local pattern is passed over for it.
    EXPECT_EQ(result.kind_of("param", 1), K::variable);
    EXPECT_EQ(result.kind_of("other"), K::function);
}

TEST(Highlighter, InjectionsAreCompiledButNotFollowed) {
    // The highlights query is valid here, so the failure comes from the injections query alone.
    // Position 1:2 is the first letter after its opening bracket, with row and column counted from
    // 1.
    const auto broken = compile_highlight_configuration(tree_sitter_javascript(), "(identifier) @variable\n",
                                                        "(no_such_node) @injection.content\n", {});
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Query error at 1:2. Invalid node type no_such_node");
    const auto result =
        run(tree_sitter_javascript(), "html`<b>x</b>`;\n", "(template_string) @string\n(identifier) @function\n", {},
            "((call_expression function: (identifier) @injection.language arguments: (template_string) "
            "@injection.content))\n");
    // The injection match is consumed; the host query still highlights the same nodes.
    EXPECT_EQ(result.kind_of("<b>"), K::string);
}

TEST(Highlighter, QueryErrorsNameRowColumnAndKind) {
    // The second row starts again at column 1. In the first case (comment and a space take 9
    // columns, so the stray @ is at 10, and the caret line has 9 spaces before its mark. In the
    // second, nofield follows 17 columns. The predicate error gives 1:1, where the pattern opens,
    // not where the predicate stands.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(identifier) @variable\n(comment @comment\n",
         "Query error at 2:10. Invalid syntax:\n(comment @comment\n         ^"},
        {"(identifier) @variable\n(call_expression nofield: (identifier))\n",
         "Query error at 2:18. Invalid field name nofield"},
        {"((identifier) @a (#eq? @a))\n",
         "Query error at 1:1. Invalid predicate: Wrong number of arguments to #eq? predicate. Expected 2, got 1."},
    };
    for (const auto& [query, expected] : cases) {
        const auto config = compile_highlight_configuration(tree_sitter_javascript(), query, {}, {});
        ASSERT_FALSE(config) << query;
        EXPECT_EQ(config.error(), expected);
    }
}

}  // namespace
}  // namespace quillmark::syntax_detail
