// Saved macros and external commands as a settings load leaves them.
#include <gtest/gtest.h>

#include "quillmark/preferences/external_command.hpp"
#include "quillmark/preferences/macros.hpp"

namespace quillmark {
namespace {

TEST(Macros, SavedMacroRules) {
    const std::vector<MacroStep> one = {MacroKeyStep{"text: "}};
    std::vector<NamedMacro> macros = {
        {"  Build  ", "ctrl+shift+b", {MacroKeyStep{"  "}, MacroCommandStep{MacroCommand::undo}}},
        {"build", "Alt+B", one},              // same name without case: dropped
        {"Other", "Ctrl+Shift+B", one},       // same chord as Build: loses it
        {"Blank", "", {MacroKeyStep{"\t"}}},  // no steps left: dropped
        {"   ", "", one},                     // no name: dropped
        {std::string(200, 'n'), "not a chord", one},
    };
    normalize_saved_macros(macros);
    ASSERT_EQ(macros.size(), 3u);
    EXPECT_EQ(macros[0], (NamedMacro{"Build", "Ctrl+Shift+B", {MacroCommandStep{MacroCommand::undo}}}));
    EXPECT_EQ(macros[1], (NamedMacro{"Other", "", one}));
    EXPECT_EQ(macros[2].name, std::string(128, 'n'));
    EXPECT_EQ(macros[2].shortcut, "");
}

TEST(ExternalCommands, ValidationTexts) {
    struct Case {
        ExternalCommand command;
        std::string_view error;  // empty: accepted
    };
    const Case cases[] = {
        {{" Run ", " ctrl+r ", " py ", " \"a b\" ", "", false}, ""},
        {{"", "", "p", "", "", false}, "Command name is required"},
        {{"n", "", "   ", "", "", false}, "Program is required"},
        {{std::string(65, 'x'), "", "p", "", "", false}, "Command name contains 65 characters; the maximum is 64"},
        {{"n", "", "p", std::string("a\0b", 3), "", false}, "Arguments contains an invalid NUL character"},
        {{"n", "Hyper+R", "p", "", "", false}, "invalid shortcut: unknown modifier 'Hyper'"},
        {{"n", "", "p", "say \"hi", "", false}, "argument list contains an unclosed \" quote"},
        {{"n", "", "p", "it's", "", false}, "argument list contains an unclosed ' quote"},
    };
    for (const auto& c : cases) {
        const auto result = normalize_external_command(c.command);
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << external_command_error_text(result.error());
            EXPECT_EQ(*result, (ExternalCommand{"Run", "Ctrl+R", "py", "\"a b\"", "", false}));
        } else {
            ASSERT_FALSE(result.has_value()) << c.error;
            EXPECT_EQ(external_command_error_text(result.error()), c.error);
        }
    }
}

TEST(ExternalCommands, SplitsArgumentsLikeTheRunner) {
    EXPECT_EQ(split_command_arguments(R"(a "b c" 'd\e' f\ g "" x"y"z \"q)").value(),
              (std::vector<std::string>{"a", "b c", "d\\e", "f g", "", "xyz", "\"q"}));
}

TEST(ExternalCommands, SavedListRules) {
    // Saved with: a bad chord (cleared, command kept), a repeated name, no program, a chord,
    // the same chord again, a Primary chord, and the Ctrl chord that fires on the same keys.
    std::vector<ExternalCommand> commands = {
        {"A", "Hyper+Q", "p", "", "", false}, {"a", "", "p", "", "", false},
        {"B", "", "", "", "", false},         {"C", "alt+q", "p", "", "", false},
        {"D", "Alt+Q", "p", "", "", false},   {"E", "Primary+Q", "p", "", "", false},
        {"F", "ctrl+q", "p", "", "", false},
    };
    normalize_saved_external_commands(commands);
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].shortcut, "");
    EXPECT_EQ(commands[1].shortcut, "Alt+Q");
    EXPECT_EQ(commands[2].shortcut, "");
    EXPECT_EQ(commands[3].shortcut, "Primary+Q");
    EXPECT_EQ(commands[4].shortcut, "");
}

}  // namespace
}  // namespace quillmark
