// The printed grid: a table of single-line cases (tabs, wide and zero-width characters,
// wrapping), the page geometry of the paper and margin settings, and whole documents laid out
// from rope snapshots whose chunks split lines.
#include "quillmark/printing/print_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmark {
namespace {

// One source line with its layout settings and the row texts expected from it. The texts hold no
// gutter, which is added when a row is printed.
struct LineCase {
    const char* name;
    std::string line;
    std::size_t text_columns;
    std::uint8_t tab_width;
    bool wrap;
    std::vector<std::string> rows;
};

// Wrapping counts columns, not bytes or characters: wide characters take two, combining marks and
// controls none, and a tab as many as lead to the next stop, counted from the start of the source
// line.
TEST(PrintLayoutLine, RowsOfOneSourceLine) {
    const std::string cjk = "\xE4\xB8\xAD";      // U+4E2D, wide
    const std::string acute = "\xCC\x81";        // U+0301, combining
    const std::string full_a = "\xEF\xBC\xA1";   // U+FF21, fullwidth
    const std::string soft_hyphen = "\xC2\xAD";  // U+00AD, format character
    // In the case where tab spaces wrap, "abcde" fills 5 of 6 columns and the tab runs to stop 8.
    // Of its three spaces one still fits, and two begin the next row. A wide character is not
    // split: after "abc" it would need columns 4 and 5 of a 4-column row, so it moves down. A mark
    // of no width joins a row that is already full.
    const std::vector<LineCase> cases = {
        {"empty line gives one empty row", "", 10, 4, true, {""}},
        {"trailing CR dropped once", "ab\r\r", 10, 4, true, {"ab\r"}},
        {"tab to the next stop", "a\tb", 80, 4, true, {"a   b"}},
        {"tab at a stop is a full tab", "abcd\tx", 80, 4, true, {"abcd    x"}},
        {"tab width 8", "\tx", 80, 8, true, {"        x"}},
        {"wrap 25 letters at 10",
         std::string(25, 'x'),
         10,
         4,
         true,
         {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
        {"no wrap keeps one row", std::string(25, 'x'), 10, 4, false, {std::string(25, 'x')}},
        {"exactly the width stays on one row", std::string(10, 'x'), 10, 4, true, {std::string(10, 'x')}},
        // After the wrap at 6 the tab still counts from the line start: column 7 → stop 8.
        {"tab stops from the line start after a wrap", "abcdefg\tz", 6, 4, true, {"abcdef", "g z"}},
        {"tab spaces wrap one by one", "abcde\tz", 6, 4, true, {"abcde ", "  z"}},
        {"wide character in the last column moves whole", "abc" + cjk, 4, 4, true, {"abc", cjk}},
        {"fullwidth letter is two columns", full_a + full_a + full_a, 4, 4, true, {full_a + full_a, full_a}},
        {"combining accent stays with its letter", "abcd" + acute + "e", 4, 4, true, {"abcd" + acute, "e"}},
        // The accent breaks after the over-wide row; the empty row it starts takes the next letter.
        {"wide character alone on a one-column grid", cjk + acute + "a", 1, 4, true, {cjk, acute + "a"}},
        {"controls and NUL take no column",
         std::string("ab\0\x01"
                     "cd",
                     6) +
             "e",
         4,
         4,
         true,
         {std::string("ab\0\x01"
                      "cd",
                      6),
          "e"}},
        {"soft hyphen takes no column", "abcd" + soft_hyphen + "e", 4, 4, true, {"abcd" + soft_hyphen, "e"}},
        {"ill-formed byte prints as U+FFFD",
         "a\xFF"
         "b",
         10,
         4,
         true,
         {"a\xEF\xBF\xBD"
          "b"}},
    };
    for (const LineCase& c : cases) {
        // A new context for each case, because the rows collect in it.
        PrintLayoutContext context{c.tab_width, c.text_columns, c.wrap, {}};
        // The line index counts from 0, so index 6 must come out as line number 7 on every row,
        // wrapped ones included.
        layout_print_line(context, 6, c.line);
        std::vector<std::string> texts;
        for (const PrintRow& row : context.rows) {
            texts.push_back(row.text);
            EXPECT_EQ(row.line_number, 7U) << c.name;
            // Compares addresses: each row but the first must be marked as a continuation. The
            // loop variable has to stay a reference, as a copy would have an address of its own.
            EXPECT_EQ(row.continuation, &row != &context.rows.front()) << c.name;
        }
        EXPECT_EQ(texts, c.rows) << c.name;
    }
}

// The values sit near the edges of their groups: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and 0xA0.
// U+FF21 is a fullwidth letter and takes two columns, while U+FF61 from the same block is
// halfwidth and takes one.
TEST(PrintLayoutLine, ColumnWidths) {
    const std::vector<std::pair<char32_t, int>> cases = {
        {0x00, 0},   {0x1F, 0},    {0x20, 1},   {0x7E, 1},   {0x7F, 0},   {0x9F, 0},     {0xA0, 1},
        {0xE9, 1},   {0x0301, 0},  {0x20DD, 0}, {0x200B, 0}, {0xFEFF, 0}, {0x4E2D, 2},   {0xAC00, 2},
        {0xFF21, 2}, {0x1F600, 2}, {0x3000, 2}, {0xFF61, 1}, {0x0410, 1}, {0x10FFFF, 1},
    };
    for (const auto& [c, width] : cases)
        EXPECT_EQ(print_column_width(c), width) << std::hex << static_cast<std::uint32_t>(c);
}

// Sizes are in points. The expected counts are rounded down, so a part of a column or line that is
// left over stays empty.
TEST(PrintGeometry, PaperAndMarginSettings) {
    PrintPreferences letter;
    const PrintGeometry g = print_geometry(letter);
    EXPECT_EQ(g.page_width, 612.0F);
    EXPECT_EQ(g.page_height, 792.0F);
    // Two margins of 18 mm make about 102.05 pt. The conversion does not come out even, hence the
    // tolerance, where the paper sizes are compared exactly.
    EXPECT_NEAR(g.page_width - g.margin_left - g.margin_right, 509.95F, 0.01F);
    // A character is 0.6 of the font size wide, 6 pt here: 509.95 / 6 = 84.99, which gives 84
    // columns.
    EXPECT_EQ(g.total_columns, 84U);
    EXPECT_EQ(g.line_height, 12.5F);
    // Header and footer each take one 12.5 pt line: (792 − 102.05 − 25) / 12.5 = 53.2.
    EXPECT_EQ(g.lines_per_page, 53U);

    PrintPreferences a4_landscape;
    a4_landscape.page_format = PageFormat::a4;
    a4_landscape.landscape = true;
    const PrintGeometry l = print_geometry(a4_landscape);
    EXPECT_EQ(l.page_width, 842.0F);
    EXPECT_EQ(l.page_height, 595.0F);
    // Landscape swaps the sides, so the lines are counted on 595 pt: (595 − 102.05 − 25) / 12.5 =
    // 37.4.
    EXPECT_EQ(l.lines_per_page, 37U);

    PrintPreferences tightest = a4_landscape;
    // The largest margins and font on the short side of the paper: (842 − 425.2) / 14.4 = 28.9
    // columns and (595 − 425.2 − 60) / 30 = 3.7 lines. Even this leaves room for text.
    tightest.margin_left_mm = tightest.margin_right_mm = tightest.margin_top_mm = tightest.margin_bottom_mm = 75;
    tightest.font_size_pt = 24;
    const PrintGeometry t = print_geometry(tightest);
    EXPECT_EQ(t.total_columns, 28U);
    EXPECT_EQ(t.lines_per_page, 3U);

    PrintPreferences no_bands;
    no_bands.header.clear();
    no_bands.footer.clear();
    EXPECT_EQ(print_geometry(no_bands).lines_per_page, 55U);  // floor(689.95 / 12.5)
    no_bands.header = " ";                                    // spaces still reserve a line
    EXPECT_EQ(print_geometry(no_bands).lines_per_page, 54U);
}

// Fixed texts in place of the clock, so the layouts below do not depend on the day of the run.
const PrintDateTexts dates{"Tuesday, March  5, 2024", "2024-03-05", "09:07"};

// Gives the rows as they appear on paper, with the number or the blank gutter in front, whereas
// the rows themselves hold the text alone.
std::vector<std::string> printed(const PrintLayout& layout) {
    std::vector<std::string> out;
    for (const PrintRow& row : layout.rows) out.push_back(printed_row_text(layout, row));
    return out;
}

TEST(PrintLayoutDocument, LinesNumbersAndPages) {
    PrintPreferences numbered;
    numbered.line_numbers = true;

    // An empty document still has one line, and so one numbered row and one page. Without a path
    // the header shows the name.
    const PrintLayout empty = layout_print_document({"new 1", TextSource(""), std::nullopt}, numbered, dates);
    EXPECT_EQ(empty.pages.size(), 1U);
    EXPECT_EQ(printed(empty), std::vector<std::string>{"1  "});
    EXPECT_EQ(empty.pages[0].header, "new 1");
    EXPECT_EQ(empty.pages[0].footer, "Page 1 of 1");

    // The text after the last line break counts as a line of its own, even when it is empty.
    const PrintLayout three = layout_print_document({"a.txt", TextSource("abc\n"), std::nullopt}, numbered, dates);
    EXPECT_EQ(printed(three), (std::vector<std::string>{"1  abc", "2  "}));

    std::string lines;
    // 98 line breaks make 99 lines. The gutter is as wide as the largest number plus two spaces,
    // so it is 4 here and grows to 5 with the hundredth line.
    for (int i = 0; i < 98; ++i) lines += "x\n";
    EXPECT_EQ(layout_print_document({"n", TextSource(lines), std::nullopt}, numbered, dates).gutter, 4U);  // 99 lines
    lines += "x\n";
    const PrintLayout hundred = layout_print_document({"n", TextSource(lines), std::nullopt}, numbered, dates);
    EXPECT_EQ(hundred.gutter, 5U);
    EXPECT_EQ(hundred.text_columns, 79U);
    // Numbers are aligned to the right within three digits, and the wider gutter leaves 84 − 5 =
    // 79 columns for text.
    EXPECT_EQ(printed(hundred).front(), "  1  x");
    EXPECT_EQ(printed(hundred).back(), "100  ");
    // 100 rows at 53 a page: two pages, each footer with its own number.
    ASSERT_EQ(hundred.pages.size(), 2U);
    EXPECT_EQ(hundred.pages[0].row_count, 53U);
    EXPECT_EQ(hundred.pages[1].row_count, 47U);
    // Rows are counted from 0, so the second page starts right after the 53 rows of the first.
    EXPECT_EQ(hundred.pages[1].first_row, 53U);
    EXPECT_EQ(hundred.pages[1].footer, "Page 2 of 2");

    // Continuation rows of a wrapped, numbered line start with the gutter's width in spaces.
    PrintPreferences narrow = numbered;
    narrow.font_size_pt = 24;
    narrow.margin_left_mm = narrow.margin_right_mm = 75;  // 186.8 pt / 14.4: 12 columns, 9 for text
    const PrintLayout wrapped =
        layout_print_document({"w", TextSource(std::string(20, 'w')), std::nullopt}, narrow, dates);
    EXPECT_EQ(wrapped.text_columns, 9U);
    // The 20 letters split into 9, 9 and 2.
    EXPECT_EQ(printed(wrapped), (std::vector<std::string>{"1  wwwwwwwww", "   wwwwwwwww", "   ww"}));
}

TEST(PrintLayoutDocument, RopeChunksGiveTheSameRowsAsOneString) {
    std::string text;
    // Lines of changing length with a tab, a wide character and CR LF ends, so that chunk borders
    // fall in many different places and some lines wrap.
    for (int i = 0; i < 300; ++i)
        text += "line " + std::to_string(i) + "\t\xE4\xB8\xAD" + std::string(i % 97, 'y') + "\r\n";
    text += "last";
    PrintPreferences preferences;
    preferences.line_numbers = true;
    const PrintLayout whole = layout_print_document({"t", TextSource(text), std::nullopt}, preferences, dates);
    // Small chunks, so that lines have to be put together from many pieces. The layout of the text
    // as one string is the reference.
    for (const std::size_t chunk : {std::size_t{3}, std::size_t{7}, std::size_t{64}}) {
        const Rope rope(text, chunk);
        const PrintLayout chunked = layout_print_document({"t", TextSource(rope), std::nullopt}, preferences, dates);
        EXPECT_EQ(chunked.rows, whole.rows) << chunk;
        EXPECT_EQ(chunked.pages.size(), whole.pages.size()) << chunk;
    }
    EXPECT_EQ(whole.rows.back().text, "last");
    EXPECT_EQ(whole.rows.back().line_number, 301U);
}

// With wrapping off the length of a line has no bearing on the number of rows; at the default 84
// columns this line would otherwise fill 12,484 of them.
TEST(PrintLayoutDocument, UnwrappedMegabyteLineIsOneRow) {
    PrintPreferences preferences;
    preferences.wrap_long_lines = false;
    const std::string line(1 << 20, 'q');
    const PrintLayout layout = layout_print_document({"big", TextSource(line), std::nullopt}, preferences, dates);
    // ASSERT stops the test before the first row is read, should there be none.
    ASSERT_EQ(layout.rows.size(), 1U);
    EXPECT_EQ(layout.rows[0].text.size(), line.size());
}

}  // namespace
}  // namespace quillmark
