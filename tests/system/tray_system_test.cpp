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
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    std::ofstream(first, std::ios::binary) << "one\n";
    std::ofstream(second, std::ios::binary) << "two\n";

    // The tray host comes first, on the run's display; the program, started after it, hides into it.
    EditorRun editor(folder.path, "tray", {}, std::nullopt, {}, LaunchOptions{.own_instance = false, .start = false});
    const std::string& display = editor.display.display();
    Process tray({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request"}, editor.environment);
    const auto panel = find_window(display, "panel", 30s);
    ASSERT_TRUE(panel.has_value()) << "trayer should show its panel";
    ASSERT_TRUE(wait_until(30s, [&] { return selection_owned(display, "_NET_SYSTEM_TRAY_S0"); }));
    const std::size_t empty_tray = descendant_count(display, *panel);

    editor.start({"-systemtray", first.string()}, std::nullopt);
    ASSERT_TRUE(wait_until(30s, [&] { return descendant_count(display, *panel) > empty_tray; }))
        << "the icon should be embedded in the tray";
    EXPECT_TRUE(wait_until(30s, [&] { return !find_window(display, editor.title(first), 0ms); }))
        << "the window should hide into the tray";

    // The second launch is named relative to its own folder: the running window gets it absolute.
    std::filesystem::create_directories(folder.path / "elsewhere");
    const auto handed =
        run(in_folder(folder.path / "elsewhere", editor.command({"../second.txt"}, "")), editor.environment, 60s);
    EXPECT_EQ(handed.status, 0) << handed.err;
    editor.window = find_window(display, editor.title(second), 30s);
    ASSERT_TRUE(editor.window.has_value()) << "the running window should come back showing the handed file";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
