// Links in the text under Xvfb, clicked with the real mouse: Ctrl+double click only selects, a
// plain double click hands a web address or another scheme to the system's handler (a fake
// xdg-open first on PATH records what it was given), and a file: URL of a script opens the script
// as a document without running it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

// A double click with the left button at a point of the window, Ctrl held down when asked.
bool double_click_at(const std::map<std::string, std::string>& environment, unsigned long window, int x, int y,
                     bool ctrl) {
    std::vector<std::string> argv = {"xdotool",         "mousemove",      "--window", std::to_string(window),
                                     std::to_string(x), std::to_string(y)};
    if (ctrl) argv.insert(argv.end(), {"keydown", "ctrl"});
    argv.insert(argv.end(), {"click", "--repeat", "2", "1"});
    if (ctrl) argv.insert(argv.end(), {"keyup", "ctrl"});
    return run(argv, environment, 30s).status == 0;
}

TEST(Links, APlainDoubleClickOpensALinkAndAFileUrlOpensAsADocument) {
    ScratchFolder folder;
    const auto script = folder.path / "run me.sh";
    const auto ran = folder.path / "ran";
    std::ofstream(script, std::ios::binary) << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Each argument the handler gets is appended as a line of its own.
    const auto opened_log = folder.path / "opened.txt";
    const auto fake_bin = folder.path / "bin";
    std::filesystem::create_directories(fake_bin);
    std::ofstream(fake_bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened_log.string() << "'\n";
    std::filesystem::permissions(fake_bin / "xdg-open", std::filesystem::perms::owner_all);

    // One link a line, each long enough to be hit well inside its first glyphs.
    const std::string file_url = "file://" + (folder.path / "run%20me.sh").string();
    const auto links = folder.path / "links.txt";
    std::ofstream(links, std::ios::binary) << "https://example.org/some/page\n"
                                           << "git://example.org/some/repository.git\n"
                                           << file_url << "\n";

    EditorRun editor(folder.path, "links", {links.string()}, links,
                     {{"PATH", fake_bin.string() + ":" + std::getenv("PATH")}});
    ASSERT_TRUE(editor.window.has_value());
    std::filesystem::create_directories("screenshots");
    const auto text = wait_for_editor_text(editor.display.display(), *editor.window, "screenshots/links-opened.png");
    ASSERT_TRUE(text.has_value()) << "the editor should show links.txt";
    // The caret stays on line 1, so the text area found there holds for the other lines too.
    const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/links-lines.png");
    ASSERT_TRUE(shot.has_value());
    const EditorLook look = editor_look(Theme::light);
    const auto point_in_line = [&](int line) -> std::optional<std::pair<int, int>> {
        const auto ink = ink_extent(*shot, *text, look, line);
        if (!ink) return std::nullopt;
        return std::pair{ink->left + 3 * text->line_height, text->line_top(line) + text->line_height / 2};
    };
    const auto web = point_in_line(1);
    const auto git = point_in_line(2);
    const auto file = point_in_line(3);
    ASSERT_TRUE(web && git && file) << "each link should show on its own line";

    const auto log = [&] { return read_bytes(opened_log); };

    // Ctrl+double click only selects; then a plain double click opens the address at once. The
    // handler's log then holds that address alone.
    const std::string web_url = "https://example.org/some/page\n";
    ASSERT_TRUE(double_click_at(editor.environment, *editor.window, web->first, web->second, true));
    ASSERT_TRUE(double_click_at(editor.environment, *editor.window, web->first, web->second, false));
    ASSERT_TRUE(wait_until(30s, [&] { return !log().empty(); })) << "a double click should open the link";
    EXPECT_EQ(log(), web_url);

    // Another scheme goes to the handler too.
    const std::string git_url = "git://example.org/some/repository.git\n";
    ASSERT_TRUE(double_click_at(editor.environment, *editor.window, git->first, git->second, false));
    ASSERT_TRUE(wait_until(30s, [&] { return log() == web_url + git_url; })) << log();

    // The file: URL names a script: it opens as a document, and nothing runs it.
    ASSERT_TRUE(double_click_at(editor.environment, *editor.window, file->first, file->second, false));
    EXPECT_TRUE(find_window(editor.display.display(), editor.title(script), 30s).has_value())
        << "the script should open as the active document";

    EXPECT_EQ(log(), web_url + git_url) << "the file URL never reaches the handler";
    EXPECT_FALSE(std::filesystem::exists(ran)) << "the script must not run";
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(ran));
}

}  // namespace
}  // namespace quillmark::system_test
