// The notification area under Xvfb with a real tray host (trayer): `-systemtray` puts the icon in
// the tray and hides the window; a second launch with the same profile hands its file over, exits
// with status 0 and brings the window back showing that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Tray, SystemTrayLaunchHidesIntoTheTrayAndASecondLaunchRestores) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    std::ofstream(first, std::ios::binary) << "one\n";
    std::ofstream(second, std::ios::binary) << "two\n";

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    Process tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}, environment);
    const auto panel = find_window(display.display(), "panel", 30s);
    ASSERT_TRUE(panel.has_value()) << "trayer should show its panel";
    ASSERT_TRUE(wait_until(30s, [&] { return selection_owned(display.display(), "_NET_SYSTEM_TRAY_S0"); }));
    const std::size_t empty_tray = descendant_count(display.display(), *panel);

    const std::string profile = "-settingsDir=" + (folder.path / "profile").string();
    Process process({QUILLMARK_BINARY, profile, "-titleAdd=tray", "-systemtray", first.string()}, environment);
    ASSERT_TRUE(wait_until(30s, [&] { return descendant_count(display.display(), *panel) > empty_tray; }))
        << "the icon should be embedded in the tray";
    const std::string first_title = first.string() + " \u2014 Quillmark \u2014 tray";
    EXPECT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), first_title, 0ms); }))
        << "the window should hide into the tray";

    // The second launch is named relative to its own folder: the running window gets it absolute.
    std::filesystem::create_directories(folder.path / "elsewhere");
    const auto handed =
        run({"env", "-C", (folder.path / "elsewhere").string(), QUILLMARK_BINARY, profile, "../second.txt"},
            environment, 60s);
    EXPECT_EQ(handed.status, 0) << handed.err;
    const auto window = find_window(display.display(), second.string() + " \u2014 Quillmark \u2014 tray", 30s);
    ASSERT_TRUE(window.has_value()) << "the running window should come back showing the handed file";

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
