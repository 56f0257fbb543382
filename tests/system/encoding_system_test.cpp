// The Encoding menu under Xvfb, read and clicked as a user does: Character sets > Cyrillic >
// Windows-1251 reads an open file's bytes again as that code page; Convert to UTF-8 and Ctrl+S write
// what it shows as UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Encoding, CyrillicCodePageRereadsTheFileAndConvertToUtf8WritesWhatItShows) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto notes = folder.path / "notes.txt";
    // "café" in UTF-8; read as Windows-1251 its two bytes C3 A9 are "Г©".
    const std::string original = "caf\xC3\xA9\n";
    std::ofstream(notes, std::ios::binary) << original;

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=encoding", notes.string()},
                    environment);
    const auto window = find_window(display.display(), notes.string() + " \u2014 Quillmark \u2014 encoding", 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    std::filesystem::create_directories("screenshots");
    const std::string shot = "screenshots/encoding-menu.png";

    // Encoding is four titles right of "File".
    const auto open_encoding_menu = [&] {
        ASSERT_TRUE(focus_window(display.display(), *window, 30s));
        ASSERT_TRUE(click_at(environment, 20, 10, *window));
        ASSERT_TRUE(wait_until(20s, [&] { return popup_shown(display.display()); }));
        ASSERT_TRUE(press_keys(environment, {"Right", "Right", "Right", "Right"}));
    };
    open_encoding_menu();
    for (const char* item : {"Character sets", "Cyrillic", "Windows-1251"}) {
        ASSERT_TRUE(click_text_on_screen(display.display(), environment, item, shot, 60s)) << item;
    }
    ASSERT_TRUE(wait_until(30s, [&] { return !popup_shown(display.display()); }));
    open_encoding_menu();
    ASSERT_TRUE(click_text_on_screen(display.display(), environment, "Convert to UTF-8", shot, 60s));
    ASSERT_TRUE(wait_until(30s, [&] { return !popup_shown(display.display()); }));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != original; });
    EXPECT_EQ(read_bytes(notes), "caf\u0413\u00A9\n");

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
