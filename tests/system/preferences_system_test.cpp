// The settings windows of the built program: Settings › Preferences… or Style Configurator…
// chosen twice gives one window of that title, and closing it keeps the main window open.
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
    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, environment, 10s).status, 0);
    }
    // Settings is the seventh menu of the menu bar; `row` counts its items from 1. Keys, not
    // clicks: a settings window already open may lie over the menu bar.
    void choose_settings_item(int row) {
        ASSERT_TRUE(focus_window(display.display(), window, 30s));
        keys("alt");
        for (int i = 0; i < 6; ++i) keys("Right");
        keys("Down");
        // The menu opens on the first Down; further keys before it shows would be lost.
        ASSERT_TRUE(wait_until(20s, [&] { return popup_shown(display.display()); }));
        for (int i = 1; i < row; ++i) keys("Down");
        keys("Return");
    }
    int windows_titled(const std::string& title) {
        const auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, environment, 10s);
        return static_cast<int>(std::count(found.out.begin(), found.out.end(), '\n'));
    }

    ScratchFolder folder;
    VirtualDisplay display;
    std::map<std::string, std::string> environment;
    std::optional<Process> process;
    unsigned long window = 0;
};

TEST_F(PreferencesTest, ChosenTwiceGivesOneWindowAndClosingItKeepsTheMainWindow) {
    const struct {
        int row;
        std::string title;
    } cases[] = {{1, "Preferences"}, {2, "Style Configurator"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // A program of its own per window: the menu bar then starts from the same state each time.
        const auto home = folder.path / ("home-" + std::to_string(c.row));
        std::filesystem::create_directories(home);
        environment = program_environment(home, &display);
        process.emplace(std::vector<std::string>{QUILLMARK_BINARY, "-multiInst"}, environment);
        const auto found = find_window(display.display(), "new 1 \u2014 Quillmark", 30s);
        ASSERT_TRUE(found.has_value());
        window = *found;

        choose_settings_item(c.row);
        const auto opened = find_window(display.display(), c.title, 30s);
        ASSERT_TRUE(opened.has_value());
        choose_settings_item(c.row);
        EXPECT_TRUE(wait_until(10s, [&] { return find_window(display.display(), c.title, 0ms).has_value(); }));
        EXPECT_EQ(windows_titled(c.title), 1);

        EXPECT_TRUE(request_window_close(display.display(), *opened));
        EXPECT_TRUE(wait_until(15s, [&] { return !find_window(display.display(), c.title, 0ms).has_value(); }));
        EXPECT_TRUE(find_window(display.display(), "new 1 \u2014 Quillmark", 5s).has_value());

        EXPECT_TRUE(request_window_close(display.display(), window));
        const auto result = process->wait(30s);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

}  // namespace
}  // namespace quillmark::system_test
