/*
 * Turns a document and its print preferences into positioned rows and pages, without touching a
 * font or an output file. layout_print_document first fixes the geometry and the line number
 * gutter, then feeds the text line by line to layout_print_line, which expands tabs and wraps into
 * rows. Once the row count is known, the rows are divided into pages and the header and footer
 * texts are expanded. The writers later fetch a page's rows with page_rows and add the line
 * numbers with printed_row_text.
 */
#include "quillmark/printing/print_layout.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "quillmark/base/utf8.hpp"

namespace quillmark {

// Gives the number of fixed-width cells a character takes. ASCII and control characters are
// settled before the slower ICU lookups; a combining accent such as U+0301 takes 0, a wide
// ideograph such as U+4E2D takes 2.
int print_column_width(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return 1;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return 0;
    const auto scalar = static_cast<UChar32>(c);
    const auto category = static_cast<UCharCategory>(u_charType(scalar));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR) return 0;
    const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(scalar, UCHAR_EAST_ASIAN_WIDTH));
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

namespace {

// Collects the row being built for one source line and hands finished rows to the context.
struct LineWalker {
    PrintLayoutContext& context;
    std::size_t line_number;
    std::string row;
    std::size_t row_width = 0;
    bool continuation = false;

    void close_row() {
        context.rows.push_back({std::move(row), line_number, continuation});
        // The string was moved from; clearing it gives it a known empty state for the next row.
        row.clear();
        row_width = 0;
        continuation = true;
    }

    void add(std::string_view bytes, std::size_t width) {
        // The row_width test keeps a character wider than the whole column count from first
        // closing an empty row. A zero-width mark does not overflow a full row, so it stays with
        // the character before it.
        if (context.wrap_long_lines && row_width > 0 && row_width + width > context.text_columns) close_row();
        row.append(bytes);
        row_width += width;
    }
};

}  // namespace

// Appends at least one row for a line, even an empty one. The index is zero-based, the stored line
// number one-based.
void layout_print_line(PrintLayoutContext& context, std::size_t line_index, std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    LineWalker walker{context, line_index + 1, {}};
    walker.row.reserve(context.wrap_long_lines ? std::min(line.size(), context.text_columns * 4) : line.size());
    // Keeps the modulo below from dividing by zero.
    const std::size_t tab_width = std::max<std::size_t>(context.tab_width, 1);
    std::size_t columns = 0;
    std::string encoded;
    for (std::size_t i = 0; i < line.size();) {
        const char byte = line[i];
        if (byte == '\t') {
            // Stops are counted from the start of the source line, not of the wrapped row. At
            // column 5 with a tab width of 4 this gives 3 spaces, reaching column 8. Adding them
            // singly lets a tab wrap partway.
            const std::size_t spaces = tab_width - columns % tab_width;
            for (std::size_t s = 0; s < spaces; ++s) walker.add(" ", 1);
            columns += spaces;
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(byte) < 0x80) {
            // Control bytes stay in the row text but take no columns.
            const std::size_t width = byte >= 0x20 && byte != 0x7F ? 1 : 0;
            walker.add(line.substr(i, 1), width);
            columns += width;
            ++i;
            continue;
        }
        const Utf8Scalar decoded = decode_utf8_at(line, i);
        const auto width = static_cast<std::size_t>(print_column_width(decoded.value));
        if (decoded.well_formed) {
            walker.add(line.substr(i, decoded.length), width);
        } else {
            // Ill-formed bytes print as U+FFFD, so every row is well-formed UTF-8.
            encoded.clear();
            append_utf8(encoded, decoded.value);
            walker.add(encoded, width);
        }
        columns += width;
        i += decoded.length;
    }
    walker.close_row();
}

// Works in points, with a line height of 1.25 times the font size. At 10 pt a line is 12.5 high,
// so a body height of 700 holds 56 lines.
PrintGeometry print_geometry(const PrintPreferences& preferences) {
    PrintGeometry g;
    float short_side = 612.0F;
    float long_side = 792.0F;
    if (preferences.page_format == PageFormat::a4) {
        short_side = 595.0F;
        long_side = 842.0F;
    }
    g.page_width = preferences.landscape ? long_side : short_side;
    g.page_height = preferences.landscape ? short_side : long_side;
    g.margin_left = static_cast<float>(preferences.margin_left_mm) * print_points_per_mm;
    g.margin_right = static_cast<float>(preferences.margin_right_mm) * print_points_per_mm;
    g.margin_top = static_cast<float>(preferences.margin_top_mm) * print_points_per_mm;
    g.margin_bottom = static_cast<float>(preferences.margin_bottom_mm) * print_points_per_mm;
    g.font_size = static_cast<float>(preferences.font_size_pt);
    g.line_height = 1.25F * g.font_size;
    g.header_band = !preferences.header.empty();
    g.footer_band = !preferences.footer.empty();
    const float bands = static_cast<float>(static_cast<int>(g.header_band) + static_cast<int>(g.footer_band));
    const float printable_width = g.page_width - g.margin_left - g.margin_right;
    const float body_height = g.page_height - g.margin_top - g.margin_bottom - bands * g.line_height;
    // The lower bound of 1 matters twice: a negative float must not be converted to an unsigned
    // type, and the page count later divides by this number.
    g.lines_per_page = static_cast<std::size_t>(std::max(1.0F, std::floor(body_height / g.line_height)));
    // A column is taken as 0.6 of the font size, the advance of Courier: at 10 pt a width of 500
    // gives 83 columns.
    g.total_columns = static_cast<std::size_t>(std::max(1.0F, std::floor(printable_width / (0.6F * g.font_size))));
    return g;
}

PrintLayout layout_print_document(const PrintDocumentSource& source, const PrintPreferences& preferences,
                                  const PrintDateTexts& dates) {
    PrintLayout layout;
    layout.geometry = print_geometry(preferences);
    layout.line_count = source.text.line_count();
    if (preferences.line_numbers) {
        // Wide enough for the highest line number plus two blanks: 120 lines need 3 digits and a
        // gutter of 5.
        layout.digits = std::to_string(layout.line_count).size();
        layout.gutter = layout.digits + 2;
    }
    // The comparison avoids an unsigned underflow when the gutter is as wide as the page.
    layout.text_columns =
        layout.geometry.total_columns > layout.gutter ? layout.geometry.total_columns - layout.gutter : 1;

    PrintLayoutContext context{preferences.tab_width, layout.text_columns, preferences.wrap_long_lines, {}};
    context.rows.reserve(layout.line_count);
    // A line that lies within one chunk is laid out from the chunk itself; only a line that
    // crosses a chunk seam is gathered.
    std::string pending;
    std::size_t line_index = 0;
    source.text.for_each_chunk([&](std::string_view chunk) {
        std::size_t start = 0;
        // start may equal the chunk size after a final newline; the search then finds nothing, an
        // empty piece is appended and the loop ends.
        while (start <= chunk.size()) {
            const std::size_t feed = chunk.find('\n', start);
            if (feed == std::string_view::npos) {
                pending.append(chunk.substr(start));
                break;
            }
            if (pending.empty()) {
                layout_print_line(context, line_index, chunk.substr(start, feed - start));
            } else {
                pending.append(chunk.substr(start, feed - start));
                layout_print_line(context, line_index, pending);
                pending.clear();
            }
            ++line_index;
            start = feed + 1;
        }
    });
    // The text after the last newline has no feed to trigger it, so it is laid out here. An empty
    // document thereby still gets one row.
    layout_print_line(context, line_index, pending);
    layout.rows = std::move(context.rows);

    const std::size_t per_page = layout.geometry.lines_per_page;
    // Rounds up: 120 rows at 56 a page give 175 / 56 = 3 pages. The total has to be known before
    // the loop, since the templates may print it.
    const std::size_t total_pages = std::max<std::size_t>(1, (layout.rows.size() + per_page - 1) / per_page);
    layout.pages.reserve(total_pages);
    for (std::size_t n = 1; n <= total_pages; ++n) {
        PrintPage page;
        page.number = n;
        page.header =
            expand_print_template(preferences.header, source.display_name, source.path, dates, n, total_pages);
        page.footer =
            expand_print_template(preferences.footer, source.display_name, source.path, dates, n, total_pages);
        page.first_row = (n - 1) * per_page;
        // The last page takes what is left, in that example 120 - 112 = 8 rows.
        page.row_count = std::min(per_page, layout.rows.size() - page.first_row);
        layout.pages.push_back(std::move(page));
    }
    return layout;
}

// The span points into layout.rows, so the layout must outlive it and its rows must not change
// meanwhile.
std::span<const PrintRow> page_rows(const PrintLayout& layout, const PrintPage& page) {
    return std::span<const PrintRow>(layout.rows).subspan(page.first_row, page.row_count);
}

std::string printed_row_text(const PrintLayout& layout, const PrintRow& row) {
    if (layout.gutter == 0) return row.text;
    std::string out;
    out.reserve(layout.gutter + row.text.size());
    if (row.continuation) {
        out.append(layout.gutter, ' ');
    } else {
        const std::string number = std::to_string(row.line_number);
        out.append(layout.digits - std::min(layout.digits, number.size()), ' ');
        out += number;
        out += "  ";
    }
    out += row.text;
    return out;
}

}  // namespace quillmark
