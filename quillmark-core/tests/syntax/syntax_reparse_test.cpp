#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quillmark/base/utf8.hpp"
#include "quillmark/syntax/syntax_worker.hpp"
#include "test_random.hpp"

namespace quillmark {
namespace {

// A document as the worker sees it: its text, the shared parse cache and the edits since the last job.
struct Document {
    Rope text;
    LanguageId language;
    std::shared_ptr<SyntaxParseCache> cache = std::make_shared<SyntaxParseCache>();

    SyntaxJob job(std::optional<std::vector<TextDelta>> edits) const {
        SyntaxJob job;
        job.text = text;
        job.language = language;
        job.parse_cache = cache;
        job.edits = std::move(edits);
        return job;
    }

    TextDelta edit(std::size_t start, std::size_t removed, std::string inserted) {
        TextDelta delta{text.size(), start, removed, inserted};
        text.replace(start, removed, inserted);
        return delta;
    }
};

// The spans of the lines of each mend, each cut at the ends of its lines.
std::vector<HighlightSpan> spans_of_mended_lines(const TextSource& text, const std::vector<HighlightSpan>& spans,
                                                 const std::vector<LineMend>& mends) {
    std::vector<HighlightSpan> cut;
    for (const LineMend& mend : mends) {
        const auto from = static_cast<uint32_t>(text.line_start(mend.first));
        const auto to = static_cast<uint32_t>(
            mend.first + mend.count < text.line_count() ? text.line_start(mend.first + mend.count) : text.size());
        for (HighlightSpan span : spans) {
            if (span.end <= from || span.start >= to) continue;
            span.start = std::max(span.start, from);
            span.end = std::min(span.end, to);
            cut.push_back(span);
        }
    }
    return cut;
}

// A mended analysis holds the spans of the lines it redid (see `line_mends`), the others the
// spans of every line.
void expect_same_analysis(const std::expected<SyntaxAnalysis, SyntaxAnalysisError>& actual,
                          const std::expected<SyntaxAnalysis, SyntaxAnalysisError>& expected,
                          const std::string& context, const TextSource* text = nullptr) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << context;
    if (!actual) {
        EXPECT_EQ(actual.error().message(), expected.error().message()) << context;
        return;
    }
    if (text && actual->line_mends) {
        EXPECT_EQ(actual->highlights, spans_of_mended_lines(*text, expected->highlights, *actual->line_mends))
            << context;
    } else {
        EXPECT_EQ(actual->highlights, expected->highlights) << context;
    }
    EXPECT_EQ(actual->folds, expected->folds) << context;
    EXPECT_EQ(actual->outline, expected->outline) << context;
    EXPECT_EQ(actual->has_errors, expected->has_errors) << context;
    EXPECT_EQ(actual->warnings, expected->warnings) << context;
}

// The worker's analysis of a job with its spans split over lines, as a result carries it to the
// window, against an analysis of the same text from scratch split whole: the same lines, folds,
// outline, errors and warnings, and for an analysis that mended nothing the same spans too.
void expect_same_result(const SplitSyntaxAnalysis& actual,
                        const std::expected<SyntaxAnalysis, SyntaxAnalysisError>& expected, const TextSource& text,
                        const std::string& context) {
    ASSERT_EQ(actual.analysis.has_value(), expected.has_value()) << context;
    if (!expected) {
        EXPECT_EQ(actual.analysis.error().message(), expected.error().message()) << context;
        return;
    }
    ASSERT_TRUE(actual.split) << context;
    const SplitSyntaxSpans whole = split_syntax_spans(text, *expected);
    EXPECT_EQ(actual.split->line_count, whole.line_count) << context;
    EXPECT_EQ(actual.split->lines, whole.lines) << context;
    if (!actual.analysis->line_mends) EXPECT_EQ(actual.analysis->highlights, expected->highlights) << context;
    EXPECT_EQ(actual.analysis->folds, expected->folds) << context;
    EXPECT_EQ(actual.analysis->outline, expected->outline) << context;
    EXPECT_EQ(actual.analysis->has_errors, expected->has_errors) << context;
    EXPECT_EQ(actual.analysis->warnings, expected->warnings) << context;
}

// An analysis from scratch: no trees of an earlier text. An engine keeps only its parsers and
// compiled queries, so one serves every call; compiling the queries anew for each took most of
// these tests' time under the sanitizers.
std::expected<SyntaxAnalysis, SyntaxAnalysisError> fresh_analysis(const Document& doc) {
    static SyntaxEngine scratch;
    return run_syntax_analysis(scratch, doc.language, TextSource(doc.text));
}

// The nearest UTF-8 character start at or before pos.
std::size_t char_start(const Rope& text, std::size_t pos) {
    while (pos > 0 && pos < text.size() && is_utf8_continuation(text.byte_at(pos))) --pos;
    return pos;
}

// One delta that turns the document's text into `target`: the middle between the common prefix
// and the common suffix replaced.
TextDelta revert_to(Document& doc, const std::string& target) {
    const std::string text = doc.text.to_string();
    std::size_t prefix = 0;
    while (prefix < text.size() && prefix < target.size() && text[prefix] == target[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < text.size() - prefix && suffix < target.size() - prefix &&
           text[text.size() - 1 - suffix] == target[target.size() - 1 - suffix])
        ++suffix;
    return doc.edit(prefix, text.size() - prefix - suffix, target.substr(prefix, target.size() - prefix - suffix));
}

struct Sample {
    LanguageId language;
    std::string text;
    std::vector<std::string> pieces;
};

// A sample that repeats a unit, so that edits land far from most of the text and results are mended
// rather than redone.
std::string repeated(std::string_view unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

TEST(SyntaxReparse, EditedReparseMatchesAnalysisFromScratch) {
    const std::vector<std::string> common = {"\n", " ", "é", "日本", "😀", "\"", "'", "{",
                                             "}",  "(", ")", "[",    "]", ",",  ":", ";"};
    const std::string c_unit =
        "/* point\n * helpers */\nstruct point { int x; int y; };\n\nstatic int add(int a, int b) {\n    if (a > b) "
        "{\n        return a - b; // é\n    }\n    return a + b;\n}\n#ifdef DEBUG\nint trace = 1;\n#endif\n";
    const std::vector<Sample> samples = {
        {LanguageId::c,
         "/* point helpers */\n#include <stdio.h>\nstruct point { int x; int y; };\n\nstatic int add(int a, int b) "
         "{\n    if (a > b) {\n        return a - b; // é\n    }\n    return a + b;\n}\n\nint main(void) {\n    "
         "printf(\"%d 日本\\n\", add(1, 2));\n    return 0;\n}\n",
         {"int x = 1;", "/*", "*/", "//", "#define N 3\n", "void f(void) {\n}\n", "'a'", "\\\n", "#if X\n",
          "#endif\n"}},
        {LanguageId::c,
         repeated(c_unit, 6),
         {"/*", "*/", "//", "\"", "{\n", "}\n", "#if X\n", "#endif\n", "int g(", "enum e { A, B };\n", "\"a\\\"b\""}},
        {LanguageId::cpp,
         repeated("namespace n {\nclass Shape {\npublic:\n    int area() const { return w * h; }\n    int w = 0, h = "
                  "0;\n};\n}  // n\nauto s = R\"(raw\n text)\";\ntemplate <typename T> T twice(T v) { return v + v; "
                  "}\n",
                  4),
         {"/*", "*/", "R\"(", ")\"", "class C {\n", "};\n", "template <", "::", "namespace m {\n"}},
        {LanguageId::python,
         "# shapes\nclass Shape:\n    def area(self, n):\n        return [n * 2, \"é\", 3.5]\n\n\ndef main():\n    "
         "s = Shape()\n    if s:\n        print(s.area(2))\n",
         {"def g(x):\n    return x\n", "    ", "class C:\n    pass\n", "'''", "\"\"\"", "#", "lambda y: y", "\t"}},
        // Bodies fold from their headers: edits on a header line mend a body below it.
        {LanguageId::python,
         repeated("def f(a,\n      b):\n    if a:\n        return b\n    else:\n        return [a,\n 1]\n\n", 4),
         {"def g(\n", "):\n", "    ", "else:\n", "elif a:\n", "try:\n", "\n\n"}},
        {LanguageId::haskell,
         repeated("class Foo a where\n  foo :: a\n  bar :: a\ninstance Foo Int where\n  foo = 1\n", 3),
         {"class ", " where\n", "  ", "instance B b where\n", "--"}},
        {LanguageId::java_script,
         repeated("// shapes\nclass Shape {\n  area(n) { const k = `t${n}\nx`; return [n * 2, 'é', k]; }\n}\nfunction "
                  "main() {\n  let s = new Shape();\n  /* big\n comment */ return s.area(2);\n}\nconst f = (a) => a + "
                  "1;\n",
                  3),
         {"`", "${", "/*", "*/", "//", "function g() {\n", "=> ", "let ", "const x = function () {};\n"}},
        {LanguageId::go,
         repeated(
             "package main\n\n// Point is\n// a point.\ntype Point struct {\n\tX, Y int\n}\n\nfunc (p Point) Sum() "
             "int {\n\ts := `raw\nstring`\n\treturn p.X + p.Y + len(s)\n}\n",
             3),
         {"`", "/*", "*/", "func f() {\n", "type T struct {\n", "}\n"}},
        {LanguageId::rust,
         repeated("/// Adds.\nfn add(a: i32, b: i32) -> i32 {\n    let s = \"multi\nline\";\n    a + b\n}\nstruct P { "
                  "x: i32 }\nimpl P {\n    fn get(&self) -> i32 { self.x }\n}\n",
                  3),
         {"/*", "*/", "r#\"", "\"#", "fn f() {\n", "impl Q {\n", "'a", "}\n"}},
        {LanguageId::json,
         "{\n  \"name\": \"quill\",\n  \"list\": [1, 2.5, true, null],\n  \"nested\": {\"a\": {\"b\": \"日本\"}}\n}\n",
         {"\"k\": 1", "null", "true", "-3e5", "{}", "[]", "\\"}},
        {LanguageId::yaml,
         repeated("key: value\nlist:\n  - one\n  - \"two\"\nblock: |\n  text\n  more\nmap: {a: 1, b: [2, 3]}\n", 3),
         {"- ", ": ", "|\n", "  ", "#", "---\n"}},
        {LanguageId::yaml,
         repeated("top:\n  key: !t\n    a: 1\n    b: [1,\n 2]\n  seq:\n  - x\n  -\n    - y\n", 3),
         {"!t ", "&a ", "- ", ": ", "\n  ", "key:\n"}},
        // Texts of many syntax errors, whose old errors each reparse reads afresh.
        {LanguageId::c,
         repeated("int v = (1 + ;\ncall(a, b;\nif (x { y = 1 }\n} int w = 2\nstruct s { int a ;\n", 5),
         {"(", ")", "{", "}", ";", "/*", "*/", "int f(void) { return 0; }\n", "#if X\n"}},
        {LanguageId::toml,
         repeated("[table\nkey = \nlist = [1, 2\ninline = {a = 1\nname = \"v\"\n\n", 5),
         {"[", "]", "=", "[[a]]\n", "k = 1\n", "#", "{", "}", "\"\"\"\n"}},
        {LanguageId::json,
         repeated("{\n  \"a\": [1, 2,\n  \"b\": {\"c\": tru\n  \"d\": \"open\n}\n", 4),
         {"\"k\": 1", "null", "true", "{}", "[]", "\\"}},
        {LanguageId::python,
         repeated("def f(:\n    x = (1\nclass C:\nprint(a b)\n    return [1,\n", 4),
         {"def g(x):\n    return x\n", "    ", "):\n", "'''", "#", "lambda y: y", "else:\n"}},
        // Parsed from scratch every time: its edited trees can settle differently.
        {LanguageId::markdown,
         "# Title\n\nSome *emphasis* and `code` é.\n\n- item one\n- item **two**\n\n```c\nint x;\n```\n\n> quote\n",
         {"# ", "*", "**", "`", "```\n", "- ", "> ", "[a](b)", "_"}},
    };
    const testing::RandomRun run(40);
    std::mt19937_64 random(run.seed);
    for (const Sample& sample : samples) {
        std::vector<std::string> pieces = common;
        pieces.insert(pieces.end(), sample.pieces.begin(), sample.pieces.end());
        Document doc{Rope(sample.text), sample.language};
        SyntaxEngine engine;
        (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
        for (int i = 0; i < run.iterations; ++i) {
            // One to three edits, as merged requests carry them: inserts, deletes and replacements.
            // Now and then the text goes back to the sample, so reparses also start from a tree with
            // errors and end in one without.
            std::vector<TextDelta> deltas;
            if (random() % 4 == 0) deltas.push_back(revert_to(doc, sample.text));
            const int count = 1 + static_cast<int>(random() % 3);
            for (int k = 0; k < count && deltas.empty(); ++k) {
                const std::size_t at = char_start(doc.text, random() % (doc.text.size() + 1));
                const std::size_t end =
                    char_start(doc.text, std::min(doc.text.size(), at + (random() % 3 == 0 ? 0 : random() % 24)));
                std::string inserted = random() % 4 == 0 ? std::string() : pieces[random() % pieces.size()];
                deltas.push_back(doc.edit(at, end - at, std::move(inserted)));
            }
            expect_same_result(analyse_and_split_for_job(engine, doc.job(deltas)), fresh_analysis(doc),
                               TextSource(doc.text),
                               std::string(language_display_name(doc.language)) + ":\n" + doc.text.to_string());
            if (::testing::Test::HasFailure()) return;
            if (doc.language == LanguageId::markdown) {
                EXPECT_FALSE(doc.cache->parse);
            } else {
                ASSERT_TRUE(doc.cache->parse) << "the cache keeps the new parse";
                EXPECT_EQ(doc.cache->parse->text, doc.text);
            }
        }
    }
}

// What the window holds after each result: the lines split afresh only where a mend redid them,
// the rest taken from the split before, equal line for line to the split of an analysis from
// scratch, with the same comment and string ranges, folds and outline. The texts run over several
// blocks of lines. A second document takes the same edits one job an edit, as the worker takes
// them when each is its own request, and ends where the batch does.
TEST(SyntaxReparse, SplitByRangesMatchesSplitFromScratchAndBatchesMatchSingleEdits) {
    const std::vector<Sample> samples = {
        {LanguageId::c,
         repeated("/* point\n * helpers */\nstruct point { int x; int y; };\n\nstatic int add(int a, int b) {\n    "
                  "if (a > b) {\n        return a - b; // \xC3\xA9\n    }\n    return a + \"b\";\n}\n",
                  40),
         {"/*", "*/", "//", "\"", "{\n", "}\n", "\n\n", "int g(", "#if X\n", "#endif\n"}},
        {LanguageId::xml,
         "<?xml version=\"1.0\"?>\n<catalog>\n" +
             repeated("  <item id=\"42\" kind=\"part\">\n    <name>Bracket</name>\n    <!-- note -->\n"
                      "    <note>Steel &amp; zinc</note>\n  </item>\n",
                      103) +
             "</catalog>\n",
         {"<!--", "-->", "<", ">", "\"", "</item>", "<a b=\"c\">", "&amp;", "\n"}},
        {LanguageId::json,
         "[\n" + repeated("  {\"name\": \"record\", \"count\": 12, \"on\": true, \"tags\": [\"a\", null]},\n", 515) +
             "  {}\n]\n",
         {"\"", "{", "}", "[", "]", ",", "\"k\": 1", "\n"}},
    };
    const std::vector<std::string> common = {"\n", " ", "\xC3\xA9", ":", ";", "(", ")"};
    const testing::RandomRun run(6);
    std::mt19937_64 random(run.seed);
    for (const Sample& sample : samples) {
        std::vector<std::string> pieces = common;
        pieces.insert(pieces.end(), sample.pieces.begin(), sample.pieces.end());
        Document batched{Rope(sample.text), sample.language};
        Document single{Rope(sample.text), sample.language};
        SyntaxEngine engine;
        SyntaxEngine scratch;  // compiles each query once for the analyses from scratch
        const auto from_scratch = [&](const Document& doc) {
            return run_syntax_analysis(scratch, doc.language, TextSource(doc.text));
        };
        (void)analyse_and_split_for_job(engine, batched.job(std::nullopt));
        (void)analyse_and_split_for_job(engine, single.job(std::nullopt));
        for (int i = 0; i < run.iterations; ++i) {
            std::vector<TextDelta> deltas;
            SplitSyntaxAnalysis last_single;
            const int count = 1 + static_cast<int>(random() % 4);
            const std::string context =
                std::string(language_display_name(sample.language)) + " round " + std::to_string(i);
            if (i % 3 == 2) {
                // A Replace All (in a selection: the first dozen occurrences) of a piece, front to
                // back, each edit in the text the ones before it made.
                const std::string& find = pieces[random() % pieces.size()];
                const std::string& with = pieces[random() % pieces.size()];
                const std::string before = batched.text.to_string();
                std::ptrdiff_t moved = 0;
                for (std::size_t at = before.find(find); at != std::string::npos && deltas.size() < 12;
                     at = before.find(find, at + find.size())) {
                    const auto now = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + moved);
                    deltas.push_back(batched.edit(now, find.size(), with));
                    single.edit(now, find.size(), with);
                    last_single = analyse_and_split_for_job(engine, single.job(std::vector{deltas.back()}));
                    moved += static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(find.size());
                }
            }
            for (int k = 0; k < count && deltas.empty(); ++k) {
                const std::size_t at = char_start(batched.text, random() % (batched.text.size() + 1));
                const std::size_t end = char_start(
                    batched.text, std::min(batched.text.size(), at + (random() % 3 == 0 ? 0 : random() % 40)));
                std::string inserted = random() % 4 == 0 ? std::string() : pieces[random() % pieces.size()];
                const TextDelta delta = batched.edit(at, end - at, inserted);
                single.edit(at, end - at, inserted);
                last_single = analyse_and_split_for_job(engine, single.job(std::vector{delta}));
                deltas.push_back(delta);
            }
            const auto batch = analyse_and_split_for_job(engine, batched.job(deltas));
            ASSERT_EQ(batched.text, single.text);
            const auto expected = from_scratch(batched);
            expect_same_result(batch, expected, TextSource(batched.text), context + " batch");
            expect_same_result(last_single, expected, TextSource(single.text), context + " one edit a job");
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << context << " text:\n" << batched.text.to_string();
                return;
            }
        }
    }
}

// A Replace All over most of a text, front to back, each edit in the text the ones before it made.
// Where the edits change only the text of leaves (words in names, text, attribute values, strings
// and comments) on lines they keep whole, the mend redoes those lines alone; whatever they do
// (pieces inside and across tokens, comment openers, quotes and brackets that break the text, line
// breaks, an entity whose predicate no longer holds), the result equals an analysis from scratch.
// Batches of edits at random places spread over the text go the same way, and now and then the
// text goes back to the sample in one edit.
TEST(SyntaxReparse, BatchesOverMostOfTheTextMatchAnalysisFromScratch) {
    struct Case {
        LanguageId language;
        std::string text;
        std::vector<std::pair<std::string, std::string>> leaf_text;  // replacements that keep the structure
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {LanguageId::xml,
         "<?xml version=\"1.0\"?>\n<catalog>\n" +
             repeated("  <item id=\"42\" kind=\"part\">\n    <name>Bracket 7</name>\n    <!-- note -->\n"
                      "    <note>Steel &amp; zinc</note>\n  </item>\n",
                      10) +
             "</catalog>\n",
         {{"Bracket", "Clamp"}, {"zinc", "tin alloy"}, {"part", "p"}, {"note", "remark"}, {"42", "7"}},
         {"<!--", "-->", "<", ">", "\"", "&amp;", "&zz;", "Bracket 7", "</item>", "\n", " ", "=", "e"}},
        {LanguageId::c,
         repeated("/* point\n * helpers */\nstruct point { int x; int y; };\nstatic int add(int a, int b) {\n"
                  "    return a + b; // sum \"s\"\n}\n",
                  10),
         {{"point", "place"}, {"add", "sum_of"}, {"helpers", "aids"}, {"sum", "total"}},
         {"/*", "*/", "//", "\"", "{", "}", "(", ";", "int", "a", "b", "\n", " ", "MAX"}},
        {LanguageId::json,
         "[\n" + repeated("  {\"name\": \"record\", \"count\": 12, \"on\": true, \"tags\": [\"a\", null]},\n", 14) +
             "  {}\n]\n",
         {{"record", "entry"}, {"name", "title"}, {"12", "3405"}},
         {"\"", "{", "}", "[", "]", ",", "true", "null", "\\", "\n", " "}},
    };
    const testing::RandomRun run(6);
    std::mt19937_64 random(run.seed);
    for (const Case& c : cases) {
        const std::string name(language_display_name(c.language));
        Document doc{Rope(c.text), c.language};
        SyntaxEngine engine;
        (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
        std::vector<std::string> words = c.pieces;
        for (const auto& [find, with] : c.leaf_text) words.insert(words.end(), {find, with});
        for (int i = 0; i < run.iterations; ++i) {
            const std::string context = name + " round " + std::to_string(i);
            std::vector<TextDelta> deltas;
            std::vector<std::size_t> edited_lines;
            const bool leaf_text = i % 3 == 0;
            // The leaves' text is replaced in the sample, which has no syntax error.
            if ((leaf_text || random() % 3 == 0) && doc.text.to_string() != c.text) {
                const auto back = analyse_and_split_for_job(engine, doc.job(std::vector{revert_to(doc, c.text)}));
                expect_same_result(back, fresh_analysis(doc), TextSource(doc.text), context + " back");
            }
            if (i % 3 != 2) {
                const auto& [find, with] =
                    leaf_text ? c.leaf_text[random() % c.leaf_text.size()]
                              : std::pair{words[random() % words.size()], words[random() % words.size()]};
                const std::string before = doc.text.to_string();
                std::ptrdiff_t moved = 0;
                for (std::size_t at = before.find(find); at != std::string::npos;
                     at = before.find(find, at + find.size())) {
                    const auto now = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + moved);
                    deltas.push_back(doc.edit(now, find.size(), with));
                    edited_lines.push_back(doc.text.line_of(now));
                    moved += static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(find.size());
                }
            } else {
                // Edits a few dozen bytes apart from the top to the bottom, each removing up to
                // three bytes and putting a piece or nothing in their place.
                for (std::size_t at = random() % 48; at < doc.text.size(); at += 16 + random() % 48) {
                    const std::size_t from = char_start(doc.text, at);
                    const std::size_t to = char_start(doc.text, std::min(doc.text.size(), from + random() % 4));
                    std::string inserted = random() % 3 == 0 ? std::string() : words[random() % words.size()];
                    at = from + inserted.size();
                    deltas.push_back(doc.edit(from, to - from, std::move(inserted)));
                }
            }
            if (deltas.empty()) continue;
            const auto batch = analyse_and_split_for_job(engine, doc.job(deltas));
            expect_same_result(batch, fresh_analysis(doc), TextSource(doc.text), context);
            if (leaf_text && batch.analysis) {
                // One mend a run of edited lines, each in its place.
                std::vector<LineMend> expected;
                for (const std::size_t line : edited_lines) {
                    if (!expected.empty() && expected.back().first + expected.back().count >= line) {
                        expected.back().count = expected.back().previous_count = line + 1 - expected.back().first;
                    } else {
                        expected.push_back({line, 1, line, 1});
                    }
                }
                EXPECT_EQ(batch.analysis->line_mends, expected) << context;
            }
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << context << " text:\n" << doc.text.to_string();
                return;
            }
        }
    }
}

// Edits before, inside and after a syntax error, edits that make a second error or mend one, and
// edits whose error recovery meets tokens the reparse could take from the old tree: after each, the
// mended analysis equals an analysis of the text from scratch.
TEST(SyntaxReparse, EditsAroundSyntaxErrorsMatchAnalysisFromScratch) {
    struct Edit {
        const char* name;
        std::string_view anchor;  // the edit starts where this text starts, plus `offset`
        std::size_t offset;
        std::size_t removed;
        std::string inserted;
    };
    const std::string unit =
        "/* point\n * helpers */\nstruct point { int x; int y; };\n\nstatic int add(int a, int b) {\n    if (a > b) "
        "{\n        return a - b; // e\n    }\n    return a + b;\n}\n";
    const std::string text =
        unit + "int broken(int a {\n    return a;\n}\n" + unit + "static int sub(int a) { return -a; }\n" + unit;
    const std::vector<Edit> edits = {
        {"before the error", "add(", 3, 0, "x"},
        {"inside the error", "broken(int a", 12, 0, " b"},
        {"after the error", "sub(int a)", 3, 0, "y"},
        {"a second error before the first", "add", 3, 0, "("},
        {"a comment opener in a name before the error", "point {", 3, 0, "//"},
        {"the error mended", "broken(int a b", 14, 0, ")"},
        {"an unclosed string after the error", "static int suby", 0, 0, "\"unclosed\n"},
        {"a brace that swallows what follows", "return -a;", 0, 0, "{\n"},
        {"the brace taken back", "{\nreturn -a;", 0, 2, ""},
        {"the comment opener taken back", "poi//", 3, 2, ""},
    };
    Document doc{Rope(text), LanguageId::c};
    SyntaxEngine engine;
    const auto first = analyse_and_split_for_job(engine, doc.job(std::nullopt));
    ASSERT_TRUE(first.analysis && first.analysis->has_errors);
    for (const Edit& edit : edits) {
        const std::size_t at = doc.text.to_string().find(edit.anchor);
        ASSERT_NE(at, std::string::npos) << edit.name;
        const auto result = analyse_and_split_for_job(
            engine, doc.job(std::vector{doc.edit(at + edit.offset, edit.removed, edit.inserted)}));
        expect_same_result(result, fresh_analysis(doc), TextSource(doc.text),
                           std::string(edit.name) + ":\n" + doc.text.to_string());
        ASSERT_TRUE(doc.cache->parse) << edit.name;
    }
}

// Folds and symbols that lay in text a deletion removed go with it, also when the deletion leaves
// text after it that the mend does not redo, or ends the text.
TEST(SyntaxReparse, FoldsAndSymbolsInRemovedTextGoWithIt) {
    const std::string unit = "def f(a,\n      b):\n    if a:\n        return b\n    else:\n        return [a,\n 1]\n\n";
    const std::string text = unit + unit + unit + unit;
    struct Case {
        const char* name;
        std::size_t start;
        std::size_t removed;
        std::string inserted;
    };
    const std::vector<Case> cases = {
        {"to the end", 3 * unit.size() + 58, unit.size() - 58, "\""},
        {"within the text", unit.size() + 30, 2 * unit.size() - 40, ""},
    };
    for (const Case& c : cases) {
        Document doc{Rope(text), LanguageId::python};
        SyntaxEngine engine;
        (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
        const auto result =
            analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(c.start, c.removed, c.inserted)}));
        expect_same_result(result, fresh_analysis(doc), TextSource(doc.text), c.name);
    }
}

// A mend redoes whole lines near the edit only, and a comment opener that swallows the rest of the
// text redoes all of it.
TEST(SyntaxReparse, MendCoversTheEditedLinesOnly) {
    const std::string unit = "int f(void) {\n    return 1; // one\n}\n";
    Document doc{Rope(repeated(unit, 200) + "/* end */\n"), LanguageId::c};
    SyntaxEngine engine;
    (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
    const std::size_t middle = unit.size() * 100;
    const std::size_t at = middle + unit.find("return") + 7;
    const std::size_t line = doc.text.line_of(at);
    const auto typed = analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(at, 0, "2")}));
    ASSERT_TRUE(typed.analysis && typed.analysis->line_mends);
    const std::vector<LineMend>& mends = *typed.analysis->line_mends;
    ASSERT_EQ(mends.size(), 1u);
    EXPECT_LE(mends[0].first, line);
    EXPECT_GT(mends[0].first + mends[0].count, line);
    EXPECT_GE(mends[0].first + 3, line) << "the mend stays near the edit";
    EXPECT_LE(mends[0].count, 6u);
    EXPECT_EQ(mends[0].previous_first, mends[0].first);
    EXPECT_EQ(mends[0].previous_count, mends[0].count);
    expect_same_result(typed, fresh_analysis(doc), TextSource(doc.text), "after the typed digit");

    const auto opened = analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(middle, 0, "/*\n")}));
    ASSERT_TRUE(opened.analysis && opened.analysis->line_mends);
    const std::vector<LineMend>& runs = *opened.analysis->line_mends;
    ASSERT_FALSE(runs.empty());
    EXPECT_LE(runs.front().first, doc.text.line_of(middle));
    EXPECT_EQ(runs.back().first + runs.back().count, doc.text.line_count()) << "the comment runs to the end";
    EXPECT_EQ(runs.back().previous_first + runs.back().previous_count + 1, doc.text.line_count());
    expect_same_result(opened, fresh_analysis(doc), TextSource(doc.text), "after the comment opener");
}

// A comment opener typed at the top of a long list of top-level items, closed further down and taken
// back: the reparse reuses the items but builds the list around them anew, and the mend finds what
// changed by the items the two trees share. In C the opener's comment ends at the next item's
// comment, and a stray closer redoes the lines near it only.
TEST(SyntaxReparse, CommentOpenerAtTheTopOfALongListMatchesAnalysisFromScratch) {
    struct Case {
        LanguageId language;
        std::string unit;
        std::string opener;
        std::string closer;
        bool closer_stays_local;
    };
    const std::vector<Case> cases = {
        {LanguageId::c, "/* one */\nstatic int f(int a) {\n    return a; // a\n}\n#define N 1\n", "/*", "*/", true},
        {LanguageId::xml, "  <item id=\"1\">\n    <name>one &amp; two</name>\n  </item>\n", "<!--", "-->", false},
    };
    for (const Case& c : cases) {
        const std::string head = c.language == LanguageId::xml ? "<?xml version=\"1.0\"?>\n<list>\n" : "";
        const std::string tail = c.language == LanguageId::xml ? "</list>\n" : "";
        Document doc{Rope(head + repeated(c.unit, 300) + tail), c.language};
        SyntaxEngine engine;
        (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
        const std::string name(language_display_name(c.language));
        const std::size_t top = doc.text.line_start(head.empty() ? 1 : 2);
        const auto check = [&](const SplitSyntaxAnalysis& result, const std::string& step) {
            expect_same_result(result, fresh_analysis(doc), TextSource(doc.text), name + ", " + step);
        };
        check(analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(top, 0, c.opener)})), "opened");
        const std::size_t below = doc.text.line_start(40);
        const auto closed = analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(below, 0, c.closer)}));
        check(closed, "closed");
        ASSERT_TRUE(closed.analysis && closed.analysis->line_mends) << name;
        for (const LineMend& mend : *closed.analysis->line_mends) {
            if (c.closer_stays_local) EXPECT_LT(mend.first + mend.count, 60u) << name << ": the mend stays near it";
        }
        check(analyse_and_split_for_job(engine, doc.job(std::vector{doc.edit(top, c.opener.size(), "")})),
              "opener taken back");
        check(analyse_and_split_for_job(engine,
                                        doc.job(std::vector{doc.edit(below - c.opener.size(), c.closer.size(), "")})),
              "closer taken back");
        if (::testing::Test::HasFailure()) return;
    }
}

// Comment openers and closers typed and taken back at random line starts, in C and XML, each
// analysis mended from the last: every one equals an analysis from scratch, with the default
// reparse budget and with one so small that every reparse runs out of it and parses from scratch.
TEST(SyntaxReparse, RandomCommentOpenersMatchAnalysisFromScratch) {
    const testing::RandomRun run(12);
    std::mt19937_64 random(run.seed);
    struct Case {
        LanguageId language;
        std::string head, unit, tail, opener, closer;
    };
    const std::vector<Case> cases = {
        {LanguageId::c, "", "/* one */\nstatic int f(int a) {\n    return a; // a\n}\n", "", "/*", "*/"},
        {LanguageId::xml, "<?xml version=\"1.0\"?>\n<list>\n", "  <item id=\"1\">\n    <name>one</name>\n  </item>\n",
         "</list>\n", "<!--", "-->"},
    };
    for (const bool tiny_budget : {false, true}) {
        for (const Case& c : cases) {
            Document doc{Rope(c.head + repeated(c.unit, 60) + c.tail), c.language};
            SyntaxEngine engine;
            if (tiny_budget) engine.set_reparse_budget(0, std::numeric_limits<std::size_t>::max());
            (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
            bool cut = false;
            for (int step = 0; step < run.iterations; ++step) {
                const std::size_t line = random() % doc.text.line_count();
                const std::size_t at = doc.text.line_start(line);
                const std::string& mark = random() % 2 == 0 ? c.opener : c.closer;
                // Takes back a mark that starts the line, else types one there.
                const bool remove = doc.text.substr(at, std::min(mark.size(), doc.text.size() - at)) == mark;
                const TextDelta delta = doc.edit(at, remove ? mark.size() : 0, remove ? "" : mark);
                const auto result = analyse_and_split_for_job(engine, doc.job(std::vector{delta}));
                cut = cut || engine.last_phase_times().reparse_cut;
                expect_same_result(result, fresh_analysis(doc), TextSource(doc.text),
                                   std::string(language_display_name(c.language)) +
                                       (tiny_budget ? ", tiny" : ", default") + " budget, step " +
                                       std::to_string(step) + ": " + (remove ? "removed " : "typed ") + mark +
                                       " at line " + std::to_string(line));
                if (::testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(cut, tiny_budget) << language_display_name(c.language);
        }
    }
}

// A reparse that runs out of its budget gives the analysis of a parse from scratch, and the lines a
// view shows go out from that parse: the shown lines and the lines of the edit as from scratch, the
// other lines as the last analysis coloured them, never blank; with the comment's closer below and
// without one.
TEST(SyntaxReparse, AReparseOutOfBudgetEndsAsFromScratchAndKeepsTheOtherLines) {
    struct Case {
        LanguageId language;
        std::string head, unit, opener, closer;
    };
    const std::vector<Case> cases = {
        {LanguageId::c, "", "/* one */\nstatic int f(int a) {\n    return a; // a\n}\n", "/*", "*/"},
        {LanguageId::c, "", "int f(int a) {\n    return a; // a\n}\n", "/*", ""},
    };
    for (const Case& c : cases) {
        const std::string name(language_display_name(c.language));
        // The closer waits some 40 lines below where the opener goes.
        Document doc{Rope(c.head + repeated(c.unit, 20) + c.closer + "\n" + repeated(c.unit, 180)), c.language};
        SyntaxEngine engine;
        engine.set_reparse_budget(0, std::numeric_limits<std::size_t>::max());
        SyntaxTrees trees;
        ASSERT_TRUE(run_syntax_analysis(engine, c.language, TextSource(doc.text), trees));
        const SplitSyntaxSpans before = *trees.split();
        const std::size_t at = doc.text.line_start(30);
        trees.edit(doc.text, at, 0, c.opener);
        doc.edit(at, 0, c.opener);
        std::optional<SplitSyntaxSpans> shown;
        const ShownLines lines{{{0, 20}}, [&](const SplitSyntaxSpans& spans, bool) { shown = spans; }};
        const auto analysis = run_syntax_analysis(engine, c.language, TextSource(doc.text), trees, &lines);
        ASSERT_TRUE(analysis) << name;
        EXPECT_TRUE(engine.last_phase_times().reparse_cut) << name;
        const auto fresh = fresh_analysis(doc);
        ASSERT_TRUE(fresh && trees.split()) << name;
        const SplitSyntaxSpans whole = split_syntax_spans(TextSource(doc.text), *fresh);
        EXPECT_EQ(trees.split()->lines, whole.lines) << name;
        ASSERT_TRUE(shown) << name;
        const std::size_t edited = doc.text.line_of(at);
        const auto same = [](const SyntaxLineSpans& a, const SyntaxLineSpans& b, std::size_t line) {
            return std::ranges::equal(a.line(line), b.line(line));
        };
        ASSERT_EQ(shown->lines.size(), whole.lines.size()) << name;
        for (std::size_t line = 0; line < whole.lines.size(); ++line) {
            SCOPED_TRACE(name + ", line " + std::to_string(line));
            if (line <= 20 || line == edited) {
                EXPECT_TRUE(same(shown->lines, whole.lines, line));
            } else {
                EXPECT_TRUE(same(shown->lines, before.lines, line));
            }
        }
    }
}

// Highlighting shared out among threads in pieces of whole lines gives the spans of one pass, also
// where a comment, a string or a CDATA section runs over the end of a piece, and mends a batch of
// replacements all over the text and a comment opened at its top as an analysis from scratch has them.
TEST(SyntaxReparse, HighlightingInPiecesMatchesOnePass) {
    struct Case {
        LanguageId language;
        std::string unit;
        std::string opener;
    };
    const std::vector<Case> cases = {
        {LanguageId::c,
         "/* one comment\n   over three\n   lines */\nstatic const char *s = \"one\\\n two\";\nint f(void) { return 1; "
         "}\n",
         "/*"},
        {LanguageId::xml,
         "  <!-- one comment\n  over two lines -->\n  <item id=\"1\"><![CDATA[raw\none]]>one &amp; two</item>\n",
         "<!--"},
    };
    for (const Case& c : cases) {
        const bool xml = c.language == LanguageId::xml;
        Document doc{
            Rope((xml ? "<?xml version=\"1.0\"?>\n<list>\n" : "") + repeated(c.unit, 200) + (xml ? "</list>\n" : "")),
            c.language};
        const std::string name(language_display_name(c.language));
        SyntaxEngine engine;
        engine.set_highlight_pieces(1, 7);
        expect_same_analysis(run_syntax_analysis(engine, c.language, TextSource(doc.text)), fresh_analysis(doc),
                             name + ", whole");
        (void)analyse_and_split_for_job(engine, doc.job(std::nullopt));
        std::vector<TextDelta> batch;
        for (std::size_t at = doc.text.to_string().find("one"); at != std::string::npos;
             at = doc.text.to_string().find("one", at + 5))
            batch.push_back(doc.edit(at, 3, "three"));
        expect_same_result(analyse_and_split_for_job(engine, doc.job(batch)), fresh_analysis(doc), TextSource(doc.text),
                           name + ", replaced all");
        const std::size_t top = doc.text.line_start(xml ? 2 : 1);
        const TextDelta opened = doc.edit(top, 0, c.opener);
        expect_same_result(analyse_and_split_for_job(engine, doc.job(std::vector{opened})), fresh_analysis(doc),
                           TextSource(doc.text), name + ", opened at the top");
        if (::testing::Test::HasFailure()) return;
    }
}

// The lines a view shows go out as soon as the text is parsed: on them and on the lines of the
// edits the spans are those of the whole analysis, every other line keeps its spans from before
// (none in a first analysis), and the whole analysis that follows is that of a parse from scratch.
TEST(SyntaxReparse, ShownLinesGoOutFirstAsTheWholeAnalysisHasThem) {
    const std::string unit =
        "/* point\n * helpers */\nstruct point { int x; int y; };\n\nstatic int add(int a, int b) {\n    if (a > b) "
        "{\n        return a - b; // e\n    }\n    return a + \"b\";\n}\n";
    Document doc{Rope(repeated(unit, 40)), LanguageId::c};
    SyntaxEngine engine;
    SyntaxTrees trees;
    std::optional<SplitSyntaxSpans> first;
    // A parse from scratch sends them first as a parse of the text up to a little past them has
    // them (here it ends inside a comment: the shown lines from a little before it wait), then as
    // the parse of the whole text has them.
    std::vector<SplitSyntaxSpans> sent;
    const ShownLines shown{{{100, 140}}, [&](const SplitSyntaxSpans& spans, bool) {
                               first = spans;
                               sent.push_back(spans);
                           }};
    const auto whole = run_syntax_analysis(engine, doc.language, TextSource(doc.text), trees, &shown);
    ASSERT_TRUE(whole && first && trees.split());
    const SyntaxLineSpans& all = trees.split()->lines;
    ASSERT_EQ(sent.size(), 2u);
    // The lines of a delivery as the whole analysis has them from `from` to `to` (exclusive), all
    // others blank.
    const auto expect_lines = [](const SyntaxLineSpans& got, const SyntaxLineSpans& want, std::size_t from,
                                 std::size_t to, const std::string& context) {
        ASSERT_EQ(got.size(), want.size()) << context;
        for (std::size_t line = 0; line < want.size(); ++line) {
            if (line >= from && line < to) {
                EXPECT_TRUE(std::ranges::equal(got.line(line), want.line(line))) << context << " " << line;
            } else {
                EXPECT_TRUE(got.line(line).empty()) << context << " " << line;
            }
        }
    };
    expect_lines(sent[0].lines, all, 100, 140, "from the start");
    expect_lines(sent[1].lines, all, 100, 141, "from the whole parse");

    // Where the parse of the start recovered from an error, the lines from a little before it wait
    // for the whole parse: here from 100 lines before the error on line 300.
    Document broken{Rope(repeated(unit, 30) + "int broken = (1;\n" + repeated(unit, 40)), LanguageId::c};
    sent.clear();
    SyntaxTrees broken_trees;
    const ShownLines around{{{0, 150}}, [&](const SplitSyntaxSpans& spans, bool) { sent.push_back(spans); }};
    ASSERT_TRUE(run_syntax_analysis(engine, broken.language, TextSource(broken.text), broken_trees, &around));
    ASSERT_EQ(sent.size(), 2u);
    expect_lines(sent[0].lines, broken_trees.split()->lines, 0, 100, "before an error");

    // A comment opened on line 304 reaches to the next closer; the view shows lines 10 to 30.
    const SyntaxLineSpans before = all;
    const std::size_t at = doc.text.line_start(304) + 4;
    (void)doc.edit(at, 0, "/*");
    SyntaxTrees edited = std::move(trees);
    Rope previous = doc.text;
    previous.replace(at, 2, "");
    edited.edit(previous, at, 0, "/*");
    first.reset();
    const ShownLines view{{{10, 30}}, [&](const SplitSyntaxSpans& spans, bool) { first = spans; }};
    const auto mended = run_syntax_analysis(engine, doc.language, TextSource(doc.text), edited, &view);
    ASSERT_TRUE(mended && first && edited.split());
    const SyntaxLineSpans& now = edited.split()->lines;
    ASSERT_EQ(first->lines.size(), now.size());
    bool outside_changed = false;
    for (std::size_t line = 0; line < now.size(); ++line) {
        if ((line >= 10 && line <= 30) || line == 304) {
            EXPECT_TRUE(std::ranges::equal(first->lines.line(line), now.line(line))) << line;
        } else {
            EXPECT_TRUE(std::ranges::equal(first->lines.line(line), before.line(line))) << line;
            outside_changed = outside_changed || !std::ranges::equal(now.line(line), before.line(line));
        }
    }
    EXPECT_TRUE(outside_changed) << "the comment reaches past the edited line, which the whole result shows";
    EXPECT_EQ(edited.split()->lines, split_syntax_spans(TextSource(doc.text), *fresh_analysis(doc)).lines);
}

// A batch of edits over most of a text large enough to highlight in pieces (a Replace All) is redone
// whole: the shown lines go out first with every other line blank, and the whole result, its folds
// and outline walked in pieces, is that of a parse from scratch.
TEST(SyntaxReparse, BatchOverMostOfTheTextSendsTheShownLinesAloneAndEndsAsFromScratch) {
    struct Case {
        LanguageId language;
        std::string unit;
    };
    const std::vector<Case> cases = {
        {LanguageId::c,
         "/* one */\nstruct one { int x; };\nstatic int one_f(int a) {\n    if (a) {\n        return a; // one\n    "
         "}\n    return 1;\n}\n"},
        {LanguageId::python,
         "class One:\n    def one(self):\n        if self:\n            return 'one'\n        return 1\n"},
    };
    for (const Case& c : cases) {
        Document doc{Rope(repeated(c.unit, 200)), c.language};
        const std::string name(language_display_name(c.language));
        SyntaxEngine engine;
        engine.set_highlight_pieces(1, 5);
        SyntaxTrees trees;
        ASSERT_TRUE(run_syntax_analysis(engine, doc.language, TextSource(doc.text), trees)) << name;
        Rope before = doc.text;
        for (std::size_t at = doc.text.to_string().find("one"); at != std::string::npos;
             at = doc.text.to_string().find("one", at + 5)) {
            const TextDelta delta = doc.edit(at, 3, "three");
            trees.edit(before, delta.start, delta.removed, delta.inserted);
            before.replace(delta.start, delta.removed, delta.inserted);
        }
        std::optional<SplitSyntaxSpans> first;
        const ShownLines view{{{10, 30}}, [&](const SplitSyntaxSpans& spans, bool) { first = spans; }};
        const auto mended = run_syntax_analysis(engine, doc.language, TextSource(doc.text), trees, &view);
        ASSERT_TRUE(mended && first && trees.split()) << name;
        const TextSource edited(doc.text);
        expect_same_analysis(mended, fresh_analysis(doc), name, &edited);
        const SyntaxLineSpans& now = trees.split()->lines;
        EXPECT_EQ(now, split_syntax_spans(TextSource(doc.text), *fresh_analysis(doc)).lines) << name;
        ASSERT_EQ(first->lines.size(), now.size()) << name;
        for (std::size_t line = 0; line < now.size(); ++line) {
            if (line >= 10 && line <= 30) {
                EXPECT_TRUE(std::ranges::equal(first->lines.line(line), now.line(line))) << name << " " << line;
            } else {
                EXPECT_TRUE(first->lines.line(line).empty()) << name << " " << line;
            }
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// Cases where the cached trees do not describe the text the edits start from: a reparse from them
// would keep structure of another text, so the analysis must start from scratch.
TEST(SyntaxReparse, CacheThatDoesNotFitIsNotUsed) {
    struct Case {
        const char* name;
        LanguageId cached_language;
        std::string cached_text;
        LanguageId language;
        std::string base_text;  // the text the job's edits start from
        std::size_t base_len;   // the first delta's claimed base length
    };
    // "int a = 1;\n" and "/* a = 1 */" have the same length: only the content tells them apart.
    const std::vector<Case> cases = {
        {"language changed", LanguageId::c, "int a = 1;\n", LanguageId::python, "int a = 1;\n", 11},
        {"deltas do not chain", LanguageId::c, "int a = 1;\n", LanguageId::c, "int a = 1;\n", 12},
        {"cache from another text", LanguageId::c, "int a = 1;\n", LanguageId::c, "/* a = 1 */", 11},
    };
    for (const Case& c : cases) {
        SyntaxEngine engine;
        Document doc{Rope(c.cached_text), c.cached_language};
        (void)analyse_syntax_for_job(engine, doc.job(std::nullopt));
        ASSERT_TRUE(doc.cache->parse) << c.name;
        doc.text = Rope(c.base_text);
        doc.language = c.language;
        TextDelta delta = doc.edit(c.base_text.size(), 0, "\nint b;\n");
        delta.base_len = c.base_len;
        const auto result = analyse_syntax_for_job(engine, doc.job(std::vector<TextDelta>{delta}));
        expect_same_analysis(result, fresh_analysis(doc), c.name);
        ASSERT_TRUE(doc.cache->parse) << c.name;
        EXPECT_EQ(doc.cache->parse->trees.language(), c.language) << c.name;
    }
}

TEST(SyntaxReparse, CacheIsDroppedWhenNoTreeIsBuilt) {
    SyntaxEngine engine;
    Document doc{Rope("int a;\n"), LanguageId::c};
    (void)analyse_syntax_for_job(engine, doc.job(std::nullopt));
    ASSERT_TRUE(doc.cache->parse);
    // Raku has no tree: the C trees must not survive to meet a later C job on another text.
    doc.language = LanguageId::raku;
    (void)analyse_syntax_for_job(engine, doc.job(std::vector<TextDelta>{doc.edit(0, 0, "my $x;\n")}));
    EXPECT_FALSE(doc.cache->parse);
    // A parse stopped by the time bound leaves nothing to reparse from either.
    doc.language = LanguageId::c;
    (void)analyse_syntax_for_job(engine, doc.job(std::nullopt));
    ASSERT_TRUE(doc.cache->parse);
    engine.set_parse_time_limit(std::chrono::milliseconds{0});
    std::string large;
    for (int i = 0; i < 20000; ++i) large += "int f" + std::to_string(i) + "(void) { return 1; }\n";
    doc.text = Rope(large);
    const auto stopped = analyse_syntax_for_job(engine, doc.job(std::nullopt));
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->warnings.size(), 1u);
    EXPECT_FALSE(doc.cache->parse);
}

// The trees of a text from the cache's size on stay through every analysis but a Replace All: the
// edits after an open or a language change are mended from them, and so are many edits close
// together (typing while an analysis runs); a batch spread over the text leaves none, and its next
// edit parses afresh and keeps them again. Every result is that of a parse from scratch.
TEST(SyntaxReparse, TreesOfALargeTextStayUnlessAReplaceAllSpreadOverIt) {
    SyntaxEngine engine;
    Document doc{Rope(repeated("static int add(int a, int b) {\n    return a + b; // sum\n}\n", 8)), LanguageId::c};
    doc.cache->idle_trees_dropped_from = 200;
    ASSERT_GE(doc.text.size(), doc.cache->idle_trees_dropped_from);
    const auto expect_step = [&](const std::optional<std::vector<TextDelta>>& edits, bool kept, bool mended,
                                 const std::string& step) {
        const SplitSyntaxAnalysis result = analyse_and_split_for_job(engine, doc.job(edits));
        expect_same_result(result, fresh_analysis(doc), TextSource(doc.text), step);
        EXPECT_EQ(doc.cache->parse.has_value(), kept) << step;
        EXPECT_EQ(result.mended_lines.has_value(), mended) << step;
    };
    expect_step(std::nullopt, true, false, "opened");
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "int x;\n")}, true, true, "first edit");
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "/* c */\n")}, true, true, "second edit");
    // A batch of an edit on every line of the text, then as many on its first line.
    const auto batch = [&](bool spread) {
        std::vector<TextDelta> edits;
        for (std::size_t line = 0; edits.size() <= SyntaxParseCache::most_edits_kept; ++line)
            edits.push_back(doc.edit(doc.text.line_start(spread ? line % doc.text.line_count() : 0), 0, " "));
        return edits;
    };
    expect_step(batch(true), false, true, "replaced all");
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "int y;\n")}, true, false, "edit after the batch");
    expect_step(batch(false), true, true, "many edits close together");
    doc.language = LanguageId::cpp;
    expect_step(std::nullopt, true, false, "language changed");
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "int z;\n")}, true, true, "edit after the change");
    // A smaller text keeps the trees of a Replace All too.
    doc.cache->idle_trees_dropped_from = doc.text.size() * 2;
    expect_step(batch(true), true, true, "smaller than the bound");
}

// The trees of a large text stay until the document has had no analysis for `idle_trees_kept_for`,
// counted from its last one: an edit within the interval is mended from them, the first after it
// parses afresh; a smaller text's trees are never timed. Each result equals a parse from scratch.
// Time moves only on the test's clock.
TEST(SyntaxReparse, TreesOfALargeTextAreDroppedOnceItHasBeenIdle) {
    ManualClock clock;
    Document doc{Rope(repeated("int add(int a, int b) {\n    return a + b; /* sum */\n}\n", 8)), LanguageId::c};
    doc.cache->idle_trees_dropped_from = 200;
    ASSERT_GE(doc.text.size(), doc.cache->idle_trees_dropped_from);
    const auto links = std::make_shared<LinkScanCache>();
    std::uint64_t generation = 0;
    std::vector<SyntaxResult> sent;
    SyntaxJobSlices slices(clock, {}, [&](SyntaxResult result) { sent.push_back(std::move(result)); });
    const auto expect_step = [&](const std::optional<std::vector<TextDelta>>& edits, bool mended,
                                 const std::string& step) {
        SyntaxJob job = doc.job(edits);
        job.link_cache = links;
        job.generation = ++generation;
        sent.clear();
        slices.run(std::vector<SyntaxJob>{std::move(job)}, [] { return std::vector<SyntaxJob>{}; });
        ASSERT_EQ(sent.size(), 1u) << step;
        const SyntaxResult& result = sent.front();
        const auto fresh = fresh_analysis(doc);
        ASSERT_TRUE(result.outcome && result.split && fresh) << step;
        EXPECT_EQ(result.split->lines, split_syntax_spans(TextSource(doc.text), *fresh).lines) << step;
        EXPECT_EQ(result.outcome->folds, fresh->folds) << step;
        EXPECT_EQ(result.outcome->outline, fresh->outline) << step;
        EXPECT_EQ(result.mended_lines.has_value(), mended) << step;
        EXPECT_TRUE(doc.cache->parse) << step;
    };
    const Duration interval = idle_trees_kept_for;
    const Duration just_short = interval - std::chrono::seconds(1);

    expect_step(std::nullopt, false, "opened");
    EXPECT_EQ(slices.next_idle_trees(), clock.now() + interval);
    clock.advance(just_short);
    slices.drop_idle_trees();
    EXPECT_TRUE(doc.cache->parse) << "kept within the interval";
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "/*")}, true, "first edit, within the interval");
    EXPECT_EQ(slices.next_idle_trees(), clock.now() + interval) << "counted from the last analysis";
    clock.advance(just_short);
    slices.drop_idle_trees();
    EXPECT_TRUE(doc.cache->parse) << "more than the interval after the open, less after the edit";
    clock.advance(std::chrono::seconds(1));
    slices.drop_idle_trees();
    EXPECT_FALSE(doc.cache->parse) << "dropped once idle";
    EXPECT_FALSE(slices.next_idle_trees());
    expect_step(std::vector<TextDelta>{doc.edit(doc.text.size(), 0, "*/\n")}, false, "first edit after the drop");
    expect_step(std::vector<TextDelta>{doc.edit(0, 2, "")}, true, "the edit after it");

    // Below the bound nothing is timed: the trees of a smaller text outlast any interval.
    doc.cache->idle_trees_dropped_from = doc.text.size() + 64;
    expect_step(std::vector<TextDelta>{doc.edit(0, 0, "int x;\n")}, true, "smaller than the bound");
    clock.advance(interval * 2);
    slices.drop_idle_trees();
    EXPECT_TRUE(doc.cache->parse);
    EXPECT_FALSE(slices.next_idle_trees());
}

}  // namespace
}  // namespace quillmark
