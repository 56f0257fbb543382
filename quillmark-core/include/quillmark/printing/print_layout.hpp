// The printed page grid: page geometry in PDF points (single precision, as the PDF writer takes
// it), source lines cut into rows of a fixed-pitch grid, rows gathered into pages with their
// expanded header and footer. Columns count Unicode scalar values by their East Asian width; tab
// stops are measured from the start of the source line. Pure: no clock, no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/print_preferences.hpp"
#include "quillmark/printing/print_template.hpp"
#include "quillmark/text/text_source.hpp"

namespace quillmark {

// Millimetres to points: 72 / 25.4 in single precision.
inline constexpr float print_points_per_mm = 2.8346457F;

// What is printed: a snapshot of one document's text (LF line breaks) with its names.
struct PrintDocumentSource {
    std::string display_name;  // also the PDF title and the "$(FILE_NAME)" value
    TextSource text;
    std::optional<std::filesystem::path> path;  // none for a document never saved
};

struct PrintRow {
    std::string text;  // after tab expansion, without line number
    std::size_t line_number = 1;
    bool continuation = false;
    friend bool operator==(const PrintRow&, const PrintRow&) = default;
};

struct PrintLayoutContext {
    std::uint8_t tab_width = 4;
    std::size_t text_columns = 1;
    bool wrap_long_lines = true;
    std::vector<PrintRow> rows;
};

// Columns a character takes: 0 for C0 and C1 controls, combining marks and format characters,
// 2 for East Asian wide and fullwidth characters, 1 for the rest.
[[nodiscard]] int print_column_width(char32_t c);

// Appends the rows of one source line (without its line feed; one trailing CR is dropped).
void layout_print_line(PrintLayoutContext& context, std::size_t line_index, std::string_view line);

struct PrintGeometry {
    float page_width = 0;  // points, after landscape swapped the sides
    float page_height = 0;
    float margin_left = 0;  // points
    float margin_right = 0;
    float margin_top = 0;
    float margin_bottom = 0;
    float font_size = 0;
    float line_height = 0;
    bool header_band = false;  // a non-empty header template reserves a line
    bool footer_band = false;
    std::size_t lines_per_page = 1;
    std::size_t total_columns = 1;
};

// Geometry of normalised preferences.
[[nodiscard]] PrintGeometry print_geometry(const PrintPreferences& preferences);

struct PrintPage {
    std::size_t number = 1;  // 1-based
    std::string header;      // expanded
    std::string footer;
    std::size_t first_row = 0;  // into PrintLayout::rows
    std::size_t row_count = 0;
};

struct PrintLayout {
    PrintGeometry geometry;
    std::size_t line_count = 1;
    std::size_t digits = 0;  // of the line numbers; 0 when they are off
    std::size_t gutter = 0;  // digits + 2, or 0
    std::size_t text_columns = 1;
    std::vector<PrintRow> rows;
    std::vector<PrintPage> pages;
};

// Lays the whole source out; `preferences` must be normalised. Reads the text chunk by chunk.
[[nodiscard]] PrintLayout layout_print_document(const PrintDocumentSource& source, const PrintPreferences& preferences,
                                                const PrintDateTexts& dates);

[[nodiscard]] std::span<const PrintRow> page_rows(const PrintLayout& layout, const PrintPage& page);

// The text placed for a row: with line numbers, the number right-aligned in the gutter's digits and
// two spaces for a first row, the gutter's width in spaces for a continuation.
[[nodiscard]] std::string printed_row_text(const PrintLayout& layout, const PrintRow& row);

}  // namespace quillmark
