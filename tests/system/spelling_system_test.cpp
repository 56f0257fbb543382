// Live spell checking as a new user meets it under Xvfb: the spell-check plugin that ships beside
// the program offers the switch in the Plugins menu, reached with the keyboard alone; once on, a
// misspelt word typed after a correct one gets the spelling underline, and switching it off again
// takes the underline away while the words stay.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// The underline of a misspelt word in the light theme.
constexpr std::uint32_t spelling_underline = 0x1C2BC4;

// The longest horizontal stretch of underline-coloured pixels on a line of the editor.
std::optional<InkRun> underline_on_line(const Screenshot& shot, const EditorText& text, int line) {
    std::optional<InkRun> longest;
    for (int y = text.line_top(line); y < text.line_top(line + 1) && y < shot.height; ++y) {
        int run_left = -1;
        for (int x = text.left; x <= text.right && x <= shot.width; ++x) {
            const bool hit =
                x < text.right && x < shot.width && colour_distance(shot.at(x, y), rgb_of(spelling_underline)) <= 24;
            if (hit && run_left < 0) run_left = x;
            if (!hit && run_left >= 0) {
                if (!longest || x - 1 - run_left > longest->right - longest->left) longest = InkRun{run_left, x - 1};
                run_left = -1;
            }
        }
    }
    return longest;
}

// Plugins is three titles left of File; its last row is the spell-check plugin's submenu, whose
// last row is the switch.
bool choose_live_spellchecking(EditorRun& editor) {
    return open_menu_bar(editor.display.display(), editor.environment, *editor.window, {"Left", "Left", "Left"}) &&
           press_keys(editor.environment, {"Up", "Right", "Up", "Return"});
}

TEST(Spelling, TheBundledPluginSwitchesTheUnderlineOfAMisspeltWordOnAndOff) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "hello\n";
    EditorRun editor(folder.path, "Spelling", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    std::filesystem::create_directories("screenshots");
    const std::string png = "screenshots/spelling.png";
    ASSERT_TRUE(wait_for_editor_text(display, *editor.window, png)) << "see " << png;
    // Spaces wide enough for the two words to show as two stretches of ink.
    ASSERT_TRUE(press_keys(editor.environment, {"End", "space", "space", "space", "space", "space", "space"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "40", "recieve"}, editor.environment, 30s).status, 0);

    const EditorLook look = editor_look(Theme::light);
    struct Reading {
        std::vector<InkRun> words;
        std::optional<InkRun> underline;
    };
    const auto read = [&] {
        Reading reading;
        const auto shot = capture_window(display, *editor.window, png);
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!text) return reading;
        reading.words = ink_runs(*shot, *text, look, 1);
        reading.underline = underline_on_line(*shot, *text, 1);
        return reading;
    };
    // The second word is read once two screenshots agree on it: under load the last typed letters
    // can reach the screen a frame later than the first ones.
    Reading typed;
    std::optional<InkRun> last_word;
    ASSERT_TRUE(wait_until(30s,
                           [&] {
                               typed = read();
                               if (typed.words.size() != 2) return false;
                               const bool still = last_word && last_word->left == typed.words[1].left &&
                                                  last_word->right == typed.words[1].right;
                               last_word = typed.words[1];
                               return still;
                           }))
        << "see " << png;
    EXPECT_FALSE(typed.underline) << "nothing is underlined before spell checking is switched on";

    ASSERT_TRUE(choose_live_spellchecking(editor));
    Reading on;
    EXPECT_TRUE(wait_until(30s,
                           [&] {
                               on = read();
                               return on.underline && on.underline->right - on.underline->left >= 20;
                           }))
        << "the misspelt word should get its underline; see " << png;
    if (on.underline && typed.words.size() == 2) {
        // Under "recieve", from cell edge to cell edge (a little wider than its ink), and nowhere
        // near "hello".
        const int margin = 6;
        EXPECT_GT(on.underline->left, typed.words[0].right + margin);
        EXPECT_GE(on.underline->left, typed.words[1].left - margin);
        EXPECT_LE(on.underline->left, typed.words[1].left + margin);
        EXPECT_GE(on.underline->right, typed.words[1].right - margin);
        EXPECT_LE(on.underline->right, typed.words[1].right + margin);
    }

    ASSERT_TRUE(choose_live_spellchecking(editor));
    Reading off;
    EXPECT_TRUE(wait_until(30s,
                           [&] {
                               off = read();
                               return off.words.size() == 2 && !off.underline;
                           }))
        << "switching spell checking off should take the underline away; see " << png;
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(notes, "hello      recieve\n"));
    const ProcessResult closed = editor.close();
    EXPECT_EQ(closed.status, 0) << closed.err;
}

}  // namespace
}  // namespace quillmark::system_test
