// Real keys under Xvfb with a chord rebound in settings.json before the start: the new chord runs
// the command, the old one does nothing, and Ctrl+S writes the result to the file.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Keys, ChordReboundInSettingsRunsAndTheOldChordDoesNothing) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    std::ofstream(folder.path / "profile" / "settings.json")
        << R"({"shortcuts": {"duplicate_line": "Primary+Shift+F9"}})";
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";

    VirtualDisplay display;
    const std::map<std::string, std::string> environment = {
        {"DISPLAY", display.display()}, {"QT_QPA_PLATFORM", "xcb"}, {"HOME", (folder.path / "home").string()},
        {"WAYLAND_DISPLAY", ""},        {"XDG_CONFIG_HOME", ""},    {"XDG_DATA_HOME", ""},
        {"QUILLMARK_PROFILE_DIR", ""}};
    const std::string title = notes.string() + " \u2014 Quillmark \u2014 keys";
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=keys", notes.string()},
                    environment);
    const auto window = find_window(display.display(), title, 30s);
    ASSERT_TRUE(window.has_value());
    // The title names the file once it has been read in the background.
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", std::to_string(*window)}, environment, 10s).status, 0);

    ASSERT_EQ(run({"xdotool", "key", "ctrl+d"}, environment, 10s).status, 0);         // the old chord
    ASSERT_EQ(run({"xdotool", "key", "ctrl+shift+F9"}, environment, 10s).status, 0);  // the new one
    ASSERT_EQ(run({"xdotool", "key", "ctrl+s"}, environment, 10s).status, 0);
    for (int attempt = 0; attempt < 100 && read_bytes(notes) != "one\none\n"; ++attempt) {
        find_window(display.display(), title + " (never)", 100ms);  // a bounded wait between looks
    }
    EXPECT_EQ(read_bytes(notes), "one\none\n");

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
