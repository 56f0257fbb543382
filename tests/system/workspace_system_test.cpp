// Folder as Workspace under Xvfb: `--workspace DIR` shows the folder's tree; a filter typed into
// "Quick open files…" leaves the matching file, and Enter on its row opens it in a tab.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Workspace, FilterThenEnterOpensTheMatchingFile) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "home");
    std::filesystem::create_directories(folder.path / "profile");
    const auto root = folder.path / "project";
    std::filesystem::create_directories(root / "docs");
    std::ofstream(root / "alpha.txt") << "alpha\n";
    std::ofstream(root / "beta.md") << "beta\n";
    const auto wanted = root / "docs" / "gamma-notes.txt";
    std::ofstream(wanted) << "gamma\n";

    VirtualDisplay display;
    const auto environment = program_environment(folder.path / "home", &display);
    Process process({QUILLMARK_BINARY, "-multiInst", "-settingsDir=" + (folder.path / "profile").string(),
                     "-titleAdd=workspace", "--workspace", root.string()},
                    environment);
    // The window holds an untitled document: find it by the end of its title.
    const auto found = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Quillmark \u2014 workspace$"},
                           environment, 60s);
    ASSERT_EQ(found.status, 0) << "no main window";
    const std::optional<unsigned long> window = std::stoul(found.out);
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    std::filesystem::create_directories("screenshots");

    // The filter's grey hint escapes OCR; the panel's count line sits right under the field.
    std::optional<ScreenBox> count;
    wait_until(60s, [&] {
        count = find_text_on_screen(display.display(), "1 roots", "screenshots/workspace.png");
        return count.has_value();
    });
    ASSERT_TRUE(count.has_value()) << "the workspace panel should show its root";
    ASSERT_TRUE(find_text_on_screen(display.display(), "alpha.txt", "screenshots/workspace.png"));
    ASSERT_TRUE(click_at(environment, count->left + 40, count->top - 2 * count->height));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "gamma"}, environment, 30s).status, 0);
    // The other files' rows leave once the filter applies (the one left shows a shortened path).
    ASSERT_TRUE(wait_until(60s, [&] {
        return !find_text_on_screen(display.display(), "alpha.txt", "screenshots/workspace-filtered.png");
    }));
    ASSERT_TRUE(press_keys(environment, {"Tab", "Return"}));
    EXPECT_TRUE(find_window(display.display(), wanted.string() + " \u2014 Quillmark \u2014 workspace", 30s))
        << "see screenshots/workspace-filtered.png";

    EXPECT_TRUE(request_window_close(display.display(), *window));
    const auto result = process.wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
