// Finding with real keys under Xvfb: Ctrl+F, the text, and Ctrl+Enter finds it; the dialog turns
// translucent while it lacks the focus, and Escape closes it; F3 steps to the next hit, which typing
// replaces; Ctrl+Alt+I selects a hit as the query is typed, Escape leaves it selected, and Ctrl+S
// writes what the keys made. (Find in Files to an opened hit is one of the flows in
// flows_system_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Find, DialogF3AndIncrementalSearchMoveTheSelectionThatTypingReplaces) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    const std::string text = "alpha beta\nbeta gamma\nbeta\n";
    EditorRun editor(folder.path, "find", EditorRun::StartFile{notes, text});
    ASSERT_TRUE(editor.window.has_value()) << "the editor should show notes.txt";
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;

    // From the empty last line, so the Find field starts empty; the search wraps to the first hit.
    ASSERT_TRUE(press_keys(environment, {"ctrl+End", "ctrl+f"}));
    const auto dialog = find_window(display.display(), "Find \u2014 Quillmark", 30s);
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(focus_window(display.display(), *dialog, 30s));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "beta"}, environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(environment, {"ctrl+Return"}));
    // With the default settings the dialog is 150/255 opaque while another window has the focus.
    const auto opacity_near = [&](double wanted) {
        return wait_until(30s, [&] {
            const auto opacity = window_opacity(display.display(), *dialog);
            return opacity && std::abs(*opacity - wanted) < 0.01;
        });
    };
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    EXPECT_TRUE(opacity_near(150.0 / 255.0));
    ASSERT_TRUE(focus_window(display.display(), *dialog, 30s));
    EXPECT_TRUE(opacity_near(1.0));
    ASSERT_TRUE(press_keys(environment, {"Escape"}));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), "Find \u2014 Quillmark", 0ms); }));
    // The first hit is selected; F3 moves to the second, on line 2.
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"F3"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "X"}, environment, 30s).status, 0);

    ASSERT_TRUE(press_keys(environment, {"ctrl+alt+i"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "gam"}, environment, 30s).status, 0);
    // The hit is selected once the search in the background answers.
    ASSERT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "incremental_search_status", "Match 1 of 1");
    })) << "the search bar should count the one hit";
    ASSERT_TRUE(press_keys(environment, {"Escape"}));
    ASSERT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(display.display(), *window); }));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "Y"}, environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != text; });
    EXPECT_EQ(read_bytes(notes), "alpha beta\nX Yma\nbeta\n");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
