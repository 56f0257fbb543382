// Finding with real keys under Xvfb: Ctrl+F, the text, and Ctrl+Enter finds it; the dialog turns
// translucent while it lacks the focus, and Escape closes it; F3 steps to the next hit, which typing
// replaces; Ctrl+Alt+I selects a hit as the query is typed, Escape leaves it selected, and Ctrl+S
// writes what the keys made. Find in Files: Ctrl+Shift+F, the text and the folder typed into the
// dialog, Find All fills the Search Results panel, and a hit chosen there with the mouse and keys
// opens its file.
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
    std::ofstream(notes, std::ios::binary) << text;

    EditorRun editor(folder.path, "find", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_until(30s, [&] {
        const auto shot = capture_window(display.display(), *window, "screenshots/find-opened.png");
        const auto shown = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return shown && ink_extent(*shot, *shown, look, 3);
    })) << "the editor should show notes.txt";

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
    ASSERT_TRUE(wait_until(60s, [&] {
        return find_text_on_screen(display.display(), "Match 1 of 1", "screenshots/find-incremental.png").has_value();
    }));
    ASSERT_TRUE(press_keys(environment, {"Escape"}));
    ASSERT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(display.display(), *window); }));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "Y"}, environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != text; });
    EXPECT_EQ(read_bytes(notes), "alpha beta\nX Yma\nbeta\n");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(Find, FindInFilesFromTheDialogThenAHitOpensFromTheResultsPanel) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "nothing to see\n";
    const auto tree = folder.path / "tree";
    std::filesystem::create_directories(tree / "deeper");
    std::ofstream(tree / "first.txt", std::ios::binary) << "alpha\nkestrel here\n";
    const auto wanted = tree / "deeper" / "second.txt";
    std::ofstream(wanted, std::ios::binary) << "one\ntwo\nthree kestrel\n";
    std::ofstream(tree / "other.txt", std::ios::binary) << "no bird\n";

    EditorRun editor(folder.path, "files", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    std::filesystem::create_directories("screenshots");

    ASSERT_TRUE(press_keys(environment, {"ctrl+shift+f"}));
    const auto dialog = find_window(display.display(), "Find in Files \u2014 Quillmark", 30s);
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(focus_window(display.display(), *dialog, 30s));
    // Each field sits right of its label: the folder field (it starts with the working folder),
    // then the Find what field (it starts with the word at the caret), whose Ctrl+Enter runs Find All.
    const auto type_into_field = [&](const std::string& label_text, const std::string& typed) {
        std::optional<ScreenBox> label;
        const bool shown = wait_until(30s, [&] {
            label = find_text_on_screen(display.display(), label_text, "screenshots/find-in-files-dialog.png");
            return label.has_value();
        });
        return shown && click_at(environment, label->left + label->width + 120, label->centre_y()) &&
               press_keys(environment, {"ctrl+a"}) &&
               run({"xdotool", "type", "--delay", "20", typed}, environment, 60s).status == 0;
    };
    ASSERT_TRUE(type_into_field("Directory:", tree.string())) << "see screenshots/find-in-files-dialog.png";
    ASSERT_TRUE(type_into_field("Find what:", "kestrel")) << "see screenshots/find-in-files-dialog.png";
    ASSERT_TRUE(press_keys(environment, {"ctrl+Return"}));
    ASSERT_TRUE(wait_until(60s, [&] {
        return find_text_on_screen(display.display(), "2 matches in 2 documents", "screenshots/find-in-files-run.png")
            .has_value();
    })) << "see screenshots/find-in-files-run.png";
    ASSERT_TRUE(focus_window(display.display(), *dialog, 30s));
    ASSERT_TRUE(press_keys(environment, {"Escape"}));
    ASSERT_TRUE(
        wait_until(30s, [&] { return !find_window(display.display(), "Find in Files \u2014 Quillmark", 0ms); }));

    // The group row of the file in the subfolder, then Down to its one hit and Enter opens it there.
    std::optional<ScreenBox> group;
    ASSERT_TRUE(wait_until(30s, [&] {
        group = find_text_on_screen(display.display(), "deeper/second.txt", "screenshots/find-in-files-panel.png");
        return group.has_value();
    })) << "see screenshots/find-in-files-panel.png";
    ASSERT_TRUE(click_at(environment, group->centre_x(), group->centre_y()));
    ASSERT_TRUE(press_keys(environment, {"Down", "Return"}));
    EXPECT_TRUE(find_window(display.display(), editor.title(wanted), 30s)) << "see screenshots/find-in-files-panel.png";
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
