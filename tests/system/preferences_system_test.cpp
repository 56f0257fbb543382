// The Preferences window of the built program: Settings › Preferences… chosen twice gives one
// "Preferences" window, and closing it keeps the main window open.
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
    PreferencesTest() { std::filesystem::create_directories(folder.path / "home"); }

    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, environment, 10s).status, 0);
    }
    // Settings is the seventh menu of the menu bar; "Preferences…" its first item.
    void choose_preferences() {
        ASSERT_TRUE(focus_window(display.display(), window, 30s));
        keys("alt");
        for (int i = 0; i < 6; ++i) keys("Right");
        keys("Down");
        keys("Return");
    }
    int preferences_windows() {
        const auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Preferences$"}, environment, 10s);
        return static_cast<int>(std::count(found.out.begin(), found.out.end(), '\n'));
    }

    ScratchFolder folder;
    VirtualDisplay display;
    std::map<std::string, std::string> environment;
    std::optional<Process> process;
    unsigned long window = 0;
};

TEST_F(PreferencesTest, ChosenTwiceGivesOneWindowAndClosingItKeepsTheMainWindow) {
    environment = program_environment(folder.path / "home", &display);
    process.emplace(std::vector<std::string>{QUILLMARK_BINARY, "-multiInst"}, environment);
    const auto found = find_window(display.display(), "new 1 \u2014 Quillmark", 30s);
    ASSERT_TRUE(found.has_value());
    window = *found;

    choose_preferences();
    const auto preferences = find_window(display.display(), "Preferences", 30s);
    ASSERT_TRUE(preferences.has_value());
    choose_preferences();
    EXPECT_TRUE(wait_until(10s, [&] { return find_window(display.display(), "Preferences", 0ms).has_value(); }));
    EXPECT_EQ(preferences_windows(), 1);

    EXPECT_TRUE(request_window_close(display.display(), *preferences));
    EXPECT_TRUE(wait_until(15s, [&] { return !find_window(display.display(), "Preferences", 0ms).has_value(); }));
    EXPECT_TRUE(find_window(display.display(), "new 1 \u2014 Quillmark", 5s).has_value());

    EXPECT_TRUE(request_window_close(display.display(), window));
    const auto result = process->wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
