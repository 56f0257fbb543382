// The menu bar under Xvfb as a keyboard user reaches it: a click on "File", then arrow keys to
// the menu and the item, then Return. Each road opens its window or activates its document; with
// the Shortcut Mapper open a chord does nothing, and it works again once the Mapper is closed. The
// editor's context menu and the Tools menu's digest rows act on the selection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Menus, ArrowKeyRoadsOpenTheirWindowsAndTheMapperHoldsChords) {
    ScratchFolder folder;
    const auto first = folder.path / "first.txt";
    const auto second = folder.path / "second.txt";
    std::ofstream(first, std::ios::binary) << "alpha\n";
    std::ofstream(second, std::ios::binary) << "one\n";

    EditorRun editor(folder.path, "menus", {first.string(), second.string()}, second);
    ASSERT_TRUE(editor.window.has_value()) << "the last file opened should be the active one";
    const VirtualDisplay& display = editor.display;
    const auto& environment = editor.environment;
    const auto window = editor.window;
    const auto title_of = [&](const std::filesystem::path& path) { return editor.title(path); };

    // From "File", Left wraps to "?" and then reaches "Window"; a menu reached by arrow keys opens
    // with its first row active, and Up from there wraps to its last row.
    struct Road {
        const char* route;
        std::vector<std::string> keys;
        std::string shows;  // the title of the window that answers
        bool closes;        // a window of its own, closed before the next road
    };
    const std::vector<Road> roads = {
        {"? > Command Line Arguments\u2026", {"Left", "Return"}, "Command Line Arguments", true},
        {"Window > Windows\u2026", {"Left", "Left", "Up", "Return"}, "Windows", true},
        {"Window > first.txt", {"Left", "Left", "Return"}, title_of(first), false},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.route);
        ASSERT_TRUE(open_menu_bar(display.display(), environment, *window, road.keys));
        const auto shown = find_window(display.display(), road.shows, 30s);
        ASSERT_TRUE(shown.has_value()) << "expected a window named " << road.shows;
        if (road.closes) {
            EXPECT_TRUE(request_window_close(display.display(), *shown));
            EXPECT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), road.shows, 0ms); }));
        }
        ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    }

    // Settings is six titles right of "File"; Up from its first row passes the popup menu editor and
    // Import to the Mapper.
    ASSERT_TRUE(open_menu_bar(display.display(), environment, *window,
                              {"Right", "Right", "Right", "Right", "Right", "Right", "Up", "Up", "Up", "Return"}));
    const auto mapper = find_window(display.display(), "Shortcut Mapper", 30s);
    ASSERT_TRUE(mapper.has_value());
    // first.txt is active now: Ctrl+D, typed in its editor while the Mapper is open, duplicates nothing.
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+d"}));
    ASSERT_TRUE(request_window_close(display.display(), *mapper));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display.display(), "Shortcut Mapper", 0ms); }));
    ASSERT_TRUE(focus_window(display.display(), *window, 30s));
    ASSERT_TRUE(press_keys(environment, {"ctrl+d", "ctrl+s"}));
    wait_until(30s, [&] { return read_bytes(first) != "alpha\n"; });
    EXPECT_EQ(read_bytes(first), "alpha\nalpha\n") << "one duplication: the one made after the Mapper closed";

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// The editor's context menu, opened by the Menu key or a right click, runs the chosen row on the
// document; a menu configured in settings.json holds its own rows and none of the default ones.
TEST(Menus, EditorContextMenuRowsChangeTheText) {
    struct Case {
        const char* name;
        std::string settings;  // settings.json; empty for the defaults
        std::vector<std::string> select;
        bool right_click;               // else the Menu key
        std::vector<std::string> keys;  // keys that choose the row; empty: a click on `row`
        std::string row;
        std::string absent;  // a default row the menu must not hold
        std::string saved;
    };
    const std::vector<Case> cases = {
        // Down reaches the first row; separators are passed over.
        {"default menu by the Menu key",
         "",
         {"ctrl+Home", "shift+End"},
         false,
         {"Down", "Down", "Down", "Down", "Down", "Down", "Return"},
         "UPPERCASE",
         "",
         "ONE TWO\nthree\n"},
        {"configured menu by a right click",
         R"({"editor_context_menu": {"items": ["lowercase", "separator", "duplicate-line"]}})",
         {"ctrl+Home"},
         true,
         {},
         "Duplicate Current Line",
         "Select all",
         "one two\none two\nthree\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::filesystem::create_directories(folder.path / "profile");
        if (!c.settings.empty()) std::ofstream(folder.path / "profile" / "settings.json") << c.settings;
        const auto notes = folder.path / "notes.txt";
        std::ofstream(notes, std::ios::binary) << "one two\nthree\n";

        EditorRun editor(folder.path, "context", {notes.string()}, notes);
        ASSERT_TRUE(editor.window.has_value());
        const std::string& display = editor.display.display();
        std::filesystem::create_directories("screenshots");
        const auto text = wait_for_editor_text(display, *editor.window, "screenshots/context-opened.png");
        ASSERT_TRUE(text) << "the editor should show notes.txt";
        ASSERT_TRUE(press_keys(editor.environment, c.select));
        if (c.right_click) {
            const int x = text->left + 40, y = text->line_top(1) + text->line_height / 2;
            ASSERT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(*editor.window), std::to_string(x),
                           std::to_string(y), "click", "3"},
                          editor.environment, 30s)
                          .status,
                      0);
        } else {
            ASSERT_TRUE(press_keys(editor.environment, {"Menu"}));
        }
        ASSERT_TRUE(wait_until(20s, [&] { return popup_shown(display); }));
        if (c.keys.empty()) {
            // The open menu's own items, read through the window probe, hold the row but not the default.
            std::optional<WindowProbe> probe;
            ASSERT_TRUE(wait_until(30s, [&] {
                probe = read_window_probe(editor.environment);
                return probe && probe_shows(*probe, "menu", c.row);
            })) << "the window probe should list the open menu";
            EXPECT_FALSE(probe_shows(*probe, "menu", c.absent)) << c.absent << " should not be in the configured menu";
            ASSERT_TRUE(click_menu_row(editor.environment, c.row));
        } else {
            ASSERT_TRUE(press_keys(editor.environment, c.keys));
        }
        ASSERT_TRUE(focus_window(display, *editor.window, 30s));
        ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
        EXPECT_TRUE(wait_for_bytes(notes, c.saved)) << read_bytes(notes);
        const auto result = editor.close();
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// Tools > SHA-256 > Generate from selection into clipboard, reached by arrow keys: the clipboard
// holds the digest sha256sum gives for the selected bytes.
TEST(Menus, SelectionDigestReachesTheClipboard) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    const auto selected = folder.path / "selected.bin";
    std::ofstream(selected, std::ios::binary) << "na\u00efve digest";
    const auto summed = run({"sha256sum", selected.string()}, {}, 30s);
    ASSERT_EQ(summed.status, 0) << summed.err;
    const std::string digest = summed.out.substr(0, 64);

    EditorRun editor(folder.path, "digest", EditorRun::StartFile{notes, "na\u00efve digest\nrest\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the editor should show notes.txt";
    const std::string& display = editor.display.display();
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+Home", "shift+End"}));
    // Tools is seven titles right of "File"; SHA-256 is its third row, the selection row the
    // third of that submenu.
    ASSERT_TRUE(open_menu_bar(display, editor.environment, *editor.window,
                              {"Right", "Right", "Right", "Right", "Right", "Right", "Right", "Down", "Down", "Right",
                               "Down", "Down", "Return"}));
    std::optional<std::string> copied;
    EXPECT_TRUE(wait_until(30s, [&] {
        copied = read_clipboard(display, 5s);
        return copied == digest;
    })) << copied.value_or("(no clipboard)");

    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_bytes(notes), "na\u00efve digest\nrest\n");
}

}  // namespace
}  // namespace quillmark::system_test
