// qm-inspect's print subcommands, whose output formats are fixed: the layout lines, the PDF
// summary, the dry-run hand-off and the Page Setup answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// Each test makes its own scratch folder and passes that folder's path again as the last argument;
// the subcommands are given relative names such as notes.txt, and the expected texts repeat those
// names as typed.
testing::InspectOutput inspect(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments, dir.path());
}

TEST(InspectPrint, Layout) {
    ScratchDir dir;
    // Two source lines without a final line break: one with a tab, and one of 90 letters, which is
    // longer than the 81 columns left for text.
    dir.write("notes.txt", "a\tb\n" + std::string(90, 'x'));
    // The path and the time are given as arguments, so the expected header depends neither on the
    // scratch folder's name nor on the clock. The day is padded to two places, hence the double
    // space in "March  5".
    const auto out = inspect(dir, {"print", "layout", "notes.txt", "--prefs",
                                   R"j({"line_numbers":true,"header":"$(FULL_CURRENT_PATH)|$(LONG_DATE) $(TIME)"})j",
                                   "--path", "/w/notes.txt", "--now", "2024-03-05T09:07"});
    ASSERT_EQ(out.status, 0) << out.err;
    // The gutter takes 3 of the 84 columns, so the 90 letters split into 81 and 9. The second part
    // starts with three spaces in place of a number. The footer was not in the given preferences
    // and comes from the defaults.
    EXPECT_EQ(
        out.out,
        R"j({"page_width":612,"page_height":792,"lines_per_page":53,"total_columns":84,"gutter":3,"text_columns":81,"pages":1})j"
        "\n"
        R"j({"page":1,"header":"/w/notes.txt|Tuesday, March  5, 2024 09:07","footer":"Page 1 of 1","rows":["1  a   b","2  )j" +
            std::string(81, 'x') + R"j(","   )j" + std::string(9, 'x') + "\"]}\n");

    // The cleared footer gives its line back to the text: with a second 30 pt band taken off, only
    // 14 lines would fit instead of 15.
    const auto named = inspect(dir, {"print", "layout", "notes.txt", "--name", "new 1", "--prefs",
                                     R"j({"page_format":"a4","landscape":true,"font_size_pt":99,"footer":""})j"});
    ASSERT_EQ(named.status, 0) << named.err;
    // 99 pt normalises to 24: (842 − 102.05) / 14.4 = 51 columns, (595 − 102.05 − 30) / 30 = 15 lines.
    EXPECT_TRUE(named.out.starts_with(
        R"j({"page_width":842,"page_height":595,"lines_per_page":15,"total_columns":51,"gutter":0,"text_columns":51,"pages":1})j"))
        << named.out;
    // No path is given here, so the name from the command line stands in the header.
    EXPECT_NE(named.out.find(R"j("header":"new 1","footer":"")j"), std::string::npos) << named.out;

    // A number given as a JSON string is refused, with status 2, where a print operation that
    // fails gives status 1.
    EXPECT_EQ(inspect(dir, {"print", "layout", "notes.txt", "--prefs", R"j({"tab_width":"4"})j"}).status, 2);
}

TEST(InspectPrint, PdfAndSendDryRun) {
    ScratchDir dir;
    dir.write("notes.txt", "hello\n");
    const auto pdf = inspect(dir, {"print", "pdf", "notes.txt", "out.pdf", "--fonts", ""});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_EQ(pdf.out, "{\"font\":\"built-in Courier\",\"pages\":1}\n");
    // The first font path does not exist and is passed over; the summary names the file actually
    // embedded, without its folder. This needs the DejaVu font installed at the second path.
    const auto embedded = inspect(dir, {"print", "pdf", "notes.txt", "out.pdf", "--fonts",
                                        "/missing.ttf,/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"});
    EXPECT_EQ(embedded.out, "{\"font\":\"DejaVuSansMono.ttf\",\"pages\":1}\n");
    // A failed export leaves standard output empty and puts plain text on standard error, unlike
    // the send and page-setup subcommands, which answer failures with a JSON line on standard
    // output.
    const auto failed = inspect(dir, {"print", "pdf", "notes.txt", "missing/out.pdf"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "could not create missing/out.pdf: No such file or directory (os error 2)\n");

    // This uses the out.pdf that the runs above wrote, so the order of the steps matters. The dry
    // run lists one command per copy before the outcome; the printer name with its space stays a
    // single argument.
    const auto sent =
        inspect(dir, {"print", "send", "out.pdf", "--printer", "Office Laser", "--copies", "2", "--dry-run"});
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.out, R"j({"copy":1,"argv":["/usr/bin/lp","-d","Office Laser","--","out.pdf"]})j"
                        "\n"
                        R"j({"copy":2,"argv":["/usr/bin/lp","-d","Office Laser","--","out.pdf"]})j"
                        "\n"
                        R"j({"outcome":"sent","printer":"Office Laser","copies":2})j"
                        "\n");
    // The name is refused before any command is listed, so the outcome is the sole line of output.
    const auto refused = inspect(dir, {"print", "send", "out.pdf", "--printer", "A\"B", "--copies", "1", "--dry-run"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "{\"outcome\":\"error\",\"message\":\"the selected printer name is invalid\"}\n");
    const auto copies = inspect(dir, {"print", "send", "out.pdf", "--printer", "P", "--copies", "10000", "--dry-run"});
    EXPECT_EQ(copies.out, "{\"outcome\":\"error\",\"message\":\"the print copy count must be between 1 and 9999\"}\n");
}

TEST(InspectPrint, PageSetup) {
    ScratchDir dir;
    dir.write("bad.json", R"j({"font_size":"12.5"})j");
    const auto bad = inspect(dir, {"print", "page-setup", "bad.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "{\"message\":\"Font size must be a whole number from 6 to 24\"}\n");
    dir.write("good.json", R"j({"paper":"a4","font_size":" 12 ","header":"","line_numbers":true})j");
    // Spaces around the font size are dropped. The header given as empty stays empty, while the
    // footer and the margins, which are missing from the file, take their defaults.
    const auto good = inspect(dir, {"print", "page-setup", "good.json"});
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(
        good.out,
        R"j({"print":{"page_format":"a4","landscape":false,"margin_left_mm":18,"margin_right_mm":18,"margin_top_mm":18,"margin_bottom_mm":18,"font_size_pt":12,"tab_width":4,"line_numbers":true,"wrap_long_lines":true,"header":"","footer":"Page $(PAGE) of $(TOTAL_PAGES)"}})j"
        "\n");
}

}  // namespace
}  // namespace quillmark
