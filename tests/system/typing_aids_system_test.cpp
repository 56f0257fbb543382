// Typing aids with real keys under Xvfb: in a C file whose settings.json turns the parenthesis and
// brace pairs on, typed brackets bring their partners (a typed ")" steps over the one already
// there), and Enter between "{" and "}" indents the new line by four spaces and puts the brace on a
// line of its own; Ctrl+S writes exactly that.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(TypingAids, EnterIndentsAfterAnOpeningBraceAndTypedBracketsGetTheirPartners) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"editor": {"indent_with_spaces": true, "tab_width": 4},
              "indentation": {"auto_indent_mode": "advanced"},
              "auto_insert": {"parentheses": true, "braces": true}})";
    const auto source = folder.path / "main.c";
    EditorRun editor(folder.path, "aids", EditorRun::StartFile{source, "int x;\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the focused editor should show main.c";

    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+End"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "if (x) {"}, editor.environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(editor.environment, {"Return"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "y;"}, editor.environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(source, "int x;\nif (x) {\n    y;\n}")) << read_bytes(source);

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
