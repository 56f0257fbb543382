// Tooltips as a user reads them under Xvfb: the toolbar's New button keeps its fixed chord text
// after `new_document` is rebound in settings.json, read from the screen by OCR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Tooltips, ToolbarNewKeepsItsChordTextAfterARebinding) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"shortcuts": {"new_document": "Primary+Shift+F8"}})";
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";

    EditorRun editor(folder.path, "tips", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    const std::string title = editor.title(notes);
    std::filesystem::create_directories("screenshots");

    // The New button is the toolbar's first, under the menu bar at the window's left edge.
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(*window), "20", "46"}, environment, 30s).status,
              0);
    ASSERT_TRUE(wait_until(30s, [&] { return popup_shown(display.display()); })) << "no tooltip opened";
    // The tooltip opens under the toolbar, at the window's top left on the screen. Only the rows
    // below the toolbar are read: OCR takes the icons beside the small text for a block of its own.
    // The small text reads better enlarged as well.
    constexpr int toolbar_bottom = 61, rows = 60;
    const ThoroughScreenReading thorough;
    EXPECT_TRUE(wait_until(30s, [&] {
        const auto shot = capture_screen(display.display(), "screenshots/tooltip-screen.png");
        if (!shot || shot->height < toolbar_bottom + rows) return false;
        Screenshot band{shot->width, rows, {}};
        const auto row_bytes = static_cast<std::ptrdiff_t>(shot->width) * 3;
        band.rgb.assign(shot->rgb.begin() + toolbar_bottom * row_bytes,
                        shot->rgb.begin() + (toolbar_bottom + rows) * row_bytes);
        return !find_phrases_in_shot(band, {"New (Ctrl+N)"}, "screenshots/tooltip-new.png").front().empty();
    })) << "see screenshots/tooltip-new.png";
    // The rebinding is live: the new chord opens a new tab, which takes the title.
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+shift+F8"}));
    EXPECT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), title, 0ms); }));

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
