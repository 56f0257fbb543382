/*
 * Writes a print layout as a PDF 1.4 document in Courier, passing the bytes to a sink as they are
 * made. write_courier_pdf builds the text of each page and hands finished objects to PdfOutput,
 * which counts bytes and notes where each object starts. Those offsets become the cross-reference
 * table at the end, so all output has to go through PdfOutput. Writing stops at the first call
 * that the sink refuses.
 */
#include "printing/courier_pdf.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <vector>

#include "quillmark/base/utf8.hpp"

namespace quillmark::printing_detail {

namespace {

struct WinAnsiExtra {
    char32_t scalar;
    unsigned char byte;
};

// The bytes 0x80 to 0x9F of WinAnsiEncoding that are not Latin-1.
constexpr std::array<WinAnsiExtra, 27> winansi_extras{{
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// A PDF literal string of the WinAnsi bytes; bytes outside printable ASCII as octal escapes.
void append_literal(std::string& out, std::string_view utf8) {
    out += '(';
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Scalar decoded = decode_utf8_at(utf8, i);
        i += decoded.length;
        // Each decoded scalar gives exactly one byte, with a question mark for those the encoding
        // lacks, so columns stay aligned in the fixed-width font.
        const auto byte = static_cast<unsigned char>(winansi_byte(decoded.value));
        if (byte == '(' || byte == ')' || byte == '\\') {
            // Unescaped, a parenthesis could end the string early and a backslash would start an
            // escape.
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Three digits are always written, so a digit that follows in the text is not read as
            // part of the escape. The byte 0xE9 becomes \351.
            out += fmt::format("\\{:03o}", byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += ')';
}

// The title as UTF-16BE with a byte-order mark, in hexadecimal.
std::string title_string(std::string_view title) {
    std::string out = "<FEFF";
    for (std::size_t i = 0; i < title.size();) {
        const Utf8Scalar decoded = decode_utf8_at(title, i);
        i += decoded.length;
        char32_t c = decoded.value;
        // Scalars above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += fmt::format("{:04X}{:04X}", 0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF));
        } else {
            out += fmt::format("{:04X}", static_cast<std::uint32_t>(c));
        }
    }
    out += '>';
    return out;
}

// Fixed notation avoids exponents, which PDF numbers do not allow. Trailing zeros go first and
// then a bare point: 12.5 gives "12.5", and 10 goes from "10.0000" through "10." to "10".
std::string number(float value) {
    std::string text = fmt::format("{:.4f}", value);
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

// Keeps a reference to the sink, which must therefore outlive it. Objects may be written in any
// order, but each number below the highest one used must be written before finish, or its table
// entry would hold offset 0.
class PdfOutput {
public:
    explicit PdfOutput(const PdfSink& sink) : sink_(sink) {}

    bool put(std::string_view bytes) {
        offset_ += bytes.size();
        return sink_(bytes);
    }
    // Records where object `id` starts and writes it.
    bool object(std::size_t id, std::string_view body) {
        if (offsets_.size() <= id) offsets_.resize(id + 1, 0);
        offsets_[id] = offset_;
        return put(fmt::format("{} 0 obj\n", id)) && put(body) && put("\nendobj\n");
    }
    bool finish(std::size_t info_id) {
        // Taken before the table is written, because startxref must give the table's own position.
        const std::size_t xref = offset_;
        std::string out = fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets_.size());
        // Each entry must be exactly 20 bytes long, which is why there is a space before the line
        // break.
        for (std::size_t id = 1; id < offsets_.size(); ++id) out += fmt::format("{:010} 00000 n \n", offsets_[id]);
        out += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n", offsets_.size(),
                           info_id, xref);
        return put(out);
    }

private:
    const PdfSink& sink_;
    std::size_t offset_ = 0;
    // Starts with a slot for object 0, which the format reserves as the head of the free list.
    std::vector<std::size_t> offsets_{0};
};

}  // namespace

// Control characters, tabs included, are not in either range and become question marks.
char winansi_byte(char32_t c) {
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (const WinAnsiExtra& extra : winansi_extras) {
        if (extra.scalar == c) return static_cast<char>(extra.byte);
    }
    return '?';
}

bool write_courier_pdf(const PrintLayout& layout, std::string_view title, const PdfSink& sink) {
    // Objects: 1 catalog, 2 page tree, 3 font, 4 information, then each page and its contents.
    constexpr std::size_t first_page_id = 5;
    const PrintGeometry& g = layout.geometry;
    PdfOutput out(sink);
    // The four bytes above 0x7F in the comment line tell transfer programs that the content is
    // binary.
    if (!out.put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")) return false;
    if (!out.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")) return false;
    if (!out.object(4, "<< /Title " + title_string(title) + " /Producer (Quillmark) >>")) return false;
    const std::string x = number(g.margin_left);
    std::string kids;
    std::string content;
    for (std::size_t index = 0; index < layout.pages.size(); ++index) {
        const PrintPage& page = layout.pages[index];
        content = fmt::format("BT\n/F1 {} Tf\n{} TL\n", number(g.font_size), number(g.line_height));
        // Sets an absolute position for each line, so a skipped header or row does not shift the
        // others. PDF measures y upwards from the bottom edge.
        const auto place = [&](float y, std::string_view text) {
            content += fmt::format("1 0 0 1 {} {} Tm\n", x, number(y));
            append_literal(content, text);
            content += " Tj\n";
        };
        if (!page.header.empty()) place(g.page_height - g.margin_top, page.header);
        // The band is reserved for the whole layout, even on a page whose header is empty. With
        // height 842, top margin 50 and line height 12, the body starts at 780 and its third row
        // lies at 756.
        const float body_top = g.page_height - g.margin_top - (g.header_band ? g.line_height : 0.0F);
        std::size_t k = 0;
        for (const PrintRow& row : page_rows(layout, page)) {
            place(body_top - static_cast<float>(k) * g.line_height, printed_row_text(layout, row));
            ++k;
        }
        if (!page.footer.empty()) place(g.margin_bottom, page.footer);
        content += "ET\n";
        // Each page takes two numbers: the first is object 5 with its contents in 6, the second 7
        // and 8.
        const std::size_t page_id = first_page_id + 2 * index;
        kids += fmt::format("{} 0 R ", page_id);
        if (!out.object(page_id, fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font "
                                             "<< /F1 3 0 R >> >> /Contents {} 0 R >>",
                                             number(g.page_width), number(g.page_height), page_id + 1))) {
            return false;
        }
        if (!out.object(page_id + 1,
                        fmt::format("<< /Length {} >>\nstream\n", content.size()) + content + "endstream")) {
            return false;
        }
    }
    // The page tree comes after the pages because its list of children is gathered while they are
    // written.
    if (!out.object(2, fmt::format("<< /Type /Pages /Kids [ {}] /Count {} >>", kids, layout.pages.size())))
        return false;
    if (!out.object(1, "<< /Type /Catalog /Pages 2 0 R >>")) return false;
    return out.finish(4);
}

}  // namespace quillmark::printing_detail
