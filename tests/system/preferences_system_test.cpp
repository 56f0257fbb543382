// The settings windows of the built program: Settings › Preferences… or Style Configurator…
// chosen twice gives one window of that title, and closing it keeps the main window open; an open
// tool window takes a theme chosen there at once. (A preference's way from its toggle to every open
// tab is one of the flows in flows_system_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { std::filesystem::create_directories("screenshots"); }

    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, editor->environment, 10s).status, 0);
    }
    // Settings is the seventh menu of the menu bar; `row` counts its items from 1. Keys, not
    // clicks: a settings window already open may lie over the menu bar.
    void choose_settings_item(int row) { choose_menu_item(7, row); }
    // `menu` counts the menus of the menu bar from 1 ("?" is the 13th).
    void choose_menu_item(int menu, int row) {
        ASSERT_TRUE(focus_window(editor->display.display(), *editor->window, 30s));
        keys("alt");
        for (int i = 1; i < menu; ++i) keys("Right");
        keys("Down");
        // The menu opens on the first Down; further keys before it shows would be lost.
        ASSERT_TRUE(wait_until(20s, [&] { return popup_shown(editor->display.display()); }));
        for (int i = 1; i < row; ++i) keys("Down");
        keys("Return");
    }
    int windows_titled(const std::string& title) {
        const auto found =
            run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, editor->environment, 10s);
        return static_cast<int>(std::count(found.out.begin(), found.out.end(), '\n'));
    }

    // Starts the program on an untitled document, with its home and profile under `where`;
    // answers whether its window showed and took the keyboard focus.
    [[nodiscard]] bool start(const std::filesystem::path& where) {
        editor.emplace(where, "", std::vector<std::string>{}, "new 1");
        return editor->window.has_value();
    }

    ScratchFolder folder;
    std::optional<EditorRun> editor;
};

TEST_F(PreferencesTest, ChosenTwiceGivesOneWindowAndClosingItKeepsTheMainWindow) {
    const struct {
        int row;
        std::string title;
    } cases[] = {{1, "Preferences"}, {2, "Style Configurator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A program of its own per window: the menu bar then starts from the same state each time.
        ASSERT_TRUE(start(folder.path / ("run-" + std::to_string(c.row))));

        choose_settings_item(c.row);
        const auto opened = find_window(editor->display.display(), c.title, 30s);
        ASSERT_TRUE(opened.has_value());
        choose_settings_item(c.row);
        EXPECT_TRUE(wait_until(10s, [&] { return find_window(editor->display.display(), c.title, 0ms).has_value(); }));
        EXPECT_EQ(windows_titled(c.title), 1);

        EXPECT_TRUE(request_window_close(editor->display.display(), *opened));
        EXPECT_TRUE(wait_until(15s, [&] { return !find_window(editor->display.display(), c.title, 0ms).has_value(); }));
        EXPECT_TRUE(find_window(editor->display.display(), "new 1 \u2014 Quillmark", 5s).has_value());

        const auto result = editor->close();
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// A tool window open while the theme changes takes the new theme at once: Command Line Arguments
// (? › Command Line Arguments…) shows the dark window colour and light captions after Dark mode
// is chosen.
TEST_F(PreferencesTest, AnOpenToolWindowTakesTheDarkTheme) {
    const auto profile = folder.path / "profile";
    ASSERT_TRUE(start(folder.path));
    choose_menu_item(13, 1);
    const auto tool = find_window(editor->display.display(), "Command Line Arguments", 30s);
    ASSERT_TRUE(tool.has_value());
    const auto tool_shot = [&](const std::string& png) {
        return capture_window(editor->display.display(), *tool, png);
    };
    std::optional<Screenshot> before;
    EXPECT_TRUE(wait_until(15s, [&] {
        before = tool_shot("screenshots/arguments-light.png");
        return before && colour_distance(before->at(4, 4), rgb_of(0xFFFFFF)) <= 3;
    })) << (before ? colour_text(before->at(4, 4)) : "no screenshot");

    choose_settings_item(1);
    const auto preferences = find_window(editor->display.display(), "Preferences", 30s);
    ASSERT_TRUE(preferences.has_value());
    ASSERT_TRUE(editor->click_widget(*preferences, "preferences_nav_", "Dark Mode"));
    ASSERT_TRUE(editor->click_widget(*preferences, "preference_control", "Dark mode"));
    ASSERT_TRUE(wait_until(30s, [&] {
        return read_bytes(profile / "settings.json").find("\"theme\": \"dark\"") != std::string::npos;
    })) << read_bytes(profile / "settings.json");
    EXPECT_TRUE(request_window_close(editor->display.display(), *preferences));
    EXPECT_TRUE(
        wait_until(15s, [&] { return !find_window(editor->display.display(), "Preferences", 0ms).has_value(); }));

    // The body's corner turns the dark window colour, and the texts in its lower half (option
    // rows, the example line) are light on it.
    std::optional<Screenshot> after;
    EXPECT_TRUE(wait_until(15s, [&] {
        after = tool_shot("screenshots/arguments-dark.png");
        return after && colour_distance(after->at(4, 4), rgb_of(0x282C34)) <= 3;
    })) << (after ? colour_text(after->at(4, 4)) : "no screenshot");
    ASSERT_TRUE(after.has_value());
    int light_letters = 0;
    for (int y = after->height / 2; y < after->height; ++y) {
        for (int x = 0; x < after->width / 2; ++x) {
            const Rgb c = after->at(x, y);
            light_letters += (299 * c.red + 587 * c.green + 114 * c.blue) / 1000 > 170 ? 1 : 0;
        }
    }
    EXPECT_GT(light_letters, 50) << "no light text in the dark Command Line Arguments window";

    const auto result = editor->close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
