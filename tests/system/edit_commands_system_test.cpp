// Edit commands under Xvfb on a Python file, one after another as a user would run them: lines
// selected with Shift and the arrow keys, the command reached by a click on "File" and arrow keys
// through the Edit menu, or by its chord, then Ctrl+S; after each step the file on disk holds the expected bytes. The
// lines share their text before the number, so only a sort by the numbers puts 100 first. Alt+C opens the column
// editor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(EditCommands, MenuRowsAndChordsChangeTheSelectedLinesAndSaveTheirBytes) {
    ScratchFolder folder;
    const auto script = folder.path / "limits.py";
    EditorRun editor(folder.path, "edit", EditorRun::StartFile{script, "size = 30\nsize = 4\nsize = 100\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the editor should show limits.py";
    const std::string& display = editor.display.display();

    // The Edit menu's rows, counted from its first row, which is active once arrow keys reach it.
    enum EditRow { convert_case = 10, redact = 11, line_operations = 12, comments = 13, line_endings = 15 };
    struct Step {
        const char* name;
        std::vector<std::string> select;  // keys that place the caret or select
        int row;                          // the Edit menu's submenu, or -1 when `keys` is a chord
        std::vector<std::string> keys;    // in that submenu, from its first row, before Return
        std::string saved;
    };
    constexpr int chord = -1;
    const std::vector<std::string> whole_file = {"ctrl+Home", "shift+Down", "shift+Down", "shift+Down"};
    const std::vector<Step> steps = {
        // Up from the first row wraps to the last sort, By Length Descending, three below As Integers.
        {"Line Operations > Sort Lines As Integers Descending",
         whole_file,
         line_operations,
         {"Up", "Up", "Up", "Up"},
         "size = 100\nsize = 30\nsize = 4\n"},
        {"Ctrl+Shift+U", {"ctrl+Home", "shift+End"}, chord, {"ctrl+shift+u"}, "SIZE = 100\nsize = 30\nsize = 4\n"},
        {"Convert Case To > Proper Case",
         {"ctrl+Home", "Down", "Home", "shift+End"},
         convert_case,
         {"Down", "Down"},
         "SIZE = 100\nSize = 30\nsize = 4\n"},
        {"Ctrl+Q on a Python line", {"ctrl+End", "Up"}, chord, {"ctrl+q"}, "SIZE = 100\nSize = 30\n# size = 4\n"},
        {"Comment/Uncomment > Toggle Single Line Comment on three lines",
         whole_file,
         comments,
         {},
         "# SIZE = 100\n# Size = 30\nsize = 4\n"},
        {"Line Operations > Reverse Line Order", whole_file, line_operations, std::vector<std::string>(12, "Down"),
         "size = 4\n# Size = 30\n# SIZE = 100\n"},
        {"Redact Selection > Full Block",
         {"ctrl+Home", "End", "shift+Left"},
         redact,
         {},
         "size = \u2588\n# Size = 30\n# SIZE = 100\n"},
        {"EOL Conversion > Windows (CR LF)",
         {"ctrl+Home"},
         line_endings,
         {},
         "size = \u2588\r\n# Size = 30\r\n# SIZE = 100\r\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(focus_window(display, *editor.window, 30s));
        ASSERT_TRUE(press_keys(editor.environment, step.select));
        if (step.row == chord) {
            ASSERT_TRUE(press_keys(editor.environment, step.keys));
        } else {
            // Edit is the title right of "File"; Right on a row opens its submenu.
            std::vector<std::string> road = {"Right"};
            road.insert(road.end(), static_cast<std::size_t>(step.row), "Down");
            road.push_back("Right");
            road.insert(road.end(), step.keys.begin(), step.keys.end());
            road.push_back("Return");
            ASSERT_TRUE(open_menu_bar(display, editor.environment, *editor.window, road));
        }
        ASSERT_TRUE(focus_window(display, *editor.window, 30s));
        ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
        EXPECT_TRUE(wait_for_bytes(script, step.saved)) << read_bytes(script);
    }

    // Alt+C opens the column editor's window.
    ASSERT_TRUE(focus_window(display, *editor.window, 30s));
    ASSERT_TRUE(press_keys(editor.environment, {"alt+c"}));
    const auto column_editor = find_window(display, "Column / Multi-Selection Editor", 30s);
    ASSERT_TRUE(column_editor.has_value());
    EXPECT_TRUE(request_window_close(display, *column_editor));

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
