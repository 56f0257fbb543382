// Compare and Diff under Xvfb, opened the way a plugin offers it: a profile plugin whose command
// asks for the compare capability shows under the Plugins menu; its row opens the window on the
// active document and the other one. Stepping back from the first difference wraps to the last,
// which scrolls into view; a click selects it, "← Copy selected" copies it into the active
// document, and Ctrl+S writes that one line. From a fresh profile the plugins that ship with the
// program reach Compare and Diff and the Markdown preview from the same menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view compare_module = R"((module
  (memory (export "memory") 1)
  (func (export "compare") (result i32) (i32.const 0)))
)";

// Sixty lines; every third one differs on the active side, the last change with words of its own.
std::string lines(bool changed) {
    std::string text;
    for (int n = 1; n <= 60; ++n) {
        const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
        if (changed && n == 59) {
            text += "omega " + number + "\n";
        } else if (changed && n % 3 == 2) {
            text += "LINE " + number + "\n";
        } else {
            text += "line " + number + "\n";
        }
    }
    return text;
}

TEST(Compare, PluginRowOpensTheWindowAndAStepAndAClickCopyOneDifference) {
    ScratchFolder folder;
    const auto plugin = folder.path / "profile" / "plugins" / "diff-helper";
    std::filesystem::create_directories(plugin);
    std::ofstream(plugin / "plugin.json")
        << R"({"schema_version":1,"id":"diff-helper","name":"Diff Helper","version":"1.0","description":"",)"
           R"("module":"m.wasm","commands":[{"id":"compare","label":"Compare","export":"compare",)"
           R"("scope":"document","result":"replace","capabilities":["compare-documents-v1"]}],"events":[]})";
    std::ofstream(folder.path / "m.wat") << compare_module;
    ASSERT_EQ(run({"wat2wasm", (folder.path / "m.wat").string(), "-o", (plugin / "m.wasm").string()}, {}, 30s).status,
              0);
    const auto older = folder.path / "older.txt";
    const auto newer = folder.path / "newer.txt";
    std::ofstream(older, std::ios::binary) << lines(false);
    std::ofstream(newer, std::ios::binary) << lines(true);

    EditorRun editor(folder.path, "compare", {older.string(), newer.string()}, newer);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const auto& environment = editor.environment;
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(wait_for_editor_text(display, *editor.window, "screenshots/compare-opened.png"));

    // Plugins is three titles left of "File" (Right would open the submenus met on the way); the
    // plugin's submenu and its command are clicked.
    ASSERT_TRUE(choose_menu_rows(display, environment, *editor.window, {"Left", "Left", "Left"},
                                 {"Diff Helper", "Compare (document)"}));
    const auto window = find_window(display, "Compare and Diff", 30s);
    ASSERT_TRUE(window.has_value()) << "the plugin's command should open Compare and Diff";
    // The window's own account of what is on screen: the summary, its buttons, and no card cell of
    // the last difference.
    const auto opened = editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "compare_summary", "20 differences") &&
               probe_place_of(p, "compare_previous", "Previous difference") &&
               probe_place_of(p, "compare_copy_left", "Copy selected");
    });
    ASSERT_TRUE(opened.has_value()) << "the window should show its summary and buttons";
    EXPECT_FALSE(probe_shows(*opened, "compare_cell", "omega")) << "the last difference starts out of view";

    ASSERT_TRUE(editor.click_widget(*window, "compare_previous"));
    ASSERT_TRUE(editor.click_widget(*window, "compare_cell", "omega"))
        << "stepping back from the first difference should bring the last into view";
    // Two buttons read "Copy selected": the one toward the active (left) side is the right one.
    ASSERT_TRUE(editor.click_widget(*window, "compare_copy_left", "\u2190 Copy selected"));
    EXPECT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "compare_summary", "19 differences");
    })) << "copying the difference should leave 19";

    ASSERT_TRUE(request_window_close(display, *window));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display, "Compare and Diff", 0ms); }));
    ASSERT_TRUE(focus_window(display, *editor.window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    std::string expected = lines(true);
    expected.replace(expected.find("omega 59"), 8, "line 59");
    EXPECT_TRUE(wait_for_bytes(newer, expected)) << read_bytes(newer);
    EXPECT_EQ(read_bytes(older), lines(false));

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// Nothing in the profile: the shipped Compare and Markdown Preview plugins offer their rows.
TEST(Compare, AFreshProfileReachesCompareAndTheMarkdownPreviewFromThePluginsMenu) {
    ScratchFolder folder;
    const auto other = folder.path / "other.txt";
    const auto notes = folder.path / "notes.md";
    std::ofstream(other, std::ios::binary) << "first\nsecond\n";
    std::ofstream(notes, std::ios::binary) << "# Notes\n\n- [x] done\n";
    EditorRun editor(folder.path, "shipped", {other.string(), notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const auto& environment = editor.environment;
    std::filesystem::create_directories("screenshots");
    ASSERT_FALSE(std::filesystem::exists(folder.path / "profile" / "plugins"));
    ASSERT_TRUE(wait_for_editor_text(display, *editor.window, "screenshots/shipped-opened.png"));

    ASSERT_TRUE(choose_menu_rows(display, environment, *editor.window, {"Left", "Left", "Left"},
                                 {"Compare", "Compare (document)"}));
    const auto window = find_window(display, "Compare and Diff", 30s);
    ASSERT_TRUE(window.has_value()) << "the shipped Compare row should open Compare and Diff";
    std::optional<WindowProbe> probe;
    EXPECT_TRUE(wait_until(30s, [&] {
        probe = read_window_probe(environment);
        return probe && probe_shows(*probe, "compare_summary", "notes.md \u2194 other.txt");
    })) << "the window compares the active document with the other one";
    ASSERT_TRUE(request_window_close(display, *window));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display, "Compare and Diff", 0ms); }));
    ASSERT_TRUE(focus_window(display, *editor.window, 30s));

    ASSERT_TRUE(choose_menu_rows(display, environment, *editor.window, {"Left", "Left", "Left"},
                                 {"Markdown Preview", "Markdown Preview (document)"}));
    EXPECT_TRUE(wait_until(30s, [&] {
        probe = read_window_probe(environment);
        return probe && probe_shows(*probe, "markdown_preview_status", "Rendered 20 bytes");
    })) << "the shipped Markdown Preview row should show the page with the active document rendered";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
