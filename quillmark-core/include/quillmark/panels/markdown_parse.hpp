// The one way Markdown reaches cmark-gfm: CommonMark with the tables, strikethrough and task-list
// extensions, handed only the text cmark parses in linear time. Container nesting, the width of a
// table and the cells it fills in, and image openers left open before links each have a bound;
// from the line (or the paragraph) where one is passed, the text stays out of cmark and ends the
// document as one code block of the text as written. Byte offsets; pure; any thread.
#pragma once

#include <cmark-gfm.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace quillmark {

// Block quotes and list items open on one line, counting those its indentation continues.
inline constexpr std::size_t markdown_nesting_limit = 32;
// Cells of a line in or above a table's delimiter row.
inline constexpr std::size_t markdown_table_column_limit = 256;
// Cells the tables of a document fill in for rows shorter than their header.
inline constexpr std::size_t markdown_filled_cell_limit = 131'072;
// Image openers times closing brackets between blank lines, per byte of them: each link cmark
// makes walks back over every image opener still open before it.
inline constexpr std::size_t markdown_image_walk_per_byte = 32;

// The length of the longest start of the text, in whole lines, that stays within the bounds: the
// text's size when all of it does.
[[nodiscard]] std::size_t markdown_parse_bound(std::string_view markdown);

struct CmarkParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct CmarkNodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct CmarkIterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};
struct CmarkTextDeleter {
    void operator()(char* text) const { std::free(text); }
};

// A parse with the extensions attached; the parser lives as long as the tree, since the HTML
// renderer asks it for the extensions.
struct MarkdownTree {
    std::unique_ptr<cmark_parser, CmarkParserDeleter> parser;
    std::unique_ptr<cmark_node, CmarkNodeDeleter> document;
};

// The text up to markdown_parse_bound parsed with `options` (CMARK_OPT_…), the rest, if any, as
// the document's last block: a code block holding it (ill-formed UTF-8 and NUL as U+FFFD).
[[nodiscard]] MarkdownTree parse_markdown(std::string_view markdown, int options);

}  // namespace quillmark
