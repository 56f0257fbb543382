#include "quillmark/panels/markdown_parse.hpp"

#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

constexpr std::size_t none = std::string_view::npos;

bool is_blank_byte(char c) { return c == ' ' || c == '\t'; }

bool is_blank_line(std::string_view line) { return std::ranges::all_of(line, is_blank_byte); }

// What one line shows of the structure cmark will build around it.
struct LineShape {
    // Block-quote and list-item markers at its start, and the columns of blanks among them.
    std::size_t markers = 0;
    std::size_t blank_columns = 0;
    std::size_t pipes = 0;
    std::size_t image_openers = 0;
    std::size_t closing_brackets = 0;
    // Columns of a delimiter row ("|---|:-:|"), 0 when the line is none.
    std::size_t delimiter_columns = 0;
};

// Whether what follows the markers could be a table's delimiter row: pipes, hyphens, colons and
// blanks with a hyphen; its columns are the runs of hyphens between pipes.
std::size_t delimiter_columns(std::string_view content) {
    std::size_t columns = 0;
    bool hyphen_in_cell = false;
    for (const char c : content) {
        if (c == '-') {
            if (!hyphen_in_cell) ++columns;
            hyphen_in_cell = true;
        } else if (c == '|') {
            hyphen_in_cell = false;
        } else if (c != ':' && !is_blank_byte(c)) {
            return 0;
        }
    }
    return columns;
}

LineShape line_shape(std::string_view line) {
    LineShape shape;
    // A marker character whose rest of the line is a thematic break opens no list item: the last
    // other printable byte and the count of each of "-" and "*".
    std::array<std::size_t, 2> last_other{none, none};
    std::array<std::size_t, 2> count{0, 0};
    constexpr std::array<char, 2> break_bytes{'-', '*'};
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '|') ++shape.pipes;
        if (c == ']') ++shape.closing_brackets;
        if (c == '!' && i + 1 < line.size() && line[i + 1] == '[') ++shape.image_openers;
        if (is_blank_byte(c)) continue;
        for (std::size_t k = 0; k < break_bytes.size(); ++k) {
            if (c == break_bytes[k]) {
                ++count[k];
            } else {
                last_other[k] = i;
            }
        }
    }
    std::array<std::size_t, 2> seen{0, 0};
    const auto followed_by_blank = [&](std::size_t at) { return at == line.size() || is_blank_byte(line[at]); };
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ') {
            ++shape.blank_columns;
            ++i;
        } else if (c == '\t') {
            shape.blank_columns += 4;
            ++i;
        } else if (c == '>') {
            ++shape.markers;
            ++i;
        } else if ((c == '-' || c == '*' || c == '+') && followed_by_blank(i + 1)) {
            if (c != '+') {
                const std::size_t k = c == '-' ? 0 : 1;
                const bool thematic_break = (last_other[k] == none || last_other[k] < i) && count[k] - seen[k] >= 3;
                if (thematic_break) break;
                ++seen[k];
            }
            ++shape.markers;
            ++i;
        } else if (c >= '0' && c <= '9') {
            std::size_t end = i;
            while (end < line.size() && end - i < 9 && line[end] >= '0' && line[end] <= '9') ++end;
            if (end == line.size() || (line[end] != '.' && line[end] != ')') || !followed_by_blank(end + 1)) break;
            ++shape.markers;
            i = end + 1;
        } else {
            break;
        }
    }
    shape.delimiter_columns = delimiter_columns(line.substr(i));
    return shape;
}

// The lines between blank lines: every paragraph cmark parses inline, and every table, lies in one.
struct Run {
    std::size_t start = 0;
    std::size_t bytes = 0;
    std::uint64_t image_openers = 0;
    std::uint64_t closing_brackets = 0;
    // The first line over the column bound, which a delimiter row below would make cmark parse as a row.
    std::size_t wide_line = none;
    // The columns of the table the run holds, 0 before its delimiter row.
    std::size_t table_columns = 0;

    [[nodiscard]] bool walks_too_far() const {
        return image_openers * closing_brackets > markdown_image_walk_per_byte * static_cast<std::uint64_t>(bytes);
    }
};

}  // namespace

std::size_t markdown_parse_bound(std::string_view markdown) {
    Run run;
    std::size_t nesting_seen = 0;
    std::size_t filled_cells = 0;
    // Cutting at a line keeps the lines of its run before it, unless those alone walk too far.
    const auto cut = [&run](std::size_t at) { return run.walks_too_far() ? run.start : at; };
    std::size_t start = 0;
    while (start < markdown.size()) {
        // cmark ends a line at LF, CR or CR LF.
        std::size_t end = markdown.find_first_of("\r\n", start);
        if (end == none) end = markdown.size();
        std::size_t next = end;
        if (next < markdown.size()) next += markdown.substr(next).starts_with("\r\n") ? 2 : 1;
        const std::string_view line = markdown.substr(start, end - start);
        if (is_blank_line(line)) {
            if (run.walks_too_far()) return run.start;
            run = Run{next};
            start = next;
            continue;
        }
        const LineShape shape = line_shape(line);
        // Indentation continues at most the containers already open, two columns each at least.
        const std::size_t nesting = shape.markers + std::min(shape.blank_columns / 2, nesting_seen);
        if (nesting > markdown_nesting_limit) return cut(start);
        nesting_seen = std::max(nesting_seen, nesting);
        const bool wide = shape.pipes > markdown_table_column_limit;
        if (run.table_columns == 0 && shape.delimiter_columns > 0) {
            if (run.wide_line != none) return cut(run.wide_line);
            if (wide) return cut(start);
            run.table_columns = shape.delimiter_columns;
        } else if (run.table_columns > 0) {
            if (wide) return cut(start);
            // A row has at least one cell less than its pipes.
            const std::size_t written = std::max<std::size_t>(1, shape.pipes > 0 ? shape.pipes - 1 : 0);
            if (run.table_columns > written) filled_cells += run.table_columns - written;
            if (filled_cells > markdown_filled_cell_limit) return cut(start);
        } else if (wide && run.wide_line == none) {
            run.wide_line = start;
        }
        run.bytes += next - start;
        run.image_openers += shape.image_openers;
        run.closing_brackets += shape.closing_brackets;
        start = next;
    }
    return run.walks_too_far() ? run.start : markdown.size();
}

MarkdownTree parse_markdown(std::string_view markdown, int options) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    MarkdownTree tree;
    tree.parser.reset(cmark_parser_new(options));
    for (const char* name : {"table", "strikethrough", "tasklist"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
            cmark_parser_attach_syntax_extension(tree.parser.get(), extension);
        }
    }
    const std::size_t bound = markdown_parse_bound(markdown);
    cmark_parser_feed(tree.parser.get(), markdown.data(), bound);
    tree.document.reset(cmark_parser_finish(tree.parser.get()));
    if (bound < markdown.size()) {
        // A literal is a C string: a NUL would end it early.
        std::string rest;
        for (const char c : utf8_lossy(markdown.substr(bound))) {
            if (c == '\0') {
                rest += "\uFFFD";
            } else {
                rest.push_back(c);
            }
        }
        if (!rest.ends_with('\n')) rest.push_back('\n');
        cmark_node* block = cmark_node_new(CMARK_NODE_CODE_BLOCK);
        cmark_node_set_literal(block, rest.c_str());
        cmark_node_append_child(tree.document.get(), block);
    }
    return tree;
}

}  // namespace quillmark
