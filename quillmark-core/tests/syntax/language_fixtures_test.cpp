// Small real snippets per grammar language: comments, keywords, strings, functions and types get
// their kinds through the language's queries.
#include <gtest/gtest.h>

#include "quillmark/syntax/syntax_analysis.hpp"

namespace quillmark {
namespace {

using K = HighlightKind;
using L = LanguageId;

// The needle is searched for in the fixture's text, and the kind is expected at the first byte of
// its first occurrence. Extra characters in a needle only steer the search: in the Python snippet
// a bare f would hit the end of def, while f( hits the function's name.
struct Expectation {
    std::string_view needle;
    K kind;
};

// One snippet in one language with the kinds expected in it. The views point at string literals,
// which last for the whole run, so nothing here owns text.
struct Fixture {
    LanguageId language;
    std::string_view text;
    std::vector<Expectation> expected;
};

// Spans are half-open, so the byte at span.end no longer belongs to the span. A span from 0 to 3
// covers offsets 0, 1 and 2, and offset 3 falls to the next span or to none. The first span that
// covers the offset decides, and nullopt means that no highlight reaches it.
std::optional<K> kind_at(const SyntaxAnalysis& analysis, std::size_t offset) {
    for (const auto& span : analysis.highlights)
        if (span.start <= offset && offset < span.end) return span.kind;
    return std::nullopt;
}

// The test walks this table and nothing else, so a language gets this check only once it has an
// entry. When changing a snippet, look at the first occurrence of each needle: a new word placed
// earlier can take over a match. In the C entry, 1; is found at the digit of a + 1; and so tests
// the number, not the semicolon.
const Fixture fixtures[] = {
    {L::bash,
     "# c\nif [ -n \"$x\" ]; then\n  greet \"hi\" 42\nfi\n",
     {{"# c", K::comment}, {"if", K::keyword}, {"greet", K::function}, {"\"hi\"", K::string}}},
    {L::batch, "REM note\nset X=1\ngoto label\n", {{"REM", K::comment}, {"set", K::keyword}, {"X", K::variable}}},
    {L::c,
     "// c\nstruct P { int x; };\nstatic int add(int a) { return a + 1; }\n",
     {{"// c", K::comment}, {"struct", K::keyword}, {"P ", K::type}, {"add", K::function}, {"1;", K::number}}},
    {L::cpp,
     "// c\nclass A { public: int f() { return 1; } };\nauto s = \"x\";\n",
     {{"// c", K::comment}, {"class", K::keyword}, {"f()", K::function}, {"\"x\"", K::string}}},
    {L::common_lisp,
     "; c\n(defun add (a b) \"doc\" (+ a b 1))\n",
     {{"; c", K::comment}, {"defun", K::keyword}, {"add", K::function}, {"\"doc\"", K::string}}},
    {L::c_sharp,
     "// c\nclass A { int F(int x) { return x + 1; } string s = \"a\"; }\n",
     {{"// c", K::comment}, {"class", K::keyword}, {"F(", K::function}, {"\"a\"", K::string}, {"int", K::type}}},
    {L::css,
     "/* c */\n.a { color: red; }\n@media screen { p { x: 1 } }\n",
     {{"/* c */", K::comment}, {"color", K::property}, {"@media", K::keyword}}},
    {L::d,
     "// c\nint add(int a) { return a + 1; }\nstring s = \"x\";\n",
     {{"// c", K::comment}, {"add", K::function}, {"return", K::keyword}, {"\"x\"", K::string}}},
    {L::dart,
     "// c\nclass A { int f(int x) { return x + 1; } }\nvar s = \"x\";\n",
     {{"// c", K::comment}, {"class", K::keyword}, {"f(", K::function}, {"\"x\"", K::string}}},
    {L::elixir,
     "# c\ndefmodule M do\n  def f(x), do: x + 1\nend\n\"s\"\n",
     {{"# c", K::comment}, {"defmodule", K::keyword}, {"M ", K::module}, {"f(", K::function}, {"\"s\"", K::string}}},
    {L::gdscript,
     "# c\nfunc f(x: int) -> int:\n\treturn x + 1\nvar s = \"x\"\n",
     {{"# c", K::comment}, {"func", K::keyword}, {"f(", K::function}, {"\"x\"", K::string}}},
    {L::go,
     "// c\npackage main\nfunc f(x int) int { return x + 1 }\nvar s = \"x\"\n",
     {{"// c", K::comment}, {"func", K::keyword}, {"int", K::type}, {"\"x\"", K::string}}},
    {L::haskell,
     "-- c\nmodule M where\nf :: Int -> Int\nf x = g x + 1\ns = \"x\"\n",
     {{"-- c", K::comment}, {"module", K::keyword}, {"Int", K::type}, {"x =", K::variable}, {"\"x\"", K::string}}},
    {L::html,
     "<!-- c -->\n<div class=\"a\">text</div>\n",
     {{"<!-- c -->", K::comment}, {"div", K::tag}, {"class", K::attribute}}},
    {L::java,
     "// c\nclass A { int f(int x) { return x + 1; } String s = \"x\"; }\n",
     {{"// c", K::comment}, {"class", K::keyword}, {"f(", K::function}, {"String", K::type}, {"\"x\"", K::string}}},
    {L::rust,
     "// c\nfn f(x: i32) -> i32 { x + 1 }\nstruct S;\n",
     {{"// c", K::comment}, {"fn", K::keyword}, {"f(", K::function}, {"i32", K::type}, {"S;", K::type}}},
    {L::json, "{\"a\": [1, true, null, \"s\"]}\n", {{"\"a\"", K::string}, {"1,", K::number}, {"true", K::constant}}},
    {L::julia,
     "# c\nfunction f(x::Int)\n  return x + 1\nend\n",
     {{"# c", K::comment}, {"function", K::keyword}, {"f(", K::function}, {"Int", K::type}}},
    {L::kotlin,
     "package a.b\nfun main(x: Int) {\n  val s = \"hi\"\n}\n",
     {{"fun", K::keyword}, {"main", K::function}, {"Int", K::type}, {"\"hi\"", K::string}, {"a.b", K::module}}},
    {L::latex,
     "% c\n\\section{Intro}\n\\label{sec}\n",
     {{"% c", K::comment}, {"\\section", K::keyword}, {"sec}", K::label}}},
    {L::lua,
     "-- c\nlocal function f(x) return x + 1 end\nlocal s = \"x\"\n",
     {{"-- c", K::comment}, {"local", K::keyword}, {"f(", K::function}, {"\"x\"", K::string}}},
    {L::makefile,
     "# c\nall: dep\n\techo x\nVAR := 1\n",
     {{"# c", K::comment}, {"all", K::constant}, {":=", K::operator_}}},
    {L::markdown, "# Title\n\nSome *em* and `code`.\n", {{"Title", K::type}, {"em*", K::string}, {"code", K::string}}},
    {L::matlab, "% c\nfunction y = f(x)\n  y = x + 1;\nend\n", {{"% c", K::comment}, {"function", K::keyword}}},
    {L::objective_c,
     "// c\n@interface A : NSObject\n@end\nNSString *s = @\"x\";\n",
     {{"// c", K::comment}, {"@interface", K::keyword}, {"\"x\"", K::string}}},
    {L::ocaml,
     "(* c *)\nlet f x = x + 1\nlet s = \"x\"\n",
     {{"(* c *)", K::comment}, {"let", K::keyword}, {"f x", K::function}, {"\"x\"", K::string}}},
    {L::pascal,
     "{ c }\nprogram P;\nfunction F(X: Integer): Integer;\nbegin\nend;\n",
     {{"{ c }", K::comment}, {"program", K::keyword}, {"Integer", K::type}}},
    {L::perl,
     "# c\nuse strict;\nsub f { my $x = shift; return $x + 1; }\n",
     {{"# c", K::comment}, {"sub", K::keyword}, {"f {", K::function}, {"$x", K::variable}}},
    {L::php,
     "<?php\n// c\nfunction f($x) { return $x + 1; }\n",
     {{"// c", K::comment}, {"function", K::keyword}, {"f(", K::function}}},
    {L::power_shell,
     "# c\nfunction F($x) { return $x + 1 }\n$s = \"x\"\n",
     {{"# c", K::comment}, {"function", K::keyword}, {"F(", K::function}, {"\"x\"", K::string}}},
    {L::properties, "# c\nkey = value\n", {{"# c", K::comment}, {"key", K::property}, {"value", K::string}}},
    {L::toml, "# c\n[t]\nk = \"v\"\nb = true\n", {{"# c", K::comment}, {"\"v\"", K::string}, {"true", K::boolean}}},
    {L::python,
     "# c\nclass A:\n    def f(self, x):\n        return x + 1\n",
     {{"# c", K::comment}, {"class", K::keyword}, {"f(", K::function}, {"1\n", K::number}}},
    {L::r,
     "# c\nf <- function(x) { x + 1 }\nb <- TRUE\n",
     {{"# c", K::comment}, {"function", K::keyword}, {"TRUE", K::boolean}}},
    {L::ruby,
     "# c\nclass A\n  def f(x)\n    x + 1\n  end\nend\n:sym\n",
     {{"# c", K::comment}, {"class", K::keyword}, {"f(", K::function}, {":sym", K::constant}}},
    {L::scala,
     "// c\nobject M { def f(x: Int): Int = x + 1 }\n",
     {{"// c", K::comment}, {"object", K::keyword}, {"f(", K::function}, {"Int", K::type}}},
    {L::java_script,
     "// c\nfunction f(x) { return x + 1; }\nconst s = \"x\";\n",
     {{"// c", K::comment}, {"function", K::keyword}, {"f(", K::function}, {"\"x\"", K::string}}},
    {L::type_script,
     "// c\nfunction f(x: number): string { return \"x\"; }\n",
     {{"// c", K::comment}, {"function", K::keyword}, {"number", K::type}, {"\"x\"", K::string}}},
    {L::tsx, "const e = <div title=\"x\">hi</div>;\n", {{"div", K::tag}, {"title", K::attribute}}},
    {L::sql,
     "-- c\nSELECT a FROM t WHERE x = 1;\n",
     {{"-- c", K::comment}, {"SELECT", K::keyword}, {"FROM", K::keyword}}},
    {L::swift,
     "// c\nfunc f(x: Int) -> Int { return x + 1 }\n",
     {{"// c", K::comment}, {"func", K::keyword}, {"f(", K::function}, {"Int", K::type}}},
    {L::visual_basic,
     "' c\nPublic Class A\n  Function F(x As Integer) As Integer\n  End Function\nEnd Class\n",
     {{"' c", K::comment}, {"Public", K::keyword}, {"F(", K::function}, {"Integer", K::type}}},
    {L::verilog,
     "// c\nmodule m(input a);\n  assign b = 1;\nendmodule\n",
     {{"// c", K::comment}, {"module", K::keyword}, {"m(", K::module}, {"assign", K::keyword}}},
    {L::xml, "<!-- c -->\n<a x=\"1\">t</a>\n", {{"<!-- c -->", K::comment}, {"a x", K::tag}, {"x=", K::property}}},
    {L::yaml, "# c\nk: v\nb: true\n", {{"# c", K::comment}, {"k:", K::property}, {"true", K::boolean}}},
};

// Runs the whole path from text to spans for each snippet, using the queries that the program
// itself applies to the language, and then samples single bytes of the result. Parts of a snippet
// that no needle points at may have any kind.
TEST(LanguageFixtures, SnippetsGetTheirKinds) {
    // Shared by all fixtures, so the snippets also show that one engine can go from language to
    // language.
    SyntaxEngine engine;
    for (const auto& fixture : fixtures) {
        // Adds the language's name to the messages of failures in this turn of the loop. Without
        // it a failing needle such as f( would not tell which entry it belongs to, since many use
        // the same one.
        SCOPED_TRACE(language_display_name(fixture.language));
        const auto analysis = run_syntax_analysis(engine, fixture.language, fixture.text);
        // Ends the whole test, not just this turn, because the analysis is dereferenced below. The
        // entries after a failing one are therefore not checked in that run.
        ASSERT_TRUE(analysis) << analysis.error().message();
        for (const auto& [needle, kind] : fixture.expected) {
            // Finds the first occurrence only. Unlike the helper in the highlighter tests there is
            // no way to ask for a later one, so a needle has to be long enough to be unique up to
            // the place it means.
            const auto offset = fixture.text.find(needle);
            // A needle that is not in the snippet is a mistake in the table. Without this check
            // npos would go on as an offset that no span covers, and the failure would read as a
            // missing highlight.
            ASSERT_NE(offset, std::string_view::npos) << needle;
            const auto actual = kind_at(*analysis, offset);
            // Compares names instead of enum values, so a failure prints words such as keyword and
            // function. A byte without a highlight becomes (none) and fails against the expected
            // name, so this table cannot express that a place should stay unhighlighted. EXPECT
            // lets the remaining needles of the snippet be checked too.
            EXPECT_EQ(actual ? highlight_kind_name(*actual) : "(none)", highlight_kind_name(kind)) << needle;
        }
    }
}

}  // namespace
}  // namespace quillmark
