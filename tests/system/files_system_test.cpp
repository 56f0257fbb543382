// Files end to end: the built program opens the files of its command line, and Ctrl+S, typed as a
// user would, writes a UTF-16LE file back with its mark and byte order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(Files, LaunchOpensBothFilesAndCtrlSKeepsUtf16LittleEndian) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto a = folder.path / "a.txt";
    const auto b = folder.path / "b.txt";
    // Three long lines, so that its editor cannot be taken for the one of b.txt.
    const std::string a_bytes = "caf\xE9 cr\xE8me br\xFBl\xE9\x65\r\n\xE0 la fran\xE7\x61ise\r\net plus encore\r\n";
    write_bytes(a, a_bytes);
    write_bytes(b, std::string("\xFF\xFE"
                               "h\0i\0\r\0\n\0",
                               10));

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    const std::string title = "Quillmark \u2014 files";
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=files", a.string(), b.string()},
                    environment);
    const auto window = find_window(display.display(), title, 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    // The last file opened becomes the active document with its caret at the start. The reads run
    // in the background: type only once the focused editor shows b.txt's one short line.
    const EditorLook look = editor_look(Theme::light);
    std::filesystem::create_directories("screenshots");
    const bool shows_b = wait_until(30s, [&] {
        const auto shot = capture_window(display.display(), *window, "screenshots/files-opened.png");
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!text) return false;
        const auto first = ink_extent(*shot, *text, look, 1);
        return first && first->right - text->left < 4 * text->line_height && !ink_extent(*shot, *text, look, 2);
    });
    ASSERT_TRUE(shows_b) << "the focused editor should show b.txt";

    EXPECT_EQ(run({"xdotool", "type", "X"}, environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "key", "ctrl+s"}, environment, 10s).status, 0);
    const std::string expected = std::string(
        "\xFF\xFE"
        "X\0h\0i\0\r\0\n\0",
        12);
    wait_until(30s, [&] { return read_bytes(b) == expected; });
    EXPECT_EQ(read_bytes(b), expected);
    EXPECT_EQ(read_bytes(a), a_bytes);
    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
