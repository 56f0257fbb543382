// qm-inspect extcmd plan and run, whose output formats are fixed.
#include <gtest/gtest.h>

#include <regex>

#include "inspect_run.hpp"
#include "test_paths.hpp"

namespace quillmark {
namespace {

using testing::run_inspect;
using testing::ScratchDir;

// Pastes the name and arguments into the JSON text as they are, with no escaping, so callers must
// pass text that holds no quotes or backslashes.
std::string child_command(std::string_view name, std::string_view arguments, bool capture) {
    return std::string(R"({"name":")") + std::string(name) + R"(","program":")" + QM_COMMAND_CHILD +
           R"(","arguments":")" + std::string(arguments) + R"(","capture_output":)" + (capture ? "true" : "false") +
           "}";
}

// Each case compares the tool's whole standard output, final newline included, so a change in key
// order, spacing or wording fails here.
TEST(InspectExtcmd, Plan) {
    ScratchDir dir;
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    };
    // In the first case the template is split into arguments before variables are filled in:
    // $(NAME_PART) is unquoted, yet its value with a space stays one argument. The array form
    // takes its fifth entry as the working directory, and the first of two workspace roots wins.
    // Without a document the caret counts as 1:1, even though 12:4 was passed.
    const Case cases[] = {
        {{"extcmd", "plan",
          R"J({"name":" T ","program":"/bin/echo","arguments":"\"$(FULL_CURRENT_PATH)\" $(NAME_PART)","capture_output":true})J",
          "--document", "/tmp/my dir/say \"hi\".txt"},
         R"({"program":"/bin/echo","arguments":["/tmp/my dir/say \"hi\".txt","say \"hi\""],"working_directory":"/tmp/my dir","capture":true,)"
         R"("confirmation":"/bin/echo \"/tmp/my dir/say \\\"hi\\\".txt\" \"say \\\"hi\\\"\"\n\nWorking directory: /tmp/my dir\n\n)"
         R"(Output will be captured and the process will be stopped after 30 seconds."})"
         "\n",
         0},
        {{"extcmd", "plan", R"J(["Lines","","tool","$(CURRENT_LINE):$(CURRENT_COLUMN)"])J", "--untitled", "--caret",
          "12:4"},
         R"({"program":"tool","arguments":["12:4"],"working_directory":null,"capture":false,)"
         R"("confirmation":"tool 12:4\n\nThe process will be monitored without a command shell. It can be stopped from the Output panel."})"
         "\n",
         0},
        {{"extcmd", "plan", R"J(["Lines","","tool","$(CURRENT_LINE):$(CURRENT_COLUMN)","$(WORKSPACE_ROOT)"])J",
          "--no-document", "--caret", "12:4", "--workspace-root", "/ws one", "--workspace-root", "/ws two"},
         R"({"program":"tool","arguments":["1:1"],"working_directory":"/ws one","capture":false,)"
         R"("confirmation":"tool 1:1\n\nWorking directory: /ws one\n\nThe process will be monitored without a command shell. It can be stopped from the Output panel."})"
         "\n",
         0},
        {{"extcmd", "plan", R"J({"name":"T","program":"p","arguments":"$(file_name)"})J", "--document", "/a.txt"},
         "{\"error\":\"External command is invalid: unknown command variable $(file_name)\"}\n",
         1},
        {{"extcmd", "plan", R"J({"name":"T","program":"p","arguments":"$(FILE_NAME)"})J", "--untitled"},
         "{\"error\":\"External command is invalid: command variable $(FILE_NAME) is unavailable in the current "
         "editor context\"}\n",
         1},
        {{"extcmd", "plan", R"({"name":"","program":"p"})"},
         "{\"error\":\"External command is invalid: Command name is required\"}\n",
         1},
    };
    for (const auto& c : cases) {
        const auto run = run_inspect(QM_INSPECT_BINARY, dir, c.arguments);
        // Errors are also JSON on standard output, with exit status 1. Element 2 is the command
        // definition, which tells the cases apart in a failure message.
        EXPECT_EQ(run.out, c.out) << c.arguments[2];
        EXPECT_EQ(run.status, c.status) << run.err;
    }
}

TEST(InspectExtcmd, Run) {
    ScratchDir dir;
    // The single quotes keep the whole script as one argument to sh, so its semicolons and
    // redirection reach the shell intact.
    const auto shell = run_inspect(
        QM_INSPECT_BINARY, dir,
        {"extcmd", "run",
         R"({"name":"T","program":"sh","arguments":"-c 'echo out; echo err >&2; exit 2'","capture_output":true})"});
    EXPECT_EQ(shell.out,
              "{\"title\":\"External command \u00b7 T \u00b7 failed \u00b7 exit 2\",\"lines\":[\"[stdout]\",\"out\","
              "\"[stderr]\",\"err\"],\"status\":\"External command 'T' failed \u00b7 exit 2\"}\n");
    // The child's exit code 2 shows up only in the report. The tool itself returns 0 because the
    // command did start and finish.
    EXPECT_EQ(shell.status, 0);

    // The child is asked to ignore termination, so the limit has to end the run without its
    // cooperation. Output written before that point must still be reported.
    const auto timed = run_inspect(
        QM_INSPECT_BINARY, dir, {"extcmd", "run", child_command("H", "hang ignore-term", true), "--time-limit", "1"});
    EXPECT_EQ(timed.out,
              "{\"title\":\"External command \u00b7 H \u00b7 timed out after 1 seconds\",\"lines\":[\"[stdout]\","
              "\"waiting\"],\"status\":\"External command 'H' timed out after 1 seconds\"}\n");

    const auto stopped =
        run_inspect(QM_INSPECT_BINARY, dir, {"extcmd", "run", child_command("M", "hang", false), "--stop-after", "50"});
    // The process number differs on each run, so the pattern captures it from the running line,
    // and \1 then requires the same number in the stopped line.
    const std::regex monitored(
        "\\{\"title\":\"External commands\",\"lines\":\\[\"\\[M\\] starting\u2026\",\"\\[M\\] running \u00b7 process "
        "([0-9]+)\",\"\\[M\\] stopped \u00b7 process \\1\"\\],\"status\":\"External command 'M' stopped\"\\}\n");
    EXPECT_TRUE(std::regex_match(stopped.out, monitored)) << stopped.out;
    EXPECT_EQ(stopped.status, 0);

    // A program that cannot be started has no output to show, so title and lines stay empty, and
    // here the tool does return 1.
    const auto missing = run_inspect(
        QM_INSPECT_BINARY, dir, {"extcmd", "run", R"({"name":"X","program":"/no/such/tool","capture_output":true})"});
    EXPECT_EQ(missing.out,
              "{\"title\":\"\",\"lines\":[],\"status\":\"External command 'X' failed: could not start /no/such/tool: "
              "No such file or directory\"}\n");
    EXPECT_EQ(missing.status, 1);
}

}  // namespace
}  // namespace quillmark
