// Go To and About with real keys under Xvfb: a refused line keeps the Go To window, a valid one
// moves the caret (typed text lands there and Ctrl+S writes it); F1 twice leaves one About
// window and Escape closes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// Counts by the lines xdotool prints, one window id each, so no match gives empty output and 0.
// The name goes into a regular expression anchored at both ends: only a window with exactly that
// title counts, and special characters in the name would act as pattern syntax.
std::size_t visible_windows(const std::string& name, const std::map<std::string, std::string>& environment) {
    const auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, environment, 10s);
    std::istringstream lines(found.out);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) count += line.empty() ? 0 : 1;
    return count;
}

TEST(ReportWindows, GoToRefusesThenMovesTheCaretAndAboutOpensOnce) {
    // Declared before the editor, so it is destroyed after it and the folder object outlives the
    // running program.
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\ntwo\nthree\n";

    EditorRun editor(folder.path, "goto", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    // A window can exist before its text is painted, so keys wait until a capture shows ink in the
    // first text line. A failed capture counts as not yet and is tried again.
    ASSERT_TRUE(wait_until(30s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/goto-opened.png");
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        return text && ink_extent(*shot, *text, look, 3);
    })) << "the editor should show notes.txt";

    ASSERT_EQ(run({"xdotool", "key", "ctrl+g"}, editor.environment, 10s).status, 0);
    const auto go_to = find_window(editor.display.display(), "Go To\u2026", 30s);
    ASSERT_TRUE(go_to.has_value());
    ASSERT_TRUE(focus_window(editor.display.display(), *go_to, 30s));
    // The file has three lines of text, so 9 lies past its end.
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "9"}, editor.environment, 10s).status, 0);
    ASSERT_EQ(run({"xdotool", "key", "Return"}, editor.environment, 10s).status, 0);
    // Refused: the window stays; the next key replaces the typed number.
    EXPECT_TRUE(find_window(editor.display.display(), "Go To\u2026", 5s).has_value());
    ASSERT_EQ(run({"xdotool", "key", "BackSpace"}, editor.environment, 10s).status, 0);
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "2"}, editor.environment, 10s).status, 0);
    ASSERT_EQ(run({"xdotool", "key", "Return"}, editor.environment, 10s).status, 0);
    // The accepted number must close the window; the keys that follow are meant for the editor.
    ASSERT_TRUE(wait_until(30s, [&] { return visible_windows("Go To\u2026", editor.environment) == 0; }));

    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "X"}, editor.environment, 10s).status, 0);
    ASSERT_EQ(run({"xdotool", "key", "ctrl+s"}, editor.environment, 10s).status, 0);
    wait_until(30s, [&] { return read_bytes(notes) != "one\ntwo\nthree\n"; });
    EXPECT_EQ(read_bytes(notes), "one\nXtwo\nthree\n");

    ASSERT_EQ(run({"xdotool", "key", "F1"}, editor.environment, 10s).status, 0);
    const auto about = find_window(editor.display.display(), "About Quillmark", 30s);
    ASSERT_TRUE(about.has_value());
    // About has its own window, so the editor needs the focus back for the second F1 to reach it.
    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    ASSERT_EQ(run({"xdotool", "key", "F1"}, editor.environment, 10s).status, 0);
    // Uses the id found after the first F1, so the Escape below goes to that same window.
    ASSERT_TRUE(focus_window(editor.display.display(), *about, 30s));
    EXPECT_EQ(visible_windows("About Quillmark", editor.environment), 1u);
    ASSERT_EQ(run({"xdotool", "key", "Escape"}, editor.environment, 10s).status, 0);
    EXPECT_TRUE(wait_until(30s, [&] { return visible_windows("About Quillmark", editor.environment) == 0; }));

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
