/*
 * Pins the startup command line from raw arguments to parsed result, along with the help texts
 * that describe it. Most cases go through parse, which turns each string into a RawArgument before
 * the parser sees it; options_of then unwraps a successful outcome. An outcome can hold launch
 * options, a help request or an error, so a test first settles which one it has. The range parser
 * and the Windows splitter are also called directly, since their rules have more edge cases than
 * the option tests reach. Error and help texts are compared exactly, so a change of wording has to
 * be made here too.
 */
#include "quillmark/startup/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quillmark/base/utf8.hpp"

#include <string>
#include <vector>

namespace quillmark {
namespace {

CommandLineOutcome parse(std::initializer_list<std::string> arguments) {
    std::vector<RawArgument> raw;
    for (const auto& argument : arguments) raw.push_back(raw_argument_from_native(argument));
    return parse_command_line(raw);
}

// Unwraps an outcome that must be launch options. An error adds its message to the failure, and a
// help request is caught by the EXPECT_TRUE below. Both failures are non-fatal, so a default
// LaunchOptions is returned and the caller's checks still run instead of std::get throwing.
LaunchOptions options_of(std::initializer_list<std::string> arguments) {
    auto outcome = parse(arguments);
    if (const auto* error = std::get_if<CommandLineError>(&outcome)) ADD_FAILURE() << error->message;
    EXPECT_TRUE(std::holds_alternative<LaunchOptions>(outcome));
    return std::holds_alternative<LaunchOptions>(outcome) ? std::get<LaunchOptions>(outcome) : LaunchOptions{};
}

// One whole argument list with the exact message it must give. The list is needed because some
// errors depend on a neighbour, such as a missing value or two conflicting policies.
struct ErrorCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Everything after a short option's letter is its value, so "-n=5" complains about "=5", and
// "-nosessions" is read as -n with the value "osessions". Walking stops at the first error: "-bad"
// is reported although "--help" follows it. When two read-only policies conflict, the message
// names the later one first.
TEST(ParseCommandLine, ErrorTexts) {
    // The numeric rows sit just outside the ranges. 18446744073709551616 is 2^64, one more than 64
    // unsigned bits hold, and 2147483648 and -2147483649 lie one step beyond a signed 32-bit
    // integer. Number text is not trimmed, so " 5" fails. In the long rows the 80 quoted
    // characters include the dashes, 2 + 78, and the ellipsis is added after them.
    const std::vector<ErrorCase> cases = {
        {{"-n0"}, "line must be at least 1"},
        {{"-n=5"}, "invalid line: =5"},
        {{"-c", "0"}, "column must be at least 1"},
        {{"-c", "x"}, "invalid column: x"},
        {{"-p-1"}, "invalid position: -1"},
        {{"-p", ""}, "invalid position: "},
        {{"-n", " 5"}, "invalid line:  5"},
        {{"-n18446744073709551616"}, "invalid line: 18446744073709551616"},
        {{"-x2147483648"}, "invalid left position: 2147483648"},
        {{"-y-2147483649"}, "invalid top position: -2147483649"},
        {{"-x+-1"}, "invalid left position: +-1"},
        {{"-nosessions"}, "invalid line: osessions"},
        {{"-settingsDir"}, "unsupported command-line option: -settingsDir"},
        {{"-settingsDir="}, "-settingsDir= requires a non-empty value"},
        {{"-titleAdd="}, "-titleAdd= requires a non-empty value"},
        {{"-"}, "unsupported command-line option: -"},
        {{"-bad", "--help"}, "unsupported command-line option: -bad"},
        {{"-n"}, "-n requires a value"},
        {{"-l", ""}, "-l requires a non-empty value"},
        {{"--workspace"}, "--workspace requires a value"},
        {{"--session"}, "--session requires a value"},
        {{"--select-bytes"}, "--select-bytes requires a value"},
        {{"--select-bytes", "0:4"}, "--select-bytes requires ranges and a file path"},
        {{"--select-bytes", "5:4", "f"}, "selection start exceeds end: 5:4"},
        {{"-fullReadOnly", "-fullReadOnlySavingForbidden"},
         "-fullReadOnlySavingForbidden conflicts with -fullReadOnly; choose one launch policy"},
        {{"-fullReadOnlySavingForbidden", "-fullReadOnly"},
         "-fullReadOnly conflicts with -fullReadOnlySavingForbidden; choose one launch policy"},
        {{"-loadingTime"}, "-loadingTime is not supported yet; use Debug Info for runtime details"},
        {{"--Help"}, "unsupported command-line option: --Help"},
        // A value of any length is quoted by its first 80 characters.
        {{"--" + std::string(5'000, 'z')}, "unsupported command-line option: --" + std::string(78, 'z') + "…"},
        {{"-n" + std::string(100, '7') + "x"}, "invalid line: " + std::string(80, '7') + "…"},
    };
    for (const auto& c : cases) {
        std::vector<RawArgument> raw;
        for (const auto& argument : c.arguments) raw.push_back(raw_argument_from_native(argument));
        const auto outcome = parse_command_line(raw);
        // Fatal, because std::get on the next line would throw if the parse had succeeded. It also
        // ends the test, so the rows after a failing one are not run.
        ASSERT_TRUE(std::holds_alternative<CommandLineError>(outcome)) << c.message;
        EXPECT_EQ(std::get<CommandLineError>(outcome).message, c.message);
    }
}

TEST(ParseCommandLine, HelpStopsTheWalkWhereverItStands) {
    for (const char* help : {"--help", "-?", "/?"}) {
        EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse({help})));
        // The bad option after the help request goes unreported, since parsing ends at help.
        // ErrorTexts has the reverse order, where the error wins, so whichever comes first
        // decides.
        EXPECT_TRUE(std::holds_alternative<HelpRequest>(parse({"a.txt", help, "-bad"})));
    }
    // After "--" even "--help" is a path.
    const auto options = options_of({"--", "--help", "-n5"});
    // "-n5" stays a file as well: "--" switches to paths for the rest of the list, not just for
    // the next argument.
    EXPECT_EQ(options.files, (std::vector<std::filesystem::path>{"--help", "-n5"}));
}

// A short option takes its value from the rest of its own argument, or from the next argument when
// nothing is attached. Both spellings must give the same result.
TEST(ParseCommandLine, ShortOptionsAttachedOrFollowing) {
    EXPECT_EQ(options_of({"-n5"}).line, 5u);
    EXPECT_EQ(options_of({"-n", "5"}).line, 5u);
    // One leading plus is accepted; a second sign, as in "+-1", is refused in ErrorTexts.
    EXPECT_EQ(options_of({"-n+7"}).line, 7u);
    // A repeated option is not an error. The later value replaces the earlier one, so 3 followed
    // by 4 leaves 4.
    EXPECT_EQ(options_of({"-n3", "-n4"}).line, 4u);
    // 2^64 - 1, the largest value that fits.
    EXPECT_EQ(options_of({"-c18446744073709551615"}).column, 18446744073709551615u);
    EXPECT_EQ(options_of({"-p0"}).position, 0u);
    EXPECT_EQ(options_of({"-x-100"}).window_x, -100);
    // The next argument is taken as the value even though it starts with a dash. Were it read as
    // an option, negative window positions would work only in the attached form.
    EXPECT_EQ(options_of({"-x", "-100"}).window_x, -100);
    // The two ends of the signed 32-bit range, each one step inside a value that ErrorTexts
    // refuses.
    EXPECT_EQ(options_of({"-y-2147483648"}).window_y, INT32_MIN);
    EXPECT_EQ(options_of({"-y2147483647"}).window_y, INT32_MAX);
    EXPECT_EQ(options_of({"-lpython"}).language, "python");
    EXPECT_EQ(options_of({"-l", "c-sharp"}).language, "c-sharp");
    // Only the first "=" separates the name from the value; the second belongs to the directory
    // name.
    EXPECT_EQ(options_of({"-settingsDir=/tmp/p=q"}).settings_dir, "/tmp/p=q");
    EXPECT_EQ(options_of({"-titleAdd=Build 7"}).title_suffix, "Build 7");
}

TEST(ParseCommandLine, FlagsAndPolicies) {
    // "-noPlugin", "-nosession" and "-notabbar" must be matched as whole words before -n may take
    // an attached value, or "-nosession" would end as an invalid line "osession". Giving
    // -fullReadOnly twice is accepted: only two different policies conflict.
    const auto options =
        options_of({"-multiInst", "-noPlugin", "--monitor", "-nosession", "-notabbar", "-systemtray", "-ro",
                    "-alwaysOnTop", "-openFoldersAsWorkspace", "-fullReadOnly", "-fullReadOnly"});
    EXPECT_TRUE(options.multi_instance && options.no_plugins && options.monitor && options.no_session &&
                options.no_tab_bar && options.system_tray && options.read_only && options.always_on_top &&
                options.open_folders_as_workspace);
    // None of the flags above turns this on, not even -nosession or -openFoldersAsWorkspace, whose
    // names come close.
    EXPECT_FALSE(options.open_session);
    EXPECT_EQ(options.read_only_policy, ReadOnlyPolicy::read_only_by_default);
    EXPECT_TRUE(options_of({"-monitor"}).monitor);
    EXPECT_EQ(options_of({"-fullReadOnlySavingForbidden"}).read_only_policy, ReadOnlyPolicy::saving_forbidden);
    // An empty command line is valid and gives plain defaults. options_of returns the same value
    // after a failure, so the failure it records is what tells the two apart.
    EXPECT_EQ(options_of({}), LaunchOptions{});
}

TEST(ParseCommandLine, PathsSessionsAndWorkspaces) {
    // "/x" is a path: a leading slash means something special only in "/?". Workspaces add up in
    // order, while a second --session replaces the first.
    auto options =
        options_of({"a", "/x", "--workspace", "w1", "b", "--workspace", "w2", "--session", "s1", "--session", "s2"});
    EXPECT_EQ(options.files, (std::vector<std::filesystem::path>{"a", "/x", "b"}));
    EXPECT_EQ(options.workspaces, (std::vector<std::filesystem::path>{"w1", "w2"}));
    EXPECT_EQ(options.session, std::filesystem::path("s2"));

    // -openSession moves the first path out of the file list into session; later paths remain
    // documents.
    options = options_of({"-openSession", "one.qmsession", "two.txt"});
    EXPECT_EQ(options.session, std::filesystem::path("one.qmsession"));
    EXPECT_EQ(options.files, std::vector<std::filesystem::path>{"two.txt"});

    // An explicit --session takes precedence over -openSession, which then claims nothing, so both
    // paths stay in files.
    options = options_of({"-openSession", "--session", "s", "one", "two"});
    EXPECT_EQ(options.session, std::filesystem::path("s"));
    EXPECT_EQ(options.files, (std::vector<std::filesystem::path>{"one", "two"}));

    // Only the ranges are consumed as the option's value. The path it requires goes into files
    // like any other, ahead of "g.txt". 10:10 is an empty range and is valid.
    options = options_of({"--select-bytes", "0:4,10:10", "f.txt", "g.txt"});
    EXPECT_EQ(options.byte_selections, (std::vector<ByteSelection>{{0, 4}, {10, 10}}));
    EXPECT_EQ(options.files, (std::vector<std::filesystem::path>{"f.txt", "g.txt"}));
}

// A lone 0xE9 byte is not valid UTF-8, so the text form shows U+FFFD, the bytes EF BF BD. The path
// must come from the native bytes instead: built from the text, it would name a different file.
TEST(ParseCommandLine, PathsKeepTheSystemBytes) {
    std::vector<RawArgument> raw = {raw_argument_from_native(std::string("caf\xE9.txt"))};
    EXPECT_EQ(raw[0].text, "caf\xEF\xBF\xBD.txt");
    const auto outcome = parse_command_line(raw);
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(outcome));
    EXPECT_EQ(std::get<LaunchOptions>(outcome).files.front().native(), "caf\xE9.txt");
}

// The text is split at commas, and each piece at its first colon, with the start read before the
// end. So "1:2:3" has the start 1 and the bad end "2:3", and a trailing comma leaves an empty
// piece that is reported as invalid.
TEST(ParseByteSelections, RangesAndErrors) {
    EXPECT_EQ(parse_byte_selections("3:1").error(), "selection start exceeds end: 3:1");
    EXPECT_EQ(parse_byte_selections("0:4,").error(), "invalid byte selection: ");
    EXPECT_EQ(parse_byte_selections("").error(), "invalid byte selection: ");
    EXPECT_EQ(parse_byte_selections("7").error(), "invalid byte selection: 7");
    EXPECT_EQ(parse_byte_selections("a:1").error(), "invalid selection start: a");
    EXPECT_EQ(parse_byte_selections("1:2:3").error(), "invalid selection end: 2:3");
    EXPECT_EQ(parse_byte_selections(":1").error(), "invalid selection start: ");
    // Ranges keep the order given; they are neither sorted nor merged.
    EXPECT_EQ(*parse_byte_selections("9:20,0:0,5:6"), (std::vector<ByteSelection>{{9, 20}, {0, 0}, {5, 6}}));

    std::string ranges;
    // Builds "0:1,1:2,...,255:256", exactly 256 pieces. The comma is left out before the first one
    // because an empty piece would be an error.
    for (int i = 0; i < 256; ++i) ranges += (i ? "," : "") + std::to_string(i) + ":" + std::to_string(i + 1);
    EXPECT_EQ(parse_byte_selections(ranges)->size(), 256u);
    EXPECT_EQ(parse_byte_selections(ranges + ",1:1").error(), "byte selections must contain between 1 and 256 ranges");
    // A bad piece after the 256th still reports its own error: every piece is read first.
    EXPECT_EQ(parse_byte_selections(ranges + ",1:x").error(), "invalid selection end: x");
}

// Program name and arguments follow different rules. In the program name a backslash is always
// literal, even before a quote. In an argument, backslashes matter only in front of a quote: an
// even run is halved and the quote opens or closes quoting, while an odd run is halved and the
// quote becomes literal. Three backslashes and a quote thus give one backslash and a quote.
TEST(SplitWindowsCommandLine, Rules) {
    struct Case {
        std::u16string line;
        std::u16string program;
        std::vector<std::u16string> arguments;
    };
    // Runs of spaces and tabs separate arguments, and trailing ones add nothing, but a pair of
    // quotes yields one empty argument. Inside quotes, two quotes in a row stand for one literal
    // quote. A quote left open runs to the end of the line without an error.
    const std::vector<Case> cases = {
        {u"", u"C:\\q.exe", {}},
        {u"q.exe", u"q.exe", {}},
        {u"\"C:\\Program Files\\q.exe\" a b", u"C:\\Program Files\\q.exe", {u"a", u"b"}},
        {u"C:\\dir\\\"x y\"\\q.exe a", u"C:\\dir\\x y\\q.exe", {u"a"}},
        {u"q \t a\t\tb  ", u"q", {u"a", u"b"}},
        {u"q \"\"", u"q", {u""}},
        {u"q \"a b\" c", u"q", {u"a b", u"c"}},
        {u"q a\\\\b", u"q", {u"a\\\\b"}},
        {u"q a\\\\\"b c\"", u"q", {u"a\\b c"}},
        {u"q a\\\"b", u"q", {u"a\"b"}},
        {u"q a\\\\\\\"b", u"q", {u"a\\\"b"}},
        {u"q \"a\"\"b\" c", u"q", {u"a\"b", u"c"}},
        {u"q \"a\\\\\" b", u"q", {u"a\\", u"b"}},
        {u"q ab\"c d\"e f", u"q", {u"abc de", u"f"}},
        {u"q \"unterminated arg", u"q", {u"unterminated arg"}},
    };
    for (const auto& c : cases) {
        // The second argument is the program name to use when the line is empty, as the first row
        // shows; otherwise the name comes from the line.
        const auto split = split_windows_command_line(c.line, u"C:\\q.exe");
        EXPECT_EQ(split.program, c.program) << utf8_lossy_from_utf16(c.line);
        EXPECT_EQ(split.arguments, c.arguments);
    }
}

TEST(SplitWindowsCommandLine, UnpairedSurrogateBecomesReplacementInText) {
    // 0xD800 is the first half of a surrogate pair, but 'b' follows instead of the second half.
    const std::u16string argument = {u'a', char16_t(0xD800), u'b'};
    const RawArgument raw = raw_argument_from_utf16(argument);
    // The expected text is split into two literals because "b" is a hex digit and would otherwise
    // be read as part of the \xBD escape.
    EXPECT_EQ(raw.text,
              "a\xEF\xBF\xBD"
              "b");
}

// Every line of the help text, each ended by one line feed.
TEST(CommandLineHelp, TextIsExact) {
    const std::string_view lines[] = {
        "Quillmark command-line arguments",
        "",
        "Usage:",
        "  quillmark [options] [file ...]",
        "",
        "Core options:",
        "  --help, -?, /?                 Show this help and exit",
        "  -multiInst                     Start an independent Quillmark instance",
        "  -noPlugin                      Start without loading plugins",
        "  -l<language>                   Override the active built-in language",
        "  -n<line>                       Move to a one-based line",
        "  -c<column>                     Move to a one-based character column",
        "  -p<position>                   Move to a zero-based UTF-8 byte position",
        "  -x<left> -y<top>               Set the initial window position",
        "  -monitor, --monitor            Open the file in Monitoring mode",
        "  -nosession                     Suppress recovery/session restoration for this launch",
        "  -notabbar                      Hide the tab bar for this launch",
        "  -systemtray                    Start hidden in the Windows/macOS system tray",
        "  -ro                            Open launched files read-only in the editor",
        "  -fullReadOnly                  Open every document read-only by default; saving remains allowed",
        "  -fullReadOnlySavingForbidden   Allow editing, but forbid saving document contents",
        "  -alwaysOnTop                   Keep the launched window above normal windows",
        "  -openSession                   Treat the first file as a Quillmark session",
        "  -openFoldersAsWorkspace        Open supplied folders as workspace roots",
        "  -settingsDir=<directory>       Use an alternate settings directory",
        "  -titleAdd=<text>               Append text to the main window title",
        "",
        "Quillmark options:",
        "  --session <file>               Open a configured Quillmark session file",
        "  --workspace <folder>           Add a workspace root; may be repeated",
        "  --select-bytes <ranges> <file> Select start:end byte ranges (up to 256)",
        "  --                             Treat remaining arguments as paths",
    };
    std::string expected;
    for (const std::string_view line : lines) {
        expected += line;
        expected += '\n';
    }
    EXPECT_EQ(command_line_help_text(), expected);
    // Counts bytes, including the line feed after each line. A change in the length of the text
    // must be entered here as well as in the table.
    EXPECT_EQ(command_line_help_text().size(), 1853u);
}

// Every row of the Command Line Arguments window, in order.
TEST(CommandLineHelp, OptionList) {
    // These rows are worded separately from the help text above, so a changed option may need an
    // edit in both tables. Some rows hold two options, such as -n with -c.
    const std::pair<std::string_view, std::string_view> expected[] = {
        {"FILE\u2026", "Open one or more documents in argument order."},
        {"--help", "Print the complete startup help and exit."},
        {"-multiInst", "Start an independent Quillmark process."},
        {"-noPlugin", "Skip plugin discovery for this launch."},
        {"-l<language>", "Override built-in or imported language detection."},
        {"-n<line> -c<column>", "Place the caret at a one-based line and character column."},
        {"-p<position>", "Place the caret at a zero-based UTF-8 byte offset."},
        {"-x<left> -y<top>", "Set the initial window position, including negative monitor coordinates."},
        {"-monitor | --monitor", "Open the active file in read-only live Monitoring mode."},
        {"-ro", "Open launched documents read-only in the editor."},
        {"-nosession", "Suppress recovery/session restoration for this launch."},
        {"-notabbar", "Hide the tab bar without changing saved preferences."},
        {"-systemtray", "Start hidden with Open, New Document, Open File, and safe Exit tray commands."},
        {"-alwaysOnTop", "Keep this window above normal application windows."},
        {"-openSession", "Treat the first supplied path as a Quillmark session."},
        {"-openFoldersAsWorkspace", "Open supplied folders as workspace roots and ignore file paths."},
        {"-settingsDir=<directory>", "Use an alternate settings and profile directory."},
        {"-titleAdd=<text>", "Append a launch-specific suffix to the title bar."},
        {"--workspace <folder>", "Add a workspace root; repeat for multiple folders."},
        {"--select-bytes <ranges> <file>", "Place up to 256 UTF-8-safe carets or selections."},
    };
    const auto rows = command_line_option_list();
    // Fatal, because the loop takes its bound from rows and would read past the end of expected if
    // rows were longer.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].option, expected[i].first) << i;
        EXPECT_EQ(rows[i].description, expected[i].second) << i;
    }
}

}  // namespace
}  // namespace quillmark
