// qm-inspect edit, date-format and order run as a reviewer runs them: a marked-up file in, the
// result's markup on stdout, the status on stderr and the exit status.
#include <gtest/gtest.h>

#include "inspect_run.hpp"

namespace quillmark {
namespace {

using InspectRun = testing::InspectOutput;

// Writes the input to a file in the scratch folder and passes its path as the last argument. The
// arguments are taken by value, so the path is added to a copy and the shared test parameter stays
// as it is.
InspectRun inspect(const testing::ScratchDir& dir, std::vector<std::string> arguments, std::string_view input) {
    arguments.push_back(dir.write("input.txt", input).string());
    return testing::run_inspect(QM_INSPECT_BINARY, dir, arguments);
}

struct InspectCase {
    // Becomes part of the test's name, so it has to be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    // Everything but the input file's path, which inspect() adds at the end.
    std::vector<std::string> arguments;
    const char* input;
    // Compared byte for byte. The edit rows show that no line feed is added after the markup,
    // while the order rows end each line with one.
    const char* out;
    // Carries the status of a successful edit as well as refusals and errors, each line ending in
    // a line feed.
    const char* err;
    // 0 when the command succeeds, even if nothing changed; 1 when the edit is refused, with the
    // input printed back; 2 for malformed markup or an unknown command, with nothing on stdout.
    int status;
};

class InspectEdit : public ::testing::TestWithParam<InspectCase> {};

TEST_P(InspectEdit, PrintsMarkupStatusAndExitStatus) {
    const auto& c = GetParam();
    // A folder for each case, so that no two cases share input.txt.
    testing::ScratchDir dir;
    const InspectRun run = inspect(dir, c.arguments, c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

using Args = std::vector<std::string>;

// The sort row has three lines, because the empty one after the last line feed counts: "b", "a"
// and "" become "", "a" and "b". The date_time row gives its offset in seconds, so -3600 prints as
// -01:00. With --main 0 the first of two selections is the main one, and a second line on stderr
// says so. Rows for the order command are fields separated by tabs; in the windows-dialog rows the
// last field is the time, which is empty for the untitled row.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectEdit,
    ::testing::Values(InspectCase{"sort", Args{"edit", "sort", "lexicographic", "asc"}, "‸b\na\n", "‸\na\nb",
                                  "Sorted lines lexicographically ascending across 3 lines\n", 0},
                      InspectCase{"no_changes", Args{"edit", "line-op", "reverse"}, "‸a\nb\na", "‸a\nb\na",
                                  "Reversed line order — no changes needed\n", 0},
                      InspectCase{"refusal_prints_the_input", Args{"edit", "line-op", "join"}, "a«b\n»c", "a«b\n»c",
                                  "select at least two complete lines\n", 1},
                      InspectCase{"main_is_reported_when_not_last", Args{"edit", "case", "upper", "--main", "0"},
                                  "«a» «b»", "«A» «B»", "Converted 2 selections to UPPERCASE\nmain: 0\n", 0},
                      InspectCase{"malformed_markup", Args{"edit", "case", "upper"}, "«a", "",
                                  "qm-inspect: malformed selection markup\n", 2},
                      InspectCase{"tab_width_zero", Args{"edit", "blank", "trim-both", "--tab-width", "0"}, "a ‸",
                                  "a ‸", "tab width must be greater than zero\n", 1},
                      InspectCase{"comment", Args{"edit", "comment", "toggle-line", "--language", "python"}, "x‸",
                                  "# x‸", "Toggle Single Line Comment across 1 line\n", 0},
                      InspectCase{
                          "date_time",
                          Args{"edit", "date-time", "iso8601", "--time", "2024-03-05T09:07:02", "--offset", "-3600"},
                          "‸", "2024-03-05T09:07:02-01:00‸", "Inserted ISO 8601 date/time at 1 caret\n", 0},
                      InspectCase{"type_not_handled", Args{"edit", "type", "("}, "a‸", "a‸", "not handled\n", 1},
                      InspectCase{"split_with_no_points", Args{"edit", "split-lines", "--wrap", ""}, "a‸b", "a‸b",
                                  "Selected lines already fit within the editor width\n", 1},
                      InspectCase{"delimiters_none", Args{"edit", "delimiters", "ctrl"}, "a‸b", "a‸b", "none\n", 1},
                      InspectCase{"unknown_command", Args{"edit", "frobnicate"}, "a", "",
                                  "qm-inspect edit: unknown edit command frobnicate\n", 2},
                      InspectCase{"order_workspace_filter", Args{"order", "workspace-filter", "rea"},
                                  "/w\treader/notes.txt\n/w\tdocs/areas.txt\n/w\tREADME.md\n",
                                  "/w\tREADME.md\n/w\tdocs/areas.txt\n/w\treader/notes.txt\n", "", 0},
                      // Folded ties go bytewise; untitled rows (no time) sort first ascending.
                      InspectCase{"order_windows_dialog_name", Args{"order", "windows-dialog", "name", "asc"},
                                  "b\t/b\tC\t1\t5\na\t/x/a\tC\t2\t\nA\t/y/A\tC\t3\t9\n",
                                  "A\t/y/A\tC\t3\t9\na\t/x/a\tC\t2\t\nb\t/b\tC\t1\t5\n", "", 0},
                      InspectCase{"order_windows_dialog_modified", Args{"order", "windows-dialog", "modified", "desc"},
                                  "b\t/b\tC\t1\t5\na\t/x/a\tC\t2\t\nA\t/y/A\tC\t3\t9\n",
                                  "A\t/y/A\tC\t3\t9\nb\t/b\tC\t1\t5\na\t/x/a\tC\t2\t\n", "", 0},
                      // The primary view's rows come first whatever the direction.
                      InspectCase{"order_document_list_name", Args{"order", "document-list", "name", "desc"},
                                  "1\t0\tz.txt\ttxt\t/z\n0\t0\ta.md\tmd\t/a\n0\t1\tb.c\tc\t/b\n",
                                  "0\t1\tb.c\tc\t/b\n0\t0\ta.md\tmd\t/a\n1\t0\tz.txt\ttxt\t/z\n", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InspectDateFormat, PrintsTheTextWithoutANewlineOrTheError) {
    testing::ScratchDir dir;
    // The time and the offset are fixed, so the output depends on neither the clock nor the
    // machine's time zone.
    const auto run = [&](const std::string& format) {
        return testing::run_inspect(QM_INSPECT_BINARY, dir,
                                    {"date-format", format, "--time", "2024-03-05T09:07:02.25", "--offset", "0"});
    };
    const InspectRun ok = run("%+");
    // %+ prints the fraction .25 with three digits and a zero offset as +00:00.
    EXPECT_EQ(ok.out, "2024-03-05T09:07:02.250+00:00");
    EXPECT_EQ(ok.status, 0);
    const InspectRun bad = run("%:y");
    // Unlike a refused edit, a bad format leaves stdout empty, so a caller cannot take the format
    // string for a date.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "The date/time format contains an invalid or incomplete directive\n");
    EXPECT_EQ(bad.status, 1);
}

}  // namespace
}  // namespace quillmark
