// Real PDFs, read back with poppler-utils: the embedded font subset or the standard Courier, the
// page size, count and title, and the text; the font candidates a hostile system offers; and
// output failures that must leave an existing file as it was.
#include "quillmark/printing/print_pdf.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_faults.hpp"
#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::InspectOutput;
using testing::ScratchDir;

// The tests that embed a font read this installed file. Two of them first assert that it exists,
// so a machine without the package fails there with the cause and not at a later font-name check.
const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A fixed time, handed to the renderer through its environment, so that a header holding
// $(SHORT_DATE) prints 2024-03-05 whatever day the test runs.
LocalTime march_fifth() { return LocalTime{.year = 2024, .month = 3, .day = 5, .hour = 9, .minute = 7}; }

// Bundles what rendering would otherwise take from the machine: the time, WINDIR and the font
// list. The order of fonts matters, as the tests expect a later one to be used when those before
// it fail.
PrintRenderEnvironment environment_with(std::vector<std::filesystem::path> fonts,
                                        std::optional<std::string> windir = std::nullopt) {
    return PrintRenderEnvironment{march_fifth(), std::move(windir), std::move(fonts)};
}

// Runs one poppler tool and returns its output. The status check is an EXPECT, so after a failed
// run the caller's own checks still go on and print what the tool gave them.
InspectOutput poppler(const ScratchDir& dir, std::string_view tool, const std::vector<std::string>& arguments) {
    InspectOutput out = testing::run_inspect(tool, dir, arguments);
    EXPECT_EQ(out.status, 0) << tool << ": " << out.err;
    return out;
}

// Counts the direct entries, folders as well as files. The second argument takes its type from the
// first, and a default-built directory_iterator is the end iterator.
std::size_t folder_entries(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(PrintPdf, EmbeddedFontSubsetPagesTitleAndText) {
    ASSERT_TRUE(std::filesystem::exists(dejavu)) << "scripts/setup installs fonts-dejavu-core";
    ScratchDir dir;
    std::string text;
    for (int i = 1; i <= 120; ++i) text += "row " + std::to_string(i) + "\n";
    // The literal holds a NUL, so its length is passed; without it the string would stop after
    // "ab". It is split after \x01 because a hex escape takes in the hex digits that follow, here
    // the "ef".
    text += std::string(
        "ab\0cd\x01"
        "ef \xE4\xB8\xAD\xE6\x96\x87 tail",
        21);  // line 121
    PrintPreferences preferences;
    preferences.page_format = PageFormat::a4;
    preferences.landscape = true;
    preferences.line_numbers = true;
    preferences.header = "$(FILE_NAME) $(SHORT_DATE)";
    const PrintDocumentSource source{"Notizen \xC3\xBC.txt", TextSource(text), std::nullopt};
    // The first candidate does not exist, so the renderer has to go on to the second. Missing one
    // candidate is no reason for a warning, as the empty list below shows.
    const auto summary =
        render_document_pdf(dir / "out.pdf", source, preferences, environment_with({"/nonexistent.ttf", dejavu}));
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->font_name, "DejaVuSansMono.ttf");
    EXPECT_EQ(summary->pages, 4U);  // 121 rows at 37 a page
    EXPECT_TRUE(summary->warnings.empty());

    const std::string info = poppler(dir, "pdfinfo", {(dir / "out.pdf").string()}).out;
    EXPECT_NE(info.find("Title:           Notizen \xC3\xBC.txt"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    // An upright A4 page is 595 x 842 points; landscape swaps the two sides.
    EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info;

    const std::string fonts = poppler(dir, "pdffonts", {(dir / "out.pdf").string()}).out;
    EXPECT_NE(fonts.find("+DejaVuSansMono"), std::string::npos) << fonts;  // a subset's tag
    EXPECT_NE(fonts.find(" yes yes "), std::string::npos) << fonts;        // embedded, subset

    // At 37 rows a page, the first three pages take 111 rows. Page 4 therefore holds rows 112 to
    // 121, which include both row 120 and the odd last row.
    const std::string page_text =
        poppler(dir, "pdftotext", {"-layout", "-f", "4", "-l", "4", (dir / "out.pdf").string(), "-"}).out;
    EXPECT_NE(page_text.find("Notizen \xC3\xBC.txt 2024-03-05"), std::string::npos) << page_text;
    EXPECT_NE(page_text.find("row 120"), std::string::npos) << page_text;
    // Nothing set above asks for page numbers, so this text belongs to the default output.
    EXPECT_NE(page_text.find("Page 4 of 4"), std::string::npos) << page_text;
    // The NUL (printed as U+FFFD) and the control character do not end the row, and the pages after
    // it are drawn: its tail is on the same line.
    const std::size_t last = page_text.find("121 ab");
    // The 121 is the printed line number, as the row's own text has no number in it. The check has
    // to be fatal: substr would throw if given npos as its start.
    ASSERT_NE(last, std::string::npos) << page_text;
    const std::string last_line = page_text.substr(last, page_text.find('\n', last) - last);
    EXPECT_NE(last_line.find("tail"), std::string::npos) << last_line;
    EXPECT_NE(last_line.find("\xE4\xB8\xAD\xE6\x96\x87"), std::string::npos) << last_line;
}

// What becomes of the refused characters is left open. The test asks that the words beside them in
// the header and the row survive, and that the next row and the page number are still drawn. The
// title is not read back, so for it only the success of the render counts.
TEST(PrintPdf, CharactersTheWriterRefusesDoNotDropTheRest) {
    ScratchDir dir;
    // Noncharacters and NUL in a row, the header and the title.
    const std::string odd = std::string("\xEF\xBF\xBE\xEF\xB7\x90", 6) + std::string(1, '\0');
    const std::string text_bytes = "first" + odd + "\nsecond\n";
    const PrintDocumentSource source{"t" + odd, TextSource(text_bytes), std::nullopt};
    PrintPreferences preferences;
    preferences.header = "head" + odd;
    const auto summary = render_document_pdf(dir / "o.pdf", source, preferences, environment_with({dejavu}));
    ASSERT_TRUE(summary) << summary.error();
    const std::string text = poppler(dir, "pdftotext", {"-layout", (dir / "o.pdf").string(), "-"}).out;
    for (const char* expected : {"head", "first", "second", "Page 1 of 1"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

// The two candidates fail in different ways: one is a file that holds no font, the other is not
// there at all. Rendering still succeeds with the built-in Courier, and the caller learns of the
// poorer font from the summary.
TEST(PrintPdf, StandardCourierWhenNoFontCanBeUsed) {
    ScratchDir dir;
    const auto garbage = dir.write("garbage.ttf", "not a font at all");
    const PrintDocumentSource source{"plain.txt", TextSource("caf\xC3\xA9 (1) \\ \xE4\xB8\xAD \xE2\x82\xAC\n"),
                                     std::nullopt};
    const auto summary =
        render_document_pdf(dir / "c.pdf", source, PrintPreferences{}, environment_with({garbage, dir / "missing"}));
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->font_name, "built-in Courier");
    EXPECT_EQ(summary->pages, 1U);
    // One warning for the whole render, although two candidates failed.
    EXPECT_EQ(summary->warnings, std::vector<std::string>{std::string(no_monospace_font_warning)});

    const std::string info = poppler(dir, "pdfinfo", {(dir / "c.pdf").string()}).out;
    EXPECT_NE(info.find("Title:           plain.txt"), std::string::npos) << info;
    // Default preferences give an upright Letter page.
    EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
    const std::string fonts = poppler(dir, "pdffonts", {(dir / "c.pdf").string()}).out;
    // The spaces are the column padding of the table pdffonts prints, so they have to match
    // exactly. The two "no" columns say that the font is neither embedded nor a subset.
    EXPECT_NE(fonts.find("Courier                              Type 1            WinAnsi          no  no"),
              std::string::npos)
        << fonts;
    const std::string text = poppler(dir, "pdftotext", {"-layout", (dir / "c.pdf").string(), "-"}).out;
    // WinAnsi holds é and €; the CJK character becomes "?"; PDF string delimiters survive.
    EXPECT_NE(text.find("caf\xC3\xA9 (1) \\ ? \xE2\x82\xAC"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 of 1"), std::string::npos) << text;
}

// Fills a Fonts folder below WINDIR with three entries that cannot be used as fonts, then replaces
// one with a real font. If the reader came to wait on the FIFO, the test would hang instead of
// failing at an expectation.
TEST(PrintPdf, HostileFontCandidatesAreSkippedWithoutWaiting) {
    ASSERT_TRUE(std::filesystem::exists(dejavu));
    ScratchDir dir;
    std::filesystem::create_directories(dir / "windows" / "Fonts");
    const auto fonts = dir.path() / "windows" / "Fonts";
    ASSERT_EQ(::mkfifo((fonts / "consola.ttf").c_str(), 0600), 0);  // a FIFO would block a plain open
    {
        // 2 GiB, sparse: too large to be read at all.
        ASSERT_EQ(::truncate(dir.write("windows/Fonts/lucon.ttf", "").c_str(), 2LL << 30), 0);
    }
    std::filesystem::create_directories(fonts / "cour.ttf");  // a folder
    EXPECT_FALSE(read_print_font_file(fonts / "consola.ttf"));
    EXPECT_FALSE(read_print_font_file(fonts / "lucon.ttf"));
    EXPECT_FALSE(read_print_font_file(fonts / "cour.ttf"));
    // The counterpart to the three refusals: an ordinary font file is read, so the function does
    // not simply refuse everything.
    EXPECT_TRUE(read_print_font_file(dejavu));

    const PrintDocumentSource source{"n", TextSource("x"), std::nullopt};
    const std::string windir = (dir.path() / "windows").string();
    // WINDIR is set here, but its entries are unusable, so the search falls through to the font
    // from the list.
    const auto summary = render_document_pdf(dir / "h.pdf", source, {}, environment_with({dejavu}, windir));
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->font_name, "DejaVuSansMono.ttf");

    // The WINDIR fonts come first when they are real fonts.
    std::filesystem::remove(fonts / "lucon.ttf");
    std::filesystem::copy_file(dejavu, fonts / "lucon.ttf");
    const auto windows = render_document_pdf(dir / "w.pdf", source, {}, environment_with({dejavu}, windir));
    ASSERT_TRUE(windows) << windows.error();
    // consola.ttf is still the FIFO, so it is passed over before lucon.ttf is taken. The file
    // holds the DejaVu bytes, which shows that font_name is the candidate's file name and not the
    // name stored in the font.
    EXPECT_EQ(windows->font_name, "lucon.ttf");
    // Only an absolute WINDIR is used; a relative one would read from the current folder.
    EXPECT_EQ(print_font_candidates(environment_with({}, "Windows")).size(), 0U);
    // The candidate list holds paths that have not been tried: the FIFO still stands first in it.
    // Unusable files drop out later, when they are read.
    EXPECT_EQ(print_font_candidates(environment_with({dejavu}, windir)).front(), fonts / "consola.ttf");
}

// Covers two points of failure: the output cannot be created, and writing breaks off part of the
// way through.
TEST(PrintPdf, OutputFailuresLeaveTheOldFile) {
    ScratchDir dir;
    const PrintDocumentSource small{"n", TextSource("x"), std::nullopt};
    const auto missing = dir / "no-such-folder" / "out.pdf";
    const auto refused = render_document_pdf(missing, small, {}, environment_with({}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "could not create " + missing.string() + ": No such file or directory (os error 2)");

    std::string big;
    // The PDF made from this text has to pass the 100 KiB limit below with either font, or the
    // fault would not be reached.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + " of a document that is long\n";
    const auto target = dir.write("out/keep.pdf", "old bytes");
    // One round uses the built-in Courier and the other an embedded font, since the bytes written
    // differ between them.
    for (const auto& fonts : {std::vector<std::filesystem::path>{}, std::vector<std::filesystem::path>{dejavu}}) {
        std::expected<PrintRenderSummary, std::string> full;
        {
            // The limit ends with this block, so the checks after it and the next round run
            // without it.
            const testing::FileSizeLimit limit(100 * 1024);  // a disk that fills up
            full = render_document_pdf(target, {"n", TextSource(big), std::nullopt}, {}, environment_with(fonts));
        }
        ASSERT_FALSE(full) << fonts.size();
        EXPECT_EQ(full.error(), "could not write " + target.string() + ": File too large (os error 27)");
        EXPECT_EQ(testing::read_file_bytes(target), "old bytes");
        // The folder was made for keep.pdf alone, so a count above 1 means that the failed write
        // left something beside it.
        EXPECT_EQ(folder_entries(dir / "out"), 1U) << "a temporary file was left";
    }
    // Without the fault the same file is replaced.
    const auto written = render_document_pdf(target, small, {}, environment_with({}));
    ASSERT_TRUE(written) << written.error();
    EXPECT_TRUE(testing::read_file_bytes(target).starts_with("%PDF-1.4"));
}

}  // namespace
}  // namespace quillmark
