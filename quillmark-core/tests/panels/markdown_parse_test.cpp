// Where the text handed to cmark-gfm stops: each bound passed by one line more than it allows,
// and the ordinary shapes near it that must stay whole.
#include "quillmark/panels/markdown_parse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::string_literals;

std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Nested items, each indented two columns deeper than the one it is in.
std::string nested_items(std::size_t depth) {
    // A depth of 3 gives markers at columns 0, 2 and 4. Because a deeper list begins with the same
    // lines, nested_items(32).size() is where the 33rd item's line starts.
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += std::string(2 * i, ' ') + "- item\n";
    return out;
}

// Builds a header, a delimiter row and one body row; two columns give |a|a|, |-|-| and |b|b|.
std::string table(std::size_t columns) {
    return "|" + repeat("a|", columns) + "\n|" + repeat("-|", columns) + "\n|" + repeat("b|", columns) + "\n";
}

TEST(MarkdownParseBound, StopsAtTheLineWhereABoundIsPassed) {
    // Ends with a blank line, so what follows starts a new block and intro.size() is the offset of
    // its first byte.
    const std::string intro = "# Title\n\nSome *text* with [a link](x) and ![an image](y).\n\n";
    constexpr std::size_t all = std::string::npos;
    struct Case {
        const char* name;
        std::string markdown;
        std::size_t bound;  // `all`: the whole text
    };
    // Wider than the column bound, but just a paragraph line until a delimiter row follows it.
    const std::string wide_header = "|" + repeat("a|", 300) + "\n";
    const std::string filled_table = "|" + repeat("a|", 200) + "\n|" + repeat("-|", 200) + "\n";
    // 199 cells filled in for each row of one cell.
    const std::size_t rows_that_fit = markdown_filled_cell_limit / 199;
    // The expected bound is the byte offset where parsing stops, at the start of a line. Quote and
    // list markers share one limit of 32: 20 list markers and 13 quotes make 33. Looking alike is
    // not enough, so blanks before code and the stars of a thematic break do not count. When a
    // paragraph is at fault, the cut goes back to its start, even if a later row would be refused
    // too. In the filled-cell case each "x" row is two bytes, so the cut falls after rows_that_fit
    // of them.
    const std::vector<Case> cases = {
        {"ordinary text", intro + nested_items(5) + table(3) + "> quote\n> > inner\n", all},
        {"quotes at the bound", intro + std::string(32, '>') + " x\n", all},
        {"quotes past the bound", intro + std::string(33, '>') + " x\n" + "more\n", intro.size()},
        {"items at the bound", nested_items(32), all},
        {"items past the bound by indentation", nested_items(33), nested_items(32).size()},
        {"markers of one line", intro + repeat("- ", 20) + repeat("> ", 13) + "x\n", intro.size()},
        {"indented code deep in blanks", "- a\n" + std::string(400, ' ') + "code\n", all},
        {"thematic break of many stars", repeat("* ", 100) + "\n", all},
        {"lines ended by CR", "a\r" + std::string(40, '>') + "\r", 2},
        {"lines ended by CR LF", "a\r\n" + std::string(40, '>') + "\r\n", 3},
        {"table at the column bound", intro + table(255), all},
        {"table past the column bound", intro + table(300), intro.size()},
        {"wide paragraph line above a delimiter row", intro + wide_header + "text\n|-|\n", intro.size()},
        {"wide line with no table", intro + wide_header + "text\n\n|-|\n", all},
        {"wide row in a table", intro + table(2) + wide_header, intro.size() + table(2).size()},
        {"short rows up to the filled-cell bound", filled_table + repeat("x\n", rows_that_fit), all},
        {"short rows past the filled-cell bound", filled_table + repeat("x\n", rows_that_fit + 5),
         filled_table.size() + 2 * rows_that_fit},
        {"images and links of a paragraph", intro + repeat("![i](u) [l](v) ", 100) + "\n", all},
        {"open image openers before links", intro + repeat("![", 2000) + repeat("[]()", 2000) + "\n\nafter\n",
         intro.size()},
        {"open image openers of a paragraph before a wide row",
         intro + repeat("![", 2000) + repeat("[]()", 2000) + "\n" + table(2) + wide_header, intro.size()},
    };
    for (const Case& c : cases) {
        const std::size_t expected = c.bound == all ? c.markdown.size() : c.bound;
        EXPECT_EQ(markdown_parse_bound(c.markdown), expected) << c.name;
    }
}

// Past the bound the text is the document's last block, a code block of the text as written.
TEST(MarkdownParseBound, TheRestIsOneCodeBlockOfTheTextAsWritten) {
    // Forty quote markers pass the bound on the first line, so the rest begins there. The s suffix
    // keeps the NUL inside the literal, and the missing final newline checks that one is added.
    const std::string rest = std::string(40, '>') + " x\n" + "[[[\0\xff]\n"s + "end";
    const MarkdownTree tree = parse_markdown("# Title\n\n" + rest, CMARK_OPT_DEFAULT);
    // The nodes belong to the tree, which must outlive these pointers.
    cmark_node* heading = cmark_node_first_child(tree.document.get());
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(cmark_node_get_type(heading), CMARK_NODE_HEADING);
    cmark_node* block = cmark_node_next(heading);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cmark_node_get_type(block), CMARK_NODE_CODE_BLOCK);
    // No sibling after the code block means the lines after the cut were not parsed as blocks of
    // their own.
    EXPECT_EQ(cmark_node_next(block), nullptr);
    // The NUL and the invalid byte 0xFF each become U+FFFD. A NUL left in place would end the C
    // string early and lose the text after it.
    EXPECT_EQ(std::string(cmark_node_get_literal(block)), std::string(40, '>') + " x\n[[[\uFFFD\uFFFD]\nend\n");
}

}  // namespace
}  // namespace quillmark
