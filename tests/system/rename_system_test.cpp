// Rename from a tab's context menu under Xvfb: the file dialog's new name moves the file on disk,
// the tab follows it, and the next Ctrl+S writes to the new path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Rename, TabMenuRenameMovesTheFileAndSavingWritesTheNewPath) {
    ScratchFolder folder;
    const auto before = folder.path / "notes.txt";
    const auto after = folder.path / "renamed.txt";
    std::ofstream(before, std::ios::binary) << "kept\n";

    EditorRun editor(folder.path, "rename", {before.string()}, before);
    ASSERT_TRUE(editor.window.has_value());
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    std::filesystem::create_directories("screenshots");

    // The only tab sits at the left under the toolbar.
    ASSERT_EQ(
        run({"xdotool", "mousemove", "--window", std::to_string(*window), "63", "84", "click", "3"}, environment, 30s)
            .status,
        0);
    ASSERT_TRUE(wait_until(20s, [&] { return popup_shown(display.display()); }));
    ASSERT_TRUE(click_menu_row(environment, "Rename"));
    const auto dialog = find_window(display.display(), "Rename", 30s);
    ASSERT_TRUE(dialog.has_value());
    ASSERT_TRUE(focus_window(display.display(), *dialog, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+a"}));
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", after.string()}, environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(environment, {"Return"}));

    const auto renamed = find_window(display.display(), after.string() + " \u2014 Quillmark \u2014 rename", 30s);
    ASSERT_TRUE(renamed.has_value()) << "the tab should follow the moved file";
    EXPECT_FALSE(std::filesystem::exists(before));
    EXPECT_EQ(read_bytes(after), "kept\n");
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    // No click into the text: after the tab menu the keys still go to the editor.
    ASSERT_EQ(run({"xdotool", "type", "--delay", "20", "X"}, environment, 30s).status, 0);
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(after) != "kept\n"; });
    EXPECT_EQ(read_bytes(after), "Xkept\n");
    EXPECT_FALSE(std::filesystem::exists(before));

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
