// The menu bar under Xvfb as a keyboard user reaches it: a click on "File", then arrow keys to
// the menu and the item, then Return. Each road opens its window or activates its document; with
// the Shortcut Mapper open a chord does nothing, and it works again once the Mapper is closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Menus, ArrowKeyRoadsOpenTheirWindowsAndTheMapperHoldsChords) {
    ScratchFolder folder;
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    std::ofstream(first, std::ios::binary) << "alpha\n";
    std::ofstream(second, std::ios::binary) << "one\n";

    EditorRun editor(folder.path, "menus", {first.string(), second.string()}, second);
    ASSERT_TRUE(editor.window.has_value()) << "the last file opened should be the active one";
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    const auto title_of = [&](const std::filesystem::path& path) { return editor.title(path); };

    // From "File", Left wraps to "?" and then reaches "Window"; a menu reached by arrow keys opens
    // with its first row active, and Up from there wraps to its last row.
    struct Road {
        const char* route;
        std::vector<std::string> keys;
        std::string shows;  // the title of the window that answers
        bool closes;        // a window of its own, closed before the next road
    };
    const std::vector<Road> roads = {
        {"? > Command Line Arguments\u2026", {"Left", "Return"}, "Command Line Arguments", true},
        {"Window > Windows\u2026", {"Left", "Left", "Up", "Return"}, "Windows", true},
        {"Window > first.txt", {"Left", "Left", "Return"}, title_of(first), false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.route);
        ASSERT_TRUE(open_menu_bar(display.display(), environment, *window, road.keys));
        const auto shown = find_window(display.display(), road.shows, 30s);
        ASSERT_TRUE(shown.has_value()) << "expected a window named " << road.shows;
        if (road.closes) {
            EXPECT_TRUE(request_window_close(display.display(), *shown));
            EXPECT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), road.shows, 0ms); }));
        }
        ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    }

    // Settings is six titles right of "File"; Up from its first row passes the popup menu editor and
    // Import to the Mapper.
    ASSERT_TRUE(open_menu_bar(display.display(), environment, *window,
                              {"Right", "Right", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Return"}));
    const auto mapper = find_window(display.display(), "Shortcut Mapper", 30s);
    ASSERT_TRUE(mapper.has_value());
    // first.txt is active now: Ctrl+D, typed in its editor while the Mapper is open, duplicates nothing.
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+d"}));
    ASSERT_TRUE(request_window_close(display.display(), *mapper));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), "Shortcut Mapper", 0ms); }));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+d", "ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(first) != "alpha\n"; });
    EXPECT_EQ(read_bytes(first), "alpha\nalpha\n") << "one duplication: the one made after the Mapper closed";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
