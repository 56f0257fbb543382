/*
 * Compares recovery_spans with a slower reference that is simple enough to check by eye. Random
 * texts are parsed with Tree-sitter, both ways are run on the tree, whole and limited to spans,
 * and the results must be equal in content and order. Then the text is edited, the old tree is
 * told of the edit, and the reparsed tree goes through the same comparison.
 */
#include "../../src/syntax/recovery_spans.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../src/syntax/grammar_table.hpp"
#include "../../src/syntax/tree_passes.hpp"
#include "test_random.hpp"

namespace quillmark::syntax_detail {
namespace {

using ByteSpan = std::pair<std::size_t, std::size_t>;

// The plain way to find the same: the token after each node sought from the root, and a walk of
// each span of its own.
std::size_t token_end_from_root(TSNode root, std::size_t at) {
    // Each round goes down from the root to the first leaf that ends after the offset. An extra,
    // such as a comment, moves the offset to its end and the search starts again. With a node
    // ending at 5, a comment at 5 to 12 and a token at 13 to 14, the rounds reach 12 and then 14.
    while (true) {
        TSNode token = root;
        while (ts_node_child_count(token) > 0) {
            const TSNode child = ts_node_first_child_for_byte(token, static_cast<uint32_t>(at));
            // No child ends after the offset, so there is no further token and the offset itself
            // is the answer.
            if (ts_node_is_null(child)) return at;
            token = child;
        }
        const std::size_t end = ts_node_end_byte(token);
        // A leaf that does not end past the offset would make no progress and loop forever, so it
        // ends the search too. The max keeps the result from falling before the offset.
        if (end <= at || !ts_node_is_extra(token)) return std::max(at, end);
        at = end;
    }
}

// A null span list asks for the whole tree, and otherwise only nodes that meet one of the spans
// are looked at.
std::vector<ByteSpan> plain_recovery_spans(const TSTree* tree, const std::vector<ByteSpan>* within) {
    std::vector<ByteSpan> found;
    const TSNode root = ts_tree_root_node(tree);
    if (!ts_node_has_error(root)) return found;
    const auto take = [&](TSNode node, const TSTreeCursor&) {
        if (ts_node_is_error(node) || ts_node_is_missing(node))
            found.emplace_back(ts_node_start_byte(node), token_end_from_root(root, ts_node_end_byte(node)));
    };
    if (within) {
        for (const auto& [start, end] : *within) for_each_node_meeting(root, start, end, take);
        // A node that meets several spans is taken once for each of them, so the list is sorted to
        // bring the copies together before they are removed. The whole-tree walk below visits a
        // node once and needs neither step.
        std::ranges::sort(found);
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    TSTreeCursor cursor = ts_tree_cursor_new(root);
    while (true) {
        const TSNode node = ts_tree_cursor_current_node(&cursor);
        // An error or missing node is taken and not entered, so errors nested inside it add no
        // spans of their own. Other nodes are entered only if they hold an error somewhere below.
        if (ts_node_is_error(node) || ts_node_is_missing(node)) {
            take(node, cursor);
        } else if (ts_node_has_error(node) && ts_tree_cursor_goto_first_child(&cursor)) {
            continue;
        }
        // Climbs until some ancestor has a next sibling. When there is no parent left the walk is
        // back at the root, and the cursor must be freed here because this is the one way out of
        // the loop.
        while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
            if (!ts_tree_cursor_goto_parent(&cursor)) {
                ts_tree_cursor_delete(&cursor);
                return found;
            }
        }
    }
}

// The C library allocates the tree, so unique_ptr has to release it with ts_tree_delete. This also
// covers the early returns of the test.
struct TreeDelete {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct ParserDelete {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
using Tree = std::unique_ptr<TSTree, TreeDelete>;

struct Sample {
    LanguageId language;
    std::vector<std::string> pieces;  // sound and broken, joined at random
};

// Texts of many errors, each made of the pieces at random; edited and reparsed, so that the trees
// also hold nodes a reparse took from the tree before. Spans are sought in each tree whole and
// within spans at random, one to many, some meeting and some nesting.
TEST(RecoverySpans, MatchSeekingEachTokenFromTheRoot) {
    const std::vector<Sample> samples = {
        {LanguageId::c,
         {"int f(int a) { return a; }\n", "int x = (1;\n", "x = ;\n", "if (a { b(); }\n", "}\n", "{\n", "/* c */ ",
          "// line\n", "struct s { int a; ;\n", "#define N (\n", "return return;\n", "\"open\n", "f(1, 2,);\n",
          "int;\n", "#if X\n", "#endif\n"}},
        {LanguageId::toml,
         {"[table]\n", "key = 1\n", "[broken\n", "= value\n", "k = [1, 2\n", "x = \"open\n", "# note\n", "[[arr]]\n",
          "a.b = {c = 1\n", "key = \n", "]\n", "t = 1979-05-27\n", "\n"}},
        {LanguageId::json,
         {"{", "}", "[", "]", "\"k\": 1", ",", ":", "\"open", "true", "nul", "1.5e", "\n", " ", "{\"a\": [1, 2]}"}},
        {LanguageId::python,
         {"def f(a):\n    return a\n", "def g(:\n", "    x = (1\n", "class C:\n", "    pass\n", "if x\n", "  y = 1\n",
          "# c\n", "print(a b)\n", "\"\"\"open\n", "lambda: \n", "\n", "else:\n"}},
        {LanguageId::java_script,
         {"function f(a) { return a; }\n", "let x = (1;\n", "if (a { b(); }\n", "}\n", "{\n", "/* c */ ", "// line\n",
          "`open ${\n", "class A { m( }\n", "x => ;\n", "const = 3;\n"}},
    };
    const testing::RandomRun run(12);
    // One generator serves all the languages in turn, so the texts of a later sample depend on the
    // draws made for the earlier ones.
    std::mt19937_64 random(run.seed);
    for (const Sample& sample : samples) {
        const grammars::GrammarRecord* grammar = grammars::grammar_for(sample.language);
        ASSERT_TRUE(grammar) << language_display_name(sample.language);
        std::unique_ptr<TSParser, ParserDelete> parser(ts_parser_new());
        ASSERT_TRUE(ts_parser_set_language(parser.get(), grammar->load()));
        for (int i = 0; i < run.iterations; ++i) {
            std::string text;
            const int count = 20 + static_cast<int>(random() % 200);
            for (int k = 0; k < count; ++k) text += sample.pieces[random() % sample.pieces.size()];
            Tree tree(ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<uint32_t>(text.size())));
            for (int reparse = 0; reparse < 3; ++reparse) {
                const std::string context = std::string(language_display_name(sample.language)) + ":\n" + text;
                EXPECT_EQ(recovery_spans(tree.get()), plain_recovery_spans(tree.get(), nullptr)) << context;
                for (const int spans : {1, 3, 40}) {
                    std::vector<ByteSpan> within;
                    for (int k = 0; k < spans; ++k) {
                        // The start may equal the text's size, and lengths run from 0 to size /
                        // spans. For 400 bytes and 40 spans that is 0 to 10 bytes, so empty spans
                        // occur, and the min cuts a span off at the end of the text.
                        const std::size_t from = random() % (text.size() + 1);
                        within.emplace_back(from, std::min(text.size(), from + random() % (1 + text.size() / spans)));
                    }
                    std::ranges::sort(within);
                    EXPECT_EQ(recovery_spans(tree.get(), &within), plain_recovery_spans(tree.get(), &within))
                        << context << "\nwithin " << spans << " spans";
                }
                // Stops at the first text that fails, since its whole source is printed with each
                // failure.
                if (::testing::Test::HasFailure()) return;
                // An edit: a piece put in at random, and the tree reparsed from the edited one.
                const std::string& piece = sample.pieces[random() % sample.pieces.size()];
                const std::size_t at = random() % (text.size() + 1);
                // Gives the zero-based row and the column in bytes. For "ab\ncd" and offset 4 the
                // last line feed before it is at 2, so the line starts at 3 and the result is row
                // 1, column 1. Offset 0 is set apart because pos - 1 would wrap around.
                const auto row_column = [&](std::size_t pos) {
                    std::size_t line_start = 0;
                    if (const std::size_t feed = pos == 0 ? std::string::npos : text.rfind('\n', pos - 1);
                        feed != std::string::npos)
                        line_start = feed + 1;
                    const auto row = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n');
                    return TSPoint{static_cast<uint32_t>(row), static_cast<uint32_t>(pos - line_start)};
                };
                const TSPoint start = row_column(at);
                text.insert(at, piece);
                // An insertion removes nothing, so start and old end are the same. The new end
                // must be computed after the insert, as row_column reads the text by reference.
                const TSInputEdit edit{static_cast<uint32_t>(at),
                                       static_cast<uint32_t>(at),
                                       static_cast<uint32_t>(at + piece.size()),
                                       start,
                                       start,
                                       row_column(at + piece.size())};
                // The old tree must be shifted to the new offsets before the reparse, or the
                // parser would match its nodes to the wrong bytes.
                ts_tree_edit(tree.get(), &edit);
                // The new tree is parsed before reset frees the old one, which the parser still
                // reads.
                tree.reset(
                    ts_parser_parse_string(parser.get(), tree.get(), text.data(), static_cast<uint32_t>(text.size())));
            }
        }
    }
}

}  // namespace
}  // namespace quillmark::syntax_detail
