// A new user's first minutes with real keys and a real mouse under Xvfb: chords that nothing is
// bound to type nothing, a click on the other tab leaves the keyboard with its editor, and the
// saves write exactly the bytes that were typed; code is drawn fixed-pitch and a save says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// The active tab's 2 px top border in the light theme's accent colour: where it starts.
struct TabMark {
    int left = 0;
    int top = 0;
};

std::optional<TabMark> active_tab_mark(const Screenshot& shot) {
    constexpr int min_run = 60;  // wider than any other accent-coloured shape of the window
    for (int y = 0; y < std::min(shot.height, 200); ++y) {
        int run = 0;
        for (int x = 0; x < shot.width; ++x) {
            const unsigned char* p = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
            run = (p[0] == 0x00 && p[1] == 0x78 && p[2] == 0xD7) ? run + 1 : 0;
            if (run == min_run) return TabMark{x - min_run + 1, y};
        }
    }
    return std::nullopt;
}

// Waits (bounded) until the active tab's mark meets the condition; answers the last mark seen.
template <class Condition>
std::optional<TabMark> wait_for_active_tab(const std::string& display, unsigned long window, Condition condition) {
    std::optional<TabMark> mark;
    wait_until(6s, [&] {
        auto shot = capture_window(display, window, "screenshots/first-use.png");
        if (!shot) return false;
        mark = active_tab_mark(*shot);
        return mark && condition(*mark);
    });
    return mark;
}

double channel_luminance(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double contrast(Rgb a, Rgb b) {
    const auto luminance = [](Rgb c) {
        return 0.2126 * channel_luminance(c.red) + 0.7152 * channel_luminance(c.green) +
               0.0722 * channel_luminance(c.blue);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double luminance_of(Rgb c) {
    return 0.2126 * channel_luminance(c.red) + 0.7152 * channel_luminance(c.green) + 0.0722 * channel_luminance(c.blue);
}

// What a region of a screenshot shows: its commonest colour (the background) and the contrast of
// the pixel that stands out from it the most (the core of the brightest text).
struct RegionLook {
    Rgb background;
    double text_contrast = 1;
};

RegionLook region_look(const Screenshot& shot, int left, int top, int right, int bottom) {
    std::map<std::uint32_t, int> counts;
    for (int y = std::max(0, top); y < std::min(shot.height, bottom); ++y) {
        for (int x = std::max(0, left); x < std::min(shot.width, right); ++x) {
            const Rgb c = shot.at(x, y);
            ++counts[(std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue];
        }
    }
    RegionLook look;
    if (counts.empty()) return look;
    look.background = rgb_of(
        std::ranges::max_element(counts, [](const auto& a, const auto& b) { return a.second < b.second; })->first);
    for (const auto& [colour, count] : counts) {
        look.text_contrast = std::max(look.text_contrast, contrast(look.background, rgb_of(colour)));
    }
    return look;
}

TEST(FirstUse, StrayChordsTypeNothingAndTypingFollowsATabClick) {
    ScratchFolder folder;
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    std::ofstream(first, std::ios::binary) << "alpha line\n";
    std::ofstream(second, std::ios::binary) << "beta line\r\n";

    // The title names the active document: the second file once both are open.
    EditorRun editor(folder.path, "FirstUse", {first.string(), second.string()}, second);
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    const std::string id = std::to_string(*editor.window);
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", id}, editor.environment, 30s).status, 0);

    // Both files are open once the second tab, to the right of the first, is the active one.
    const auto opened = wait_for_active_tab(editor.display.display(), *editor.window,
                                            [](const TabMark& mark) { return mark.left > 100; });
    ASSERT_TRUE(opened.has_value() && opened->left > 100) << "the second file's tab should be active";

    // Chords that nothing is bound to, and one that the View menu names (expand all folds).
    for (const char* chord : {"ctrl+1", "alt+a", "ctrl+semicolon", "alt+shift+0", "ctrl+s"}) {
        ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, editor.environment, 30s).status, 0) << chord;
    }

    // A click on the first tab, then typing at once.
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", id, std::to_string(opened->left - 50),
                   std::to_string(opened->top + 15), "click", "1"},
                  editor.environment, 30s)
                  .status,
              0);
    const auto clicked = wait_for_active_tab(editor.display.display(), *editor.window,
                                             [&](const TabMark& mark) { return mark.left < opened->left; });
    ASSERT_TRUE(clicked.has_value() && clicked->left < opened->left) << "the click should activate the first tab";
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "word"}, editor.environment, 30s).status, 0);
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "ctrl+s"}, editor.environment, 30s).status, 0);

    wait_until(10s, [&] { return read_bytes(first) == "wordalpha line\n"; });
    EXPECT_EQ(read_bytes(first), "wordalpha line\n");
    EXPECT_EQ(read_bytes(second), "beta line\r\n");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// Code is drawn fixed-pitch with no configured family installed: ten "i" between two bars take
// as much room as ten "W". After Ctrl+S at the default window size the status bar shows "Saved".
TEST(FirstUse, CodeIsFixedPitchAndTheStatusBarShowsTheSave) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "|iiiiiiiiii|\n|WWWWWWWWWW|\n";
    EditorRun editor(folder.path, "FixedPitch", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    const EditorLook look = editor_look(Theme::light);
    std::optional<InkRun> narrow, wide;
    wait_until(30s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/fixed-pitch.png");
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!text) return false;
        narrow = ink_extent(*shot, *text, look, 1);
        wide = ink_extent(*shot, *text, look, 2);
        return narrow && wide;
    });
    ASSERT_TRUE(narrow && wide) << "the editor should show both lines";
    const int narrow_width = narrow->right - narrow->left;
    const int wide_width = wide->right - wide->left;
    EXPECT_GT(narrow_width, 60);
    EXPECT_LE(std::abs(narrow_width - wide_width), 1) << narrow_width << " against " << wide_width;

    ASSERT_TRUE(press_keys(editor.environment, {"End", "x", "ctrl+s"}));
    ASSERT_TRUE(wait_for_bytes(notes, "|iiiiiiiiii|x\n|WWWWWWWWWW|\n"));
    EXPECT_TRUE(editor.wait_for_probe(20s, [](const WindowProbe& p) {
        return probe_shows(p, "qm_status_summary", "Saved");
    })) << "the status bar should show the save's outcome";
    EXPECT_EQ(editor.close().status, 0);
}

// The gutter of a 500,000-line file is wide enough for six digits: line 400000 reads whole.
TEST(FirstUse, LineNumbersOfALongFileShowEveryDigit) {
    ScratchFolder folder;
    const auto long_file = folder.path / "long.txt";
    {
        std::ofstream out(long_file, std::ios::binary);
        for (int i = 0; i < 500'000; ++i) out << "x\n";
    }
    EditorRun editor(folder.path, "LongLines", {"-n400000", long_file.string()}, long_file);
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(wait_until(30s, [&] {
        return find_text_on_screen(editor.display.display(), "400000", "screenshots/long-line-numbers.png").has_value();
    })) << "line 400000 should show all six digits in the gutter";
    EXPECT_EQ(editor.close().status, 0);
}

// In the dark theme the Function List and the Find dialog stand on dark backgrounds, not the
// platform's white or pale grey, and their text reads at 4.5:1 or better on the screen's pixels.
TEST(FirstUse, TheDarkThemeReachesTheFunctionListAndTheFindDialog) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"version": 66, "editor": {"theme": "dark"}, "multi_instance": {"function_list_visible": true}})";
    const auto file = folder.path / "symbols.py";
    std::ofstream(file, std::ios::binary) << "def alpha():\n    pass\n\ndef beta():\n    pass\n";
    EditorRun editor(folder.path, "DarkLook", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    const std::string display = editor.display.display();

    // The right dock, 330 px wide, below the tab row and above the status bar; its rows appear
    // once the syntax worker has outlined the file.
    RegionLook dock;
    wait_until(30s, [&] {
        const auto shot = capture_window(display, *editor.window, "screenshots/dark-function-list.png");
        if (!shot) return false;
        dock = region_look(*shot, shot->width - 330, 80, shot->width - 10, shot->height - 40);
        return dock.text_contrast >= 4.5;
    });
    EXPECT_LT(luminance_of(dock.background), 0.05) << colour_text(dock.background);
    EXPECT_GE(dock.text_contrast, 4.5) << "Function List on " << colour_text(dock.background);

    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+f"}));
    const auto dialog = find_window(display, "Find \u2014 Quillmark", 30s);
    ASSERT_TRUE(dialog.has_value());
    RegionLook find;
    wait_until(10s, [&] {
        const auto shot = capture_window(display, *dialog, "screenshots/dark-find-dialog.png");
        if (!shot) return false;
        find = region_look(*shot, 0, 0, shot->width, shot->height);
        return luminance_of(find.background) < 0.05 && find.text_contrast >= 4.5;
    });
    EXPECT_LT(luminance_of(find.background), 0.05) << colour_text(find.background);
    EXPECT_GE(find.text_contrast, 4.5) << "Find dialog on " << colour_text(find.background);
    EXPECT_EQ(editor.close().status, 0);
}

}  // namespace
}  // namespace quillmark::system_test
