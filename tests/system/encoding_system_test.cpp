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
    const auto notes = folder.path / "notes.txt";
    // "café" in UTF-8; read as Windows-1251 its two bytes C3 A9 are "Г©".
    const std::string original = "caf\xC3\xA9\n";
    std::ofstream(notes, std::ios::binary) << original;

    EditorRun editor(folder.path, "encoding", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;

    // Encoding is four titles right of "File".
    const auto open_encoding_menu = [&] {
        ASSERT_TRUE(focus_window(display.display(), *window, 30s));
        ASSERT_TRUE(open_menu_bar(display.display(), environment, *window, {"Right", "Right", "Right", "Right"}));
    };
    open_encoding_menu();
    for (const char* item : {"Character sets", "Cyrillic", "Windows-1251"}) {
        ASSERT_TRUE(click_menu_row(environment, item)) << item;
    }
    ASSERT_TRUE(wait_until(30s, [&] { return !popup_shown(display.display()); }));
    open_encoding_menu();
    ASSERT_TRUE(click_menu_row(environment, "Convert to UTF-8"));
    ASSERT_TRUE(wait_until(30s, [&] { return !popup_shown(display.display()); }));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(notes) != original; });
    EXPECT_EQ(read_bytes(notes), "caf\u0413\u00A9\n");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
