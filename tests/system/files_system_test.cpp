// Files end to end: the built program opens the files of its command line, and Ctrl+S, typed as a
// user would, writes a UTF-16LE file back with its mark and byte order.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Files, LaunchOpensBothFilesAndCtrlSKeepsUtf16LittleEndian) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto a = folder.path / "a.txt";
    const auto b = folder.path / "b.txt";
    write_bytes(a, "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise\r\n");
    write_bytes(b, std::string("\xFF\xFE"
                               "h\0i\0\r\0\n\0",
                               10));

    VirtualDisplay display;
    std::map<std::string, std::string> environment = {
        {"DISPLAY", display.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"HOME", (folder.path / "home").string()},
        {"WAYLAND_DISPLAY", ""},        {"XDG_CONFIG_HOME", ""},    {"XDG_DATA_HOME", ""},
        {"QUILLMARK_PROFILE_DIR", ""}};
    // The title names the active document: the last file once both are open.
    const std::string title = b.string() + " \u2014 Quillmark \u2014 files";
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=files", a.string(), b.string()},
                    environment);
    const auto window = find_window(display.display(), title, 30s);
    ASSERT_TRUE(window.has_value());
    const std::string id = std::to_string(*window);
    // The last file opened is the active document, with its caret at the start.
    EXPECT_EQ(run({"xdotool", "windowfocus", "--sync", id}, environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "type", "X"}, environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "key", "ctrl+s"}, environment, 10s).status, 0);
    const std::string expected = std::string(
        "\xFF\xFE"
        "X\0h\0i\0\r\0\n\0",
        12);
    for (int attempt = 0; attempt < 100 && read_bytes(b) != expected; ++attempt) {
        find_window(display.display(), title + " (never)", 100ms);  // a bounded wait between looks
    }
    EXPECT_EQ(read_bytes(b), expected);
    EXPECT_EQ(read_bytes(a), "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise\r\n");
    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
