// Typing into the main window as a user would: keys go to the focused editor of the new
// document, the text shows, and undo by key takes it away again.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

const std::string binary = QUILLMARK_BINARY;

// Waits (bounded) until the brightness of a band of editor lines below the tab bar meets the
// condition; answers the last value seen.
template <class Condition>
double wait_for_editor_brightness(const std::string& display, unsigned long window, const std::string& title,
                                  const std::string& png, Condition condition) {
    double value = -1;
    for (int attempt = 0; attempt < 150; ++attempt) {
        if (auto shot = capture_window(display, window, "screenshots/" + png)) {
            value = shot->mean_brightness(60, 90, 500, 110);
            if (condition(value)) break;
        }
        find_window(display, title + " (never)", 100ms);  // a bounded wait between looks
    }
    return value;
}

TEST(Editing, TypedTextShowsAndUndoByKeyRemovesIt) {
    ScratchFolder home;
    VirtualDisplay display;
    const auto environment = desktop_environment(display, home.path);
    // The window is titled after its blank document.
    const std::string title = "new 1 \u2014 Quillmark \u2014 Typing";
    Process process({binary, "-multiInst", "-titleAdd=Typing"}, environment);
    const auto window = find_window(display.display(), title, 30s);
    ASSERT_TRUE(window.has_value());
    std::filesystem::create_directories("screenshots");
    const std::string id = std::to_string(*window);
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", id}, environment, 30s).status, 0);
    // An empty light editor is near white.
    const double empty = wait_for_editor_brightness(display.display(), *window, title, "editing-empty.png",
                                                    [](double value) { return value > 245; });
    ASSERT_GT(empty, 245);
    // The current-line band shows only while the editor has the keyboard focus, which may come a
    // moment after the window's: the reference is taken once a typed line has shown and gone.
    ASSERT_EQ(run({"xdotool", "type", "--delay", "1", std::string(72, 'M')}, environment, 60s).status, 0);
    const double one_line = wait_for_editor_brightness(display.display(), *window, title, "editing-one-line.png",
                                                       [&](double value) { return value < empty - 1; });
    ASSERT_LT(one_line, empty - 1) << "the editor should have taken the typed line";
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "ctrl+z"}, environment, 30s).status, 0);
    double before = -1;
    for (int look = 0; look < 50; ++look) {
        const double previous = before;
        before = wait_for_editor_brightness(display.display(), *window, title, "editing-empty.png",
                                            [](double value) { return value > 245; });
        if (std::abs(before - previous) < 0.3) break;
    }
    ASSERT_GT(before, 245);

    for (int line = 0; line < 8; ++line) {
        ASSERT_EQ(run({"xdotool", "type", "--delay", "1", std::string(72, 'M')}, environment, 60s).status, 0);
        ASSERT_EQ(run({"xdotool", "key", "Return"}, environment, 30s).status, 0);
    }
    const double typed = wait_for_editor_brightness(display.display(), *window, title, "editing-typed.png",
                                                    [&](double value) { return value < before - 10; });
    EXPECT_LT(typed, before - 10) << "typed text should darken the editor";

    // Every line is its own undo step at most; undo until the editor is back where it began.
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "ctrl+z"}, environment, 30s).status, 0);
    }
    const double undone = wait_for_editor_brightness(display.display(), *window, title, "editing-undone.png",
                                                     [&](double value) { return std::abs(value - before) < 1.0; });
    EXPECT_NEAR(undone, before, 1.0);

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
