// qm-inspect goto, summary and markdown as a reviewer runs them: exact stdout, stderr and exit
// status, on files read as the editor reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect_run.hpp"
#include "quillmark/panels/markdown_preview.hpp"

namespace quillmark {
namespace {

using testing::ScratchDir;

// One command line and what it must produce. The status defaults to success, though the rows below
// spell it out.
struct Run {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status = 0;
};

// Runs the commands one after another in the same scratch directory. The checks are non-fatal, so
// one wrong stream does not hide the others or the runs after it. The trace names the failing
// command, each argument cut to 60 bytes to keep long paths readable.
void expect_runs(const ScratchDir& dir, const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        std::string shown;
        for (const auto& argument : run.arguments) shown += argument.substr(0, 60) + " ";
        SCOPED_TRACE(shown);
        const auto result = testing::run_inspect(QM_INSPECT_BINARY, dir, run.arguments);
        EXPECT_EQ(result.out, run.out);
        EXPECT_EQ(result.err, run.err);
        EXPECT_EQ(result.status, run.status);
    }
}

TEST(InspectReportWindows, GoToPrintsTheTargetOrTheRefusal) {
    ScratchDir dir;
    // CR LF read as one line break; "é" is two bytes.
    const std::string file = dir.write("notes.txt", "one\r\n\xc3\xa9t\xc3\xa9\r\nthree").string();
    // Captures the file path by reference, so the file must be written before these argument lists
    // are built.
    const auto go_to = [&](const char* mode, const char* input) {
        return std::vector<std::string>{"goto", file, mode, input};
    };
    // Builds the whole JSON line, final newline included, since the output is compared byte for
    // byte. The three numbers appear twice, as fields and inside the status text.
    const auto target = [](int offset, int line, int column) {
        return "{\"offset\":" + std::to_string(offset) + ",\"line\":" + std::to_string(line) +
               ",\"column\":" + std::to_string(column) + ",\"status\":\"Go To \u2014 line " + std::to_string(line) +
               ", column " + std::to_string(column) + ", offset " + std::to_string(offset) + "\"}\n";
    };
    // A go-to refusal is still JSON on stdout, with stderr empty and exit status 1; the markdown
    // command reports its errors on stderr instead.
    const auto refused = [](const std::string& text) { return "{\"error\":\"" + text + "\"}\n"; };
    expect_runs(
        dir,
        {
            {go_to("line", "2"), target(4, 2, 1), "", 0},
            {go_to("line", " +3 "), target(10, 3, 1), "", 0},
            {go_to("offset", "6"), target(6, 2, 2), "", 0},
            {go_to("offset", "0"), target(0, 1, 1), "", 0},
            {go_to("line", "0"), refused("Line must be between 1 and 3"), "", 1},
            {go_to("line", "18446744073709551615"), refused("Line must be between 1 and 3"), "", 1},
            {go_to("line", "1.5"), refused("Enter a positive whole-number line"), "", 1},
            {go_to("line", "-2"), refused("Enter a positive whole-number line"), "", 1},
            {go_to("offset", "18446744073709551616"), refused("Enter a non-negative whole-number offset"), "", 1},
            {go_to("offset", "5"), refused("Offset 5 is inside a UTF-8 character; use a character boundary"), "", 1},
            {go_to("offset", "15"), refused("Offset must be between 0 and 14"), "", 1},
        });
}

TEST(InspectReportWindows, MarkdownPreviewAndExport) {
    ScratchDir dir;
    // Ten bytes long, which is the number the preview reports on stderr; the rendered text on
    // stdout has a different length.
    const std::string tasks = dir.write("tasks.md", "- [x] done").string();
    const std::string empty = dir.write("empty.md", "").string();
    const std::string hostile = dir.write("hostile.md",
                                          "# T\n\n[x](javascript:y) <img src=\"http://e/x.png\">\n\n"
                                          "<script>alert(1)</script><iframe src=\"http://e\"></iframe>")
                                    .string();
    // One byte over the limit, the smallest input that must be refused. The size is taken from the
    // constant, but the message below spells out 8 MiB, so changing the limit means changing both.
    const std::string huge = dir.write("huge.md", std::string(markdown_export_limit + 1, 'a')).string();
    // A closing style tag would end the style sheet early and let the rest be read as markup.
    const std::string breakout = dir.write("breakout.css", "</style><script>alert(1)</script>").string();
    // In CSS, \75 is an escape for "u", so this spells url(x) without containing that word. The
    // refusal is for the escape itself.
    const std::string escaped = dir.write("escaped.css", "p{background:\\75rl(x)}").string();
    const std::string big_css = dir.write("big.css", std::string(custom_css_limit + 1, ' ')).string();
    const std::string css_prefix = "custom CSS contains a disallowed construct: ";
    // Preview text goes to stdout and its remark to stderr, so a caller can pipe the text alone. A
    // refused export leaves stdout empty and exits with 1, so no partial document is written.
    expect_runs(dir,
                {
                    {{"markdown", "preview", tasks}, "\u2022 \u2611 done\n", "Rendered 10 bytes\n", 0},
                    {{"markdown", "preview", empty}, "", "Empty document\n", 0},
                    {{"markdown", "export", tasks, "--css", breakout}, "", css_prefix + "HTML markup\n", 1},
                    {{"markdown", "export", tasks, "--css", escaped}, "", css_prefix + "CSS escapes\n", 1},
                    {{"markdown", "export", tasks, "--css", big_css}, "", "custom CSS exceeds the 32 KiB limit\n", 1},
                    {{"markdown", "export", huge}, "", "Markdown input exceeds the 8 MiB preview limit\n", 1},
                });

    // The export is the whole document, as render_markdown_html gives it, with nothing that loads.
    for (const char* theme : {"light", "dark"}) {
        const auto run =
            testing::run_inspect(QM_INSPECT_BINARY, dir, {"markdown", "export", hostile, "--theme", theme});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string css;
        // The Markdown here must stay identical to the content of hostile.md, since the command's
        // output is compared with a direct rendering of it.
        const auto expected = render_markdown_html(
            "# T\n\n[x](javascript:y) <img src=\"http://e/x.png\">\n\n"
            "<script>alert(1)</script><iframe src=\"http://e\"></iframe>",
            css, std::string_view(theme) == "dark" ? Theme::dark : Theme::light);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(run.out, *expected);
        // The link text survives inside an anchor that has no href, so the reader still sees "x".
        EXPECT_NE(run.out.find("<a rel=\"noopener noreferrer\">x</a>"), std::string::npos);
        // These searches do not depend on render_markdown_html being right, as the equality check
        // above does. "alert" shows that the script's content is dropped along with its tags.
        for (const char* gone : {"<script", "alert", "<iframe", "<img", "javascript:", "http://e"}) {
            EXPECT_EQ(run.out.find(gone), std::string::npos) << gone;
        }
    }
}

TEST(InspectReportWindows, SummaryCountsTextAndSelection) {
    ScratchDir dir;
    // Three bytes with LF. Under CR LF the length becomes 4, while --select still counts offsets
    // with the break as one byte, so 0:3 covers the whole text.
    const std::string two_lines = dir.write("two.txt", "a\nb").string();
    // Has 14 bytes: 11 in the first line, two line breaks, and "x" at offset 13. The five words
    // are a#b, c_d, e, f and x.
    const std::string words = dir.write("words.txt", "a#b c_d e.f\n\nx").string();
    // Held as "é" at 0 and 1, the break at 2, "a" at 3 and "b" at 4, which makes 5 the end of the
    // text.
    const std::string accented = dir.write("accented.txt", "\xc3\xa9\nab").string();
    const std::string empty = dir.write("empty.txt", "").string();
    // The word and line counts go in twice, as fields and in the status text. The other figures
    // appear once.
    const auto counts = [](int characters, int words, int lines, int bytes, int selected_characters, int selected_bytes,
                           int ranges) {
        return "{\"characters\":" + std::to_string(characters) + ",\"words\":" + std::to_string(words) +
               ",\"lines\":" + std::to_string(lines) + ",\"length_bytes\":" + std::to_string(bytes) +
               ",\"selected_characters\":" + std::to_string(selected_characters) +
               ",\"selected_bytes\":" + std::to_string(selected_bytes) + ",\"ranges\":" + std::to_string(ranges) +
               ",\"status\":\"Summary \u2014 " + std::to_string(words) + " words, " + std::to_string(lines) +
               " lines\"}\n";
    };
    // In the words file, 0:3 gives three characters and the backward 14:13 gives one, hence 4 in 2
    // ranges. The regions 0:1, 4:7 and 8:11 add up to 7 whether they count as three ranges or one.
    // In the accented file, 1:4 starts inside "é" and 9 is past the end, so 0:3 alone remains: "é"
    // plus a CR LF break makes 3 characters and 4 bytes. An empty file still has one line.
    expect_runs(dir,
                {
                    // Line breaks are no characters of the text, but a selected one is, and CR LF counts two.
                    {{"summary", two_lines, "--eol", "crlf", "--select", "0:3"}, counts(2, 2, 2, 4, 4, 4, 1)},
                    // ASCII punctuation ends words except "#" and "_".
                    {{"summary", words}, counts(12, 5, 3, 14, 0, 0, 0)},
                    // A caret is no range; a backward region counts like a forward one.
                    {{"summary", words, "--select", "0:3", "--select", "12:12", "--select", "14:13"},
                     counts(12, 5, 3, 14, 4, 4, 2)},
                    // Several regions that all remember a column are one rectangular range.
                    {{"summary", words, "--select", "0:1", "--select", "4:7", "--select", "8:11"},
                     counts(12, 5, 3, 14, 7, 7, 3)},
                    {{"summary", words, "--select", "0:1", "--select", "4:7", "--select", "8:11", "--remembered-x"},
                     counts(12, 5, 3, 14, 7, 7, 1)},
                    // Ranges off a character boundary or past the end are skipped.
                    {{"summary", accented, "--eol", "crlf", "--select", "1:4", "--select", "0:3", "--select", "3:9"},
                     counts(3, 2, 2, 6, 3, 4, 1)},
                    {{"summary", empty, "--eol", "cr"}, counts(0, 0, 1, 0, 0, 0, 0)},
                });
}

}  // namespace
}  // namespace quillmark
