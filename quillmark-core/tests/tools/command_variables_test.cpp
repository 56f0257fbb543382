// External-command variables, argument splitting and the plan a run starts from. The injection
// cases run the real test child and compare the argument vector it received.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "quillmark/tools/command_variables.hpp"
#include "quillmark/tools/external_runner.hpp"

namespace quillmark {
namespace {

using std::filesystem::path;

// Checks how a command template becomes the exact argument vector of a process. Tables run
// templates against contexts made from a document path, workspace roots and a cursor position, and
// compare either the expanded text or the error's wording. Later tests build whole plans from an
// ExternalCommand, with their confirmation texts, and then start the test child to compare what it
// received with what was planned. The rule behind most cases is that a template is split into
// arguments before values go in, so no character of a file name can split or join arguments.
CommandVariableContext document(const std::string& file, std::size_t line = 1, std::size_t column = 1) {
    return command_variable_context(path(file), {}, line, column);
}

// Lets the tables name an error by the text a user would read, so a change of wording fails here
// too.
std::string error_text(const ExternalCommandError& error) { return external_command_error_text(error); }

TEST(CommandVariables, ExpandsFromTheEditorContext) {
    struct Case {
        std::string text;
        CommandVariableContext context;
        std::string result;  // or the error's text
    };
    // An unsaved document has a cursor but no path: line and column expand, while the file
    // variables are refused.
    const CommandVariableContext untitled = command_variable_context(std::nullopt, {}, 7, 3);
    // Position 0:0 is out of range for 1-based lines and columns, and the expected expansion
    // raises it to 1:1.
    const CommandVariableContext none = command_variable_context(std::nullopt, {}, 0, 0);
    // In "$$$(" the first dollar is plain text and the following "$$(" is the escape for "$(",
    // which gives "$$(". Names must match exactly, so lower case or a leading space makes them
    // unknown. A leading dot does not start an extension, so ".gitignore" is all name.
    const Case cases[] = {
        {"$(FILE_NAME)", document("/work/notes.txt"), "notes.txt"},
        {"$(NAME_PART) and $(EXT_PART)", document("/work/notes.txt"), "notes and txt"},
        {"$(CURRENT_DIRECTORY)", document("/work/notes.txt"), "/work"},
        {"$(FULL_CURRENT_PATH)", document("/work/notes.txt"), "/work/notes.txt"},
        {"$(NAME_PART) and $(EXT_PART)", document("/work/archive.tar.gz"), "archive.tar and gz"},
        {"$(NAME_PART) and $(EXT_PART)", document("/work/.gitignore"), ".gitignore and "},
        {"[$(EXT_PART)]", document("/work/Makefile"), "[]"},
        {"$(FILE_NAME)", untitled, "command variable $(FILE_NAME) is unavailable in the current editor context"},
        {"$(CURRENT_LINE):$(CURRENT_COLUMN)", untitled, "7:3"},
        {"$(CURRENT_LINE):$(CURRENT_COLUMN)", none, "1:1"},
        {"$(WORKSPACE_ROOT)", none, "command variable $(WORKSPACE_ROOT) is unavailable in the current editor context"},
        {"$$(FILE_NAME)", document("/work/notes.txt"), "$(FILE_NAME)"},
        {"$$$(", none, "$$("},
        {"a$$(b$(CURRENT_LINE)", none, "a$(b1"},
        {"$(file_name)", none, "unknown command variable $(file_name)"},
        {"$()", none, "unknown command variable $()"},
        {"$( FILE_NAME)", none, "unknown command variable $( FILE_NAME)"},
        {"$(FILE_NAME", document("/work/notes.txt"), "template contains an unclosed variable"},
        // Values are not searched again: a file named like a variable stays as it is.
        {"$(FILE_NAME)", document("/work/$(CURRENT_LINE).txt"), "$(CURRENT_LINE).txt"},
        // A path that is not UTF-8 is refused instead of being passed on mangled.
        {"$(FULL_CURRENT_PATH)", document("/work/\xff/a.txt"),
         "command variable $(FULL_CURRENT_PATH) is unavailable in the current editor context"},
        {"$(CURRENT_DIRECTORY)", document("/work/\xff/a.txt"),
         "command variable $(CURRENT_DIRECTORY) is unavailable in the current editor context"},
        {"$(FILE_NAME)", document("/work/\xff/a.txt"), "a.txt"},
    };
    for (const auto& c : cases) {
        const auto expanded = expand_command_variables(c.text, c.context);
        // Success and error share one expected column, so a case that should fail but expands also
        // shows up as a mismatch.
        EXPECT_EQ(expanded ? *expanded : error_text(expanded.error()), c.result) << c.text;
    }
}

TEST(CommandVariables, WorkspaceRootIsTheOneHoldingTheDocument) {
    const std::vector<path> roots = {"/a/b", "/c/"};
    // The second root wins because it holds the file, and it comes back as it was given, with its
    // trailing slash; path("/c") would compare unequal.
    EXPECT_EQ(command_variable_context(path("/c/d/e.txt"), roots, 1, 1).workspace_root, path("/c/"));
    EXPECT_EQ(command_variable_context(path("/a/bc/e.txt"), roots, 1, 1).workspace_root, path("/a/b"));
    EXPECT_EQ(command_variable_context(path("/a/b/e.txt"), roots, 1, 1).workspace_root, path("/a/b"));
    // Without a document to place, the first root is taken. With no roots at all there is no
    // workspace root, even for a saved file.
    EXPECT_EQ(command_variable_context(std::nullopt, roots, 1, 1).workspace_root, path("/a/b"));
    EXPECT_EQ(command_variable_context(path("/x"), {}, 1, 1).workspace_root, std::nullopt);
}

// Arguments as the template and the document give them, before anything runs.
TEST(CommandVariables, ArgumentsAreTokenisedBeforeValuesGoIn) {
    struct Case {
        std::string file;
        std::string arguments;
        std::vector<std::string> argv;
    };
    // An argument that is only a variable stays in the list when its value is empty: "x
    // $(EXT_PART) y" gives three arguments for a Makefile. Variables and the "$$(" escape work
    // inside both kinds of quotes. In the raw-string row a backslash escapes a blank outside
    // quotes and a quote inside double ones, but stays as text before an ordinary letter or inside
    // single quotes. Quotes in the middle of a word join its parts, so x"y"z is one argument.
    const Case cases[] = {
        {"/tmp/my dir/a \"b\" c.txt", "\"$(FULL_CURRENT_PATH)\"", {"/tmp/my dir/a \"b\" c.txt"}},
        {"/tmp/my dir/a.txt", "$(FULL_CURRENT_PATH)", {"/tmp/my dir/a.txt"}},
        {"/tmp/it's here.txt", "'$(FILE_NAME)' x", {"it's here.txt", "x"}},
        {"/tmp/dir\\/x.txt", "\"$(CURRENT_DIRECTORY)\" next", {"/tmp/dir\\", "next"}},
        {"/tmp/a b.txt", "--file=$(FILE_NAME)", {"--file=a b.txt"}},
        {"/tmp/Makefile", "x $(EXT_PART) y", {"x", "", "y"}},
        {"/tmp/Makefile", "$(EXT_PART)", {""}},
        {"/tmp/a.txt", "$$(FILE_NAME) \"$$(\" '$$$('", {"$(FILE_NAME)", "$(", "$$("}},
        {"/tmp/a\\\"b.txt", "$(FILE_NAME)", {"a\\\"b.txt"}},
        {"/tmp/;rm -rf ~ | `id` $HOME.txt", "$(FILE_NAME)", {";rm -rf ~ | `id` $HOME.txt"}},
        {"/tmp/a.txt", R"(a\ b "c\"d" 'e\f' g\h "" x"y"z)", {"a b", "c\"d", "e\\f", "g\\h", "", "xyz"}},
        {"/tmp/a.txt", "\"line $(CURRENT_LINE)\"", {"line 1"}},
        {"/tmp/a.txt", "", {}},
    };
    for (const auto& c : cases) {
        const auto argv = expand_command_arguments(c.arguments, document(c.file));
        // Stops before the value is read, since dereferencing a result that holds an error is
        // undefined.
        ASSERT_TRUE(argv.has_value()) << c.arguments << ": " << error_text(argv.error());
        EXPECT_EQ(*argv, c.argv) << c.arguments;
    }
    // The document below has a name that is not UTF-8, which decides the last row. The others
    // break on their template: the first has a valid variable, so its error can only be the open
    // quote, and in the fourth the quotes pair up while the variable never closes.
    const std::pair<std::string, std::string> refused[] = {
        {"\"open $(CURRENT_LINE)", "argument list contains an unclosed \" quote"},
        {"'open", "argument list contains an unclosed ' quote"},
        {"$(file_name)", "unknown command variable $(file_name)"},
        {"\"$(FILE_NAME\"", "template contains an unclosed variable"},
        {"$(FULL_CURRENT_PATH)", "command variable $(FULL_CURRENT_PATH) is unavailable in the current editor context"},
    };
    for (const auto& [arguments, text] : refused) {
        const auto argv = expand_command_arguments(arguments, document("/tmp/\xfe\xff.txt"));
        ASSERT_FALSE(argv.has_value()) << arguments;
        EXPECT_EQ(error_text(argv.error()), text) << arguments;
    }
}

TEST(CommandVariables, PlanAndConfirmation) {
    // The blanks around the name must be gone in the plan, and the empty working directory must
    // turn into the document's folder.
    ExternalCommand command{" Tool ", "", "/opt/My Tool/tool", "a \"b c\" $(FILE_NAME)", "", true};
    const auto plan = plan_external_command(command, document("/work/say \"hi\".txt"));
    ASSERT_TRUE(plan.has_value()) << error_text(plan.error());
    EXPECT_EQ(*plan,
              (ExternalCommandPlan{"Tool", "/opt/My Tool/tool", {"a", "b c", "say \"hi\".txt"}, path("/work"), true}));
    EXPECT_EQ(external_command_confirmation_title(*plan), "Run Tool");
    // The program is quoted for its blank. The last argument has a blank as well as quotes, so it
    // is wrapped and its own quotes are escaped; "a" stays bare.
    EXPECT_EQ(external_command_confirmation_text(*plan),
              "\"/opt/My Tool/tool\" a \"b c\" \"say \\\"hi\\\".txt\"\n\nWorking directory: /work\n\n"
              "Output will be captured and the process will be stopped after 30 seconds.");
    command.capture_output = false;
    command.working_directory = "$(WORKSPACE_ROOT)";
    const std::vector<path> roots = {"/ws"};
    // The arguments still hold $(FILE_NAME) from above, so the plan fails although the working
    // directory expands.
    const auto monitored = plan_external_command(command, command_variable_context(std::nullopt, roots, 1, 1));
    ASSERT_FALSE(monitored.has_value());  // FILE_NAME needs a document
    command.arguments = "";
    const auto plain = plan_external_command(command, command_variable_context(std::nullopt, roots, 1, 1));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->working_directory, path("/ws"));
    EXPECT_EQ(external_command_confirmation_text(*plain),
              "\"/opt/My Tool/tool\"\n\nWorking directory: /ws\n\nThe process will be monitored without a command "
              "shell. It can be stopped from the Output panel.");

    // The working folder falls back to the document's folder, then the workspace root, then none.
    command.working_directory = "";
    // The document's folder wins although a workspace root is present.
    EXPECT_EQ(
        plan_external_command(command, command_variable_context(path("/d/f.txt"), roots, 1, 1))->working_directory,
        path("/d"));
    EXPECT_EQ(plan_external_command(command, command_variable_context(std::nullopt, {}, 1, 1))->working_directory,
              std::nullopt);

    // A program that expands to nothing is missing, not a program named "".
    command.program = "$(EXT_PART)";
    // A Makefile has no extension, so the program field is filled in but its value is empty. The
    // check therefore has to come after expansion.
    const auto empty = plan_external_command(command, document("/work/Makefile"));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(invalid_external_command_text(empty.error()), "External command is invalid: Program is required");

    // An empty argument needs quotes to be visible at all. Otherwise blanks decide: a tab brings
    // quotes, while a quote inside a word without blanks is neither wrapped nor escaped.
    EXPECT_EQ(quote_command_part(""), "\"\"");
    EXPECT_EQ(quote_command_part("plain"), "plain");
    EXPECT_EQ(quote_command_part("tab\there"), "\"tab\there\"");
    EXPECT_EQ(quote_command_part("no\"space"), "no\"space");
}

// Undoes the child's output format, one argument per line. An empty line counts as an empty
// argument, and text after the last newline is dropped. An argument that itself held a newline
// would come back as two, so the cases below have none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The same cases end to end: the argument vector the started program really receives.
TEST(CommandVariables, TheChildReceivesExactlyThePlannedArguments) {
    struct Case {
        std::string file;
        std::string arguments;
        std::vector<std::string> argv;
    };
    // The last row's template ends in three backslashes and a quote. The first two make one
    // backslash and the third escapes the quote, so the child must receive a backslash and a
    // quote.
    const Case cases[] = {
        {"/tmp/my dir/a \"b\" c.txt",
         "\"$(FULL_CURRENT_PATH)\" $(FILE_NAME)",
         {"/tmp/my dir/a \"b\" c.txt", "a \"b\" c.txt"}},
        {"/tmp/dir\\/x.txt", "\"$(CURRENT_DIRECTORY)\" next", {"/tmp/dir\\", "next"}},
        {"/tmp/;rm x | `id` $(HOME).txt", "$(FILE_NAME) '$$(' \"\"", {";rm x | `id` $(HOME).txt", "$(", ""}},
        {"/tmp/Makefile", "[$(EXT_PART)] $(EXT_PART) \\\\\\\"", {"[]", "", "\\\""}},
    };
    for (const auto& c : cases) {
        // The leading "args" selects the child's behaviour and is not printed back. The working
        // directory is set to "/" because the documents need not exist, and falling back to a
        // folder such as "/tmp/my dir" would get the run refused.
        ExternalCommand command{"args", "", QM_COMMAND_CHILD, "args " + c.arguments, "/", true};
        const auto plan = plan_external_command(command, document(c.file));
        ASSERT_TRUE(plan.has_value()) << error_text(plan.error());
        std::vector<ExternalCommandEvent> events;
        // Never set, so the run ends by the child's own exit.
        const std::atomic<bool> stop{false};
        run_captured_command(
            *plan, [&](ExternalCommandEvent event) { events.push_back(std::move(event)); }, stop);
        ASSERT_EQ(events.size(), 1u);
        const auto& result = std::get<ExternalCommandCaptured>(events[0]).result;
        ASSERT_TRUE(std::holds_alternative<CapturedRun>(result)) << std::get<std::string>(result);
        const auto& run = std::get<CapturedRun>(result);
        EXPECT_EQ(run.exit_code, 0);
        // Comparing whole vectors also catches an argument that was lost, added or split.
        EXPECT_EQ(lines_of(run.stdout_text), c.argv) << c.arguments;
    }
}

}  // namespace
}  // namespace quillmark
