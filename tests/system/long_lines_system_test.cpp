// A file of one very long line, as a user meets it: the window shows its text, a click in it moves
// the caret's band to the clicked row at once, keys move through it, typing changes nothing, and
// the file keeps its bytes. The component would lay the whole line out for each of these.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(LongLines, AClickInAOneLineFileOfManyMegabytesAnswers) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "one-line.txt";
    std::string block;
    while (block.size() < (std::size_t{1} << 20)) block += "The quick brown fox jumps over the lazy dog, 0123456789. ";
    block.resize(std::size_t{1} << 20);
    {
        std::ofstream out(file, std::ios::binary);
        for (int mib = 0; mib < 48; ++mib) out << block;
    }
    const std::string bytes = read_bytes(file);

    EditorRun editor(folder.path, "LongLines", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const unsigned long window = *editor.window;
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    const auto text_at_line = [&](int caret_line) {
        std::optional<EditorText> text;
        wait_until(60s, [&] {
            const auto shot = capture_window(display, window, "screenshots/long-lines.png");
            if (shot) text = find_editor_text(*shot, look, caret_line);
            return text.has_value() && ink_extent(*shot, *text, look, caret_line).has_value();
        });
        return text;
    };
    const auto shown = text_at_line(1);
    ASSERT_TRUE(shown.has_value()) << "the text never showed";

    // A click on the fourth row: the caret's band follows the click, in seconds and not minutes.
    ASSERT_TRUE(click_at(editor.environment, shown->left + 200, shown->line_top(4) + shown->line_height / 2, window));
    EXPECT_TRUE(text_at_line(4).has_value()) << "the click was not answered";
    // Keys move on through the line; typed text is refused.
    ASSERT_TRUE(press_keys(editor.environment, {"Down", "Down", "End", "x", "y"}));
    EXPECT_TRUE(text_at_line(6).has_value()) << "the keys were not answered";

    const ProcessResult closed = editor.close();
    EXPECT_EQ(closed.status, 0) << closed.err;
    EXPECT_TRUE(read_bytes(file) == bytes);
}

}  // namespace
}  // namespace quillmark::system_test
