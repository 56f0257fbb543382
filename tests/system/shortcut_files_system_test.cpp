// A Windows shortcut (.lnk) named on the command line under Xvfb: the program reads it as data,
// asks "Open Windows shortcut target?", and Yes opens the file it points to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../quillmark-core/tests/files/shell_link_builder.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(ShortcutFiles, LaunchedShortcutAsksAndYesOpensItsTarget) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto target = folder.path / "notes.txt";
    std::ofstream(target, std::ios::binary) << "target text\n";
    quillmark::testing::ShellLinkFields fields;
    fields.relative_path = u"notes.txt";
    const auto link = folder.path / "Notes.lnk";
    std::ofstream(link, std::ios::binary) << quillmark::testing::build_shell_link(fields).bytes;

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=lnk", link.string()},
                    environment);
    const auto question = find_window(display.display(), "Open Windows shortcut target?", 60s);
    ASSERT_TRUE(question.has_value()) << "the shortcut should be inspected and its target offered";
    ASSERT_TRUE(focus_window(display.display(), *question, 30s));
    ASSERT_TRUE(press_keys(environment, {"alt+y"}));
    const auto window = find_window(display.display(), target.string() + " \u2014 Quillmark \u2014 lnk", 60s);
    ASSERT_TRUE(window.has_value()) << "Yes should open notes.txt";

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
