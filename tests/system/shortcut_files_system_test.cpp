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
    const auto target = folder.path / "notes.txt";
    std::ofstream(target, std::ios::binary) << "target text\n";
    quillmark::testing::ShellLinkFields fields;
    fields.relative_path = u"notes.txt";
    const auto link = folder.path / "Notes.lnk";
    std::ofstream(link, std::ios::binary) << quillmark::testing::build_shell_link(fields).bytes;

    EditorRun editor(folder.path, "lnk", {link.string()}, std::nullopt);
    const auto question = find_window(editor.display.display(), "Open Windows shortcut target?", 60s);
    ASSERT_TRUE(question.has_value()) << "the shortcut should be inspected and its target offered";
    ASSERT_TRUE(focus_window(editor.display.display(), *question, 30s));
    ASSERT_TRUE(press_keys(editor.environment, {"alt+y"}));
    editor.window = find_window(editor.display.display(), editor.title(target), 60s);
    ASSERT_TRUE(editor.window.has_value()) << "Yes should open notes.txt";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
