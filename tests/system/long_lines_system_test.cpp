// Files of one long line, as a user meets them. One of many megabytes: the window shows its text,
// a click in it moves the caret's band to the clicked row at once, keys move through it, typing
// changes nothing, and the file keeps its bytes (the component would lay the whole line out for
// each of these). A minified file of half a megabyte is coloured and edited like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmark/languages/highlight_kind.hpp"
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

// A minified JSON file of 457 KB, one line, as bundles and lock files are: its words show in their
// kinds' colours, End goes to the line's true end, and what is typed there is saved.
TEST(LongLines, AMinifiedJsonFileIsColouredAndTypedIntoLikeAnyOther) {
    ScratchFolder folder;
    const std::filesystem::path file = folder.path / "bundle.json";
    // The head parts its first words by spaces, so that each is a stretch of glyphs of its own.
    std::string text = R"({    "name"    :    "quillmark"    ,    "version"    :    3    ,    "items":[)";
    for (int item = 0; text.size() < 457'000; ++item) {
        text += R"({"id":)" + std::to_string(item) + R"(,"label":"item )" + std::to_string(item) +
                R"(","tags":["a","b"],"score":1.5,"on":true},)";
    }
    text.back() = ']';
    text += "}\n";
    std::ofstream(file, std::ios::binary) << text;

    EditorRun editor(folder.path, "MinifiedJson", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    // The head's strings show in their kind's colour, not as plain text.
    const std::vector<HighlightKind> kinds = {HighlightKind::string};
    std::vector<Rgb> seen;
    const auto shows = [&](HighlightKind kind) {
        const Rgb expected = rgb_of(highlight_kind_look(kind, Theme::light).rgb);
        return std::ranges::any_of(seen, [&](Rgb colour) { return colour_distance(colour, expected) <= 40; });
    };
    const bool coloured = wait_until(60s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/minified-json.png");
        const auto shown = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!shown) return false;
        seen.clear();
        for (const InkRun& run : ink_runs(*shot, *shown, look, 1)) {
            if (const auto colour = glyph_colour(*shot, *shown, look, 1, run)) seen.push_back(*colour);
        }
        return std::ranges::all_of(kinds, shows);
    });
    std::string colours;
    for (const Rgb colour : seen) colours += " " + colour_text(colour);
    EXPECT_TRUE(coloured) << "the first line shows" << colours;

    ASSERT_TRUE(press_keys(editor.environment, {"End", "x", "y", "ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(file, text.substr(0, text.size() - 1) + "xy\n", 60s))
        << "the typed bytes did not reach the end of the line on disk";
    EXPECT_EQ(editor.close().status, 0);
}

}  // namespace
}  // namespace quillmark::system_test
