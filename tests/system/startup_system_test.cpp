#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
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
    const auto window = find_window(display.display(), "Quillmark \u2014 System run", 30s);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
