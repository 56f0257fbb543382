// The Function List under Xvfb with a real mouse and keyboard: a click on a symbol's row selects
// the symbol's name in the editor, typed text replaces it, and Ctrl+S writes the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

struct Point {
    int x = 0;
    int y = 0;
};

// The first row's kind badge: a field 20 px wide in the light theme's accent at 22 % over the
// row's surface_alt fill, inside the right dock (the 380 px at the window's right edge).
std::optional<Point> first_badge(const Screenshot& shot) {
    const Rgb badge_fill{193, 220, 244};
    for (int y = 40; y < shot.height - 40; ++y) {
        int run = 0;
        for (int x = std::max(0, shot.width - 380); x < shot.width - 200; ++x) {
            run = colour_distance(shot.at(x, y), badge_fill) <= 6 ? run + 1 : 0;
            if (run == 15) return Point{x, y};
        }
    }
    return std::nullopt;
}

TEST(SidePanel, ClickedSymbolIsSelectedAndTypingReplacesIt) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"multi_instance": {"function_list_visible": true}})";
    const auto file = folder.path / "symbols.py";
    std::ofstream(file, std::ios::binary) << "def alpha():\n    pass\n\ndef beta():\n    pass\n";

    EditorRun editor(folder.path, "SidePanel", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    const std::string id = std::to_string(*editor.window);
    std::filesystem::create_directories("screenshots");

    // The rows appear once the syntax worker has outlined the file.
    std::optional<Point> badge;
    wait_until(20s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/side-panel.png");
        badge = shot ? first_badge(*shot) : std::nullopt;
        return badge.has_value();
    });
    ASSERT_TRUE(badge.has_value()) << "the Function List should show the file's symbols";

    // The name cell of the first row (alpha), right of its badge.
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", id, std::to_string(badge->x + 50), std::to_string(badge->y),
                   "click", "1"},
                  editor.environment, 30s)
                  .status,
              0);
    // The editor takes the keyboard back a moment after the jump.
    wait_until(5s, [&] { return has_keyboard_focus(editor.display.display(), *editor.window); });
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "gamma"}, editor.environment, 30s).status, 0);
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "ctrl+s"}, editor.environment, 30s).status, 0);

    const std::string expected = "def gamma():\n    pass\n\ndef beta():\n    pass\n";
    wait_until(10s, [&] { return read_bytes(file) == expected; });
    EXPECT_EQ(read_bytes(file), expected);

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
