#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quillmark/startup/command_line.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

const std::string binary = QUILLMARK_BINARY;

// A home folder of the tests' own, so no run reads or writes the developer's profile.
struct ScratchHome {
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmark-system-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& scratch_home() {
    static const ScratchHome home;
    return home.path;
}

// Children never inherit a display from the developer's desktop.
std::map<std::string, std::string> headless() {
    return {{"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},      {"HOME", scratch_home()},
            {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""},   {"QUILLMARK_PROFILE_DIR", ""}};
}

std::map<std::string, std::string> on(const VirtualDisplay& display) {
    auto environment = headless();
    environment["DISPLAY"] = display.display();
    environment["QT_QPA_PLATFORM"] = "xcb";
    return environment;
}

TEST(Startup, HelpPrintsTheExactTextAndEndsWithZero) {
    const std::string expected = std::string(command_line_help_text()) + "\n";
    for (const char* help : {"--help", "-?", "/?"}) {
        const auto result = run({binary, "a.txt", help, "-bad"}, headless());
        EXPECT_EQ(result.status, 0) << help;
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST(Startup, OptionErrorGoesToStandardErrorWithStatusTwo) {
    const auto result = run({binary, "-bad", "--help"}, headless());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "Quillmark: unsupported command-line option: -bad\n\n" + std::string(command_line_help_text()) + "\n");

    const auto missing = run({binary, "-n"}, headless());
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.starts_with("Quillmark: -n requires a value\n\nQuillmark command-line arguments\n"));
}

TEST(Startup, OptionErrorOpensNoWindowOnADisplay) {
    VirtualDisplay display;
    const auto result = run({binary, "-loadingTime"}, on(display), 30s);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(
        result.err.starts_with("Quillmark: -loadingTime is not supported yet; use Debug Info for runtime details\n\n"));
}

TEST(Startup, HelpShowsTheMessageBoxOnADisplay) {
    VirtualDisplay display;
    Process process({binary, "-?"}, on(display));
    const auto box = find_window(display.display(), "Quillmark Command Line Arguments", 30s);
    ASSERT_TRUE(box.has_value());
    EXPECT_TRUE(process.running());
    ASSERT_TRUE(request_window_close(display.display(), *box));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(command_line_help_text()) + "\n");
}

TEST(Startup, MainWindowOpensWithItsTitleAndClosesWithStatusZero) {
    VirtualDisplay display;
    Process process({binary, "-titleAdd=System run", "-x10", "-y20", "-multiInst"}, on(display));
    const auto window = find_window(display.display(), "new 1 \u2014 Quillmark \u2014 System run", 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
}

// A profile folder with the given settings.json; the launch names it with -settingsDir=.
std::string profile_with(const std::string& name, const std::string& settings_json) {
    const auto folder = std::filesystem::path(scratch_home()) / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << settings_json;
    return folder.string();
}

// Opens the window with the profile, saves a screenshot under screenshots/ and closes it.
Screenshot screenshot_of(const std::string& name, const std::string& settings_json) {
    VirtualDisplay display;
    const std::string title = "new 1 \u2014 Quillmark \u2014 " + name;
    Process process({binary, "-multiInst", "-settingsDir=" + profile_with(name, settings_json), "-titleAdd=" + name},
                    on(display));
    const auto window = find_window(display.display(), title, 30s);
    EXPECT_TRUE(window.has_value()) << name;
    if (!window) return {};
    std::filesystem::create_directories("screenshots");
    // The first frame may not be painted when the window maps; the status bar text is the last thing
    // laid out, so wait until the bottom rows stop changing.
    std::optional<Screenshot> shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto next = capture_window(display.display(), *window, "screenshots/" + name + ".png");
        if (next && shot && next->rgb == shot->rgb) break;
        shot = std::move(next);
        find_window(display.display(), title + " (never)", 100ms);  // a bounded wait between looks
    }
    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
    return shot.value_or(Screenshot{});
}

TEST(Startup, ThemesAndInterfaceLanguageShowInTheWindow) {
    const auto light = screenshot_of("light", R"({"version": 66})");
    const auto dark = screenshot_of("dark", R"({"version": 66, "editor": {"theme": "dark"}})");
    const auto german = screenshot_of("german", R"({"version": 66, "ui_language": "german"})");
    ASSERT_GT(light.width, 0);
    ASSERT_GT(dark.width, 0);
    ASSERT_GT(german.width, 0);
    EXPECT_EQ(light.width, 1100);
    const double light_level = light.mean_brightness(0, 0, light.width, light.height);
    const double dark_level = dark.mean_brightness(0, 0, dark.width, dark.height);
    EXPECT_GT(light_level, 150) << "light window";
    EXPECT_LT(dark_level, 100) << "dark window";
    // The German titles draw other pixels in the menu bar than the English ones.
    bool menu_differs = false;
    for (int y = 0; y < 24 && !menu_differs; ++y) {
        for (int x = 0; x < 400 && !menu_differs; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * light.width + x) * 3;
            menu_differs = light.rgb[at] != german.rgb[at];
        }
    }
    EXPECT_TRUE(menu_differs);
}

}  // namespace
}  // namespace quillmark::system_test
