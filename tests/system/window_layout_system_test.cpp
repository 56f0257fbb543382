// The main window's layout under Xvfb with real keys, read from the window probe and the window's
// pixels: under a window manager the side panels and docks take their room from the editor and
// never resize the window, also at a start that brings two panels back; the Document Switcher
// lists its rows with sixty documents and scrolls to the selected one; the tab bar shows the
// active tab after a start with many files, Ctrl+N and a second launch's hand-off; the caret's
// line is whole in view after Enter and a paste on the last line shown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmark/ui/ui_palette.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

const std::string dash = " \u2014 Quillmark \u2014 ";

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

Rgb rgb_from(Rgba colour) { return {colour.r, colour.g, colour.b}; }

// One program on a display of its own, a window manager first where the test wants one.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() {
        std::filesystem::create_directories(folder.path / "home");
        std::filesystem::create_directories(folder.path / "profile");
        std::filesystem::create_directories("screenshots");
    }

    // The program started next runs under a window manager (openbox).
    void manage_windows() { manage_ = true; }

    // Starts the editor with the files; the window is found by the title of `active`.
    void start(const std::string& suffix, const std::vector<std::filesystem::path>& files,
               const std::string& active_title, bool own_instance = true) {
        suffix_ = suffix;
        const auto runtime = folder.path / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        std::vector<std::string> arguments;
        for (const auto& file : files) arguments.push_back(file.string());
        editor.emplace(folder.path, suffix, arguments, active_title,
                       std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime.string()}},
                       LaunchOptions{.own_instance = own_instance, .window_manager = manage_});
        ASSERT_TRUE(!manage_ || editor->manager->managing(0ms)) << "openbox should manage the display";
        ASSERT_TRUE(editor->window.has_value()) << title(active_title);
        environment = editor->environment;
        window = *editor->window;
    }
    [[nodiscard]] const std::string& display() const { return editor->display.display(); }
    [[nodiscard]] std::string title(const std::string& document) const { return document + dash + suffix_; }

    // Waits until the probe shows a widget of that name and answers its places.
    std::vector<ProbePlace> places_of(const std::string& name, std::chrono::milliseconds timeout = 30s) {
        std::vector<ProbePlace> places;
        wait_until(timeout, [&] {
            const auto probe = read_window_probe(environment);
            places = probe ? probe_places(*probe, name) : std::vector<ProbePlace>{};
            return !places.empty();
        });
        return places;
    }
    std::optional<Screenshot> shot(const std::string& png) { return capture_window(display(), window, png); }

    void close_window() {
        const auto result = editor->close();
        EXPECT_EQ(result.status, 0) << result.err;
    }

    ScratchFolder folder;
    bool manage_ = false;
    std::optional<EditorRun> editor;
    std::map<std::string, std::string> environment;
    unsigned long window = 0;
    std::string suffix_;
};

// The editor column's place once the probe shows `dock` laid out with its page.
struct Settled {
    ProbePlace centre;
    ProbePlace dock;
};

class DockLayoutTest : public LayoutTest {
protected:
    // Waits until `page` shows inside `dock`, then answers where the editor column and the dock lie.
    std::optional<Settled> settled_with(const std::string& dock, const std::string& page) {
        std::optional<Settled> settled;
        wait_until(30s, [&] {
            const auto probe = read_window_probe(environment);
            if (!probe || probe_places(*probe, page).empty()) return false;
            const auto centres = probe_places(*probe, "centre_column");
            const auto docks = probe_places(*probe, dock);
            if (centres.empty() || docks.empty()) return false;
            settled = Settled{centres.front(), docks.front()};
            return true;
        });
        return settled;
    }

    // The window keeps its size and shows the dock whole beside or below the editor column.
    void expect_room_taken_from_the_editor(const std::string& step, const std::string& dock, const std::string& page) {
        SCOPED_TRACE(step);
        const auto settled = settled_with(dock, page);
        ASSERT_TRUE(settled.has_value()) << "the probe should show " << page;
        EXPECT_EQ(window_size(display(), window), initial) << "the window should keep its size";
        const auto pixels = shot("screenshots/window-layout-" + page + ".png");
        ASSERT_TRUE(pixels.has_value());
        EXPECT_EQ(pixels->width, initial->width);
        const ProbeRect whole{0, 0, initial->width, initial->height};
        EXPECT_TRUE(whole.contains(settled->dock.whole)) << step << " should lie inside the window";
        EXPECT_TRUE(settled->dock.shown_whole());
        EXPECT_TRUE(whole.contains(settled->centre.whole));
    }

    std::optional<WindowSize> initial;
};

TEST_F(DockLayoutTest, PanelsAndDocksTakeTheirRoomFromTheEditorAndNeverResizeTheWindow) {
    ASSERT_NO_FATAL_FAILURE(manage_windows());
    const auto file = folder.path / "notes.md";
    write_bytes(file, "# Notes\n\nword one\nword two\n" + numbered_lines(40));
    ASSERT_NO_FATAL_FAILURE(start("docks", {file}, file.string()));
    initial = window_size(display(), window);
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->width, 1100);
    const auto choose = [&](const std::vector<std::string>& keys, const std::vector<std::string>& phrases) {
        ASSERT_TRUE(focus_window(display(), window, 30s));
        ASSERT_TRUE(choose_menu_rows(display(), environment, window, keys, phrases));
    };
    // View is the fourth title of the menu bar, Edit the second, Plugins three left of File.
    ASSERT_NO_FATAL_FAILURE(choose({"Right", "Right", "Right"}, {"Document List"}));
    expect_room_taken_from_the_editor("Document List", "right_dock", "document_list_panel");
    ASSERT_NO_FATAL_FAILURE(choose({"Right", "Right", "Right"}, {"Function List"}));
    expect_room_taken_from_the_editor("Function List", "right_dock", "function_list_panel");
    ASSERT_NO_FATAL_FAILURE(choose({"Right", "Right", "Right"}, {"Document Map"}));
    expect_room_taken_from_the_editor("Document Map", "right_dock", "document_map_panel");
    ASSERT_NO_FATAL_FAILURE(choose({"Right"}, {"Character Panel"}));
    expect_room_taken_from_the_editor("Character Panel", "right_dock", "character_panel_page");
    ASSERT_NO_FATAL_FAILURE(choose({"Left", "Left", "Left"}, {"Markdown Preview", "Markdown Preview (document)"}));
    expect_room_taken_from_the_editor("Markdown Preview", "right_dock", "markdown_preview_page");
    ASSERT_NO_FATAL_FAILURE(choose({"Right", "Right", "Right"}, {"Project Panels", "Project Panel 1"}));
    expect_room_taken_from_the_editor("Project Panel 1", "left_dock", "project_panels");
    close_window();
}

TEST_F(DockLayoutTest, AStartWithPanelsOnBothSidesKeepsTheWindowAndEachDockWhole) {
    ASSERT_NO_FATAL_FAILURE(manage_windows());
    write_bytes(
        folder.path / "profile" / "settings.json",
        R"({"project_panel_visible": [true, false, false], "multi_instance": {"function_list_visible": true}})");
    const auto file = folder.path / "code.py";
    write_bytes(file, "def alpha():\n    pass\n");
    ASSERT_NO_FATAL_FAILURE(start("restart", {file}, file.string()));
    initial = window_size(display(), window);
    ASSERT_TRUE(initial.has_value());
    EXPECT_EQ(initial->width, 1100);
    expect_room_taken_from_the_editor("left dock", "left_dock", "project_panels");
    expect_room_taken_from_the_editor("right dock", "right_dock", "function_list_panel");
    close_window();
}

// The row of the switcher whose number badge reads `number`, and the badge.
struct SwitcherRowPlace {
    ProbePlace row;
    ProbePlace badge;
};
std::optional<SwitcherRowPlace> switcher_row(const WindowProbe& probe, const std::string& number) {
    for (const ProbePlace& badge : probe_places(probe, "switcher_badge")) {
        if (badge.text != number) continue;
        for (const ProbePlace& row : probe_places(probe, "switcher_row")) {
            if (row.whole.contains(badge.whole)) return SwitcherRowPlace{row, badge};
        }
    }
    return std::nullopt;
}

TEST_F(LayoutTest, TheDocumentSwitcherListsSixtyDocumentsAndScrollsToTheSelection) {
    write_bytes(folder.path / "profile" / "settings.json", R"({"editor": {"theme": "dark"}})");
    std::vector<std::filesystem::path> files;
    for (int i = 1; i <= 60; ++i) {
        files.push_back(folder.path / ("doc" + std::to_string(100 + i) + ".txt"));
        write_bytes(files.back(), "document " + std::to_string(i) + "\n");
    }
    ASSERT_NO_FATAL_FAILURE(start("switcher", files, files.back().string()));
    // Ctrl stays down from here until the switch is committed.
    ASSERT_EQ(run({"xdotool", "keydown", "ctrl", "key", "Tab"}, environment, 10s).status, 0);
    const UiPalette palette = make_ui_palette(Theme::dark);
    const auto selected_row_shown = [&](const std::string& number, const std::string& png) {
        std::optional<SwitcherRowPlace> place;
        std::vector<ProbePlace> list;
        const bool listed = wait_until(30s, [&] {
            const auto probe = read_window_probe(environment);
            if (!probe) return false;
            place = switcher_row(*probe, number);
            list = probe_places(*probe, "switcher_list");
            return place && !list.empty() && list.front().whole.contains(place->row.whole);
        });
        EXPECT_TRUE(listed) << "row " << number << " should show whole in the switcher's list";
        if (!listed) return std::optional<SwitcherRowPlace>();
        EXPECT_TRUE(place->row.shown_whole());
        EXPECT_GE(place->row.whole.height, 30) << "a row holds the name above the path";
        // The selected row has the accent background, left of its badge.
        const auto pixels = shot(png);
        EXPECT_TRUE(pixels.has_value());
        if (pixels) {
            const int x = place->row.whole.left + 5, y = place->row.whole.top + place->row.whole.height / 2;
            EXPECT_LE(colour_distance(pixels->at(x, y), rgb_from(palette.accent)), 8)
                << colour_text(pixels->at(x, y)) << " see " << png;
        }
        return place;
    };
    ASSERT_TRUE(wait_until(30s, [&] {
        const auto probe = read_window_probe(environment);
        return probe && probe_shows(*probe, "switcher_counter", "2 / 60");
    })) << "the switcher should open on the second of the sixty";
    EXPECT_TRUE(selected_row_shown("2", "screenshots/window-layout-switcher.png").has_value());
    // Twelve more: the list has scrolled the fourteenth row into view.
    std::vector<std::string> tabs(12, "Tab");
    ASSERT_TRUE(press_keys(environment, tabs));
    ASSERT_TRUE(wait_until(30s, [&] {
        const auto probe = read_window_probe(environment);
        return probe && probe_shows(*probe, "switcher_counter", "14 / 60");
    }));
    const auto fourteenth = selected_row_shown("14", "screenshots/window-layout-switcher-scrolled.png");
    ASSERT_TRUE(fourteenth.has_value());
    std::string chosen;
    {
        const auto probe = read_window_probe(environment);
        ASSERT_TRUE(probe.has_value());
        for (const ProbePlace& name : probe_places(*probe, "switcher_name")) {
            if (fourteenth->row.whole.contains(name.whole)) chosen = name.text;
        }
    }
    ASSERT_FALSE(chosen.empty());
    ASSERT_EQ(run({"xdotool", "keyup", "ctrl"}, environment, 10s).status, 0);
    EXPECT_TRUE(find_window(display(), title((folder.path / chosen).string()), 30s)) << chosen;
    close_window();
}

class TabBarTest : public LayoutTest {
protected:
    // The active tab shows whole inside the tab bar, its label naming `label`, with the accent
    // line along its top edge.
    void expect_active_tab_shown(const std::string& step, const std::string& label) {
        SCOPED_TRACE(step);
        std::optional<ProbePlace> text, tab, bar;
        const bool shown = wait_until(30s, [&] {
            const auto probe = read_window_probe(environment);
            if (!probe) return false;
            text.reset();
            tab.reset();
            bar.reset();
            for (const ProbePlace& place : probe_places(*probe, "tab_text")) {
                if (place.text == label) text = place;
            }
            if (!text) return false;
            for (const ProbePlace& place : probe_places(*probe, "tab")) {
                if (place.whole.contains(text->whole)) tab = place;
            }
            const auto bars = probe_places(*probe, "tab_bar");
            if (!bars.empty()) bar = bars.front();
            return tab && bar && tab->shown_whole();
        });
        EXPECT_TRUE(shown) << label << " should show whole in the tab bar";
        if (!shown) return;
        EXPECT_TRUE(bar->whole.contains(tab->whole));
        const std::string png = "screenshots/window-layout-tab-" + step + ".png";
        const auto pixels = shot(png);
        ASSERT_TRUE(pixels.has_value());
        const Rgb accent = rgb_from(make_ui_palette(Theme::light).accent);
        int accented = 0;
        for (int x = text->whole.left; x < text->whole.right(); ++x) {
            if (colour_distance(pixels->at(x, tab->whole.top), accent) <= 8) ++accented;
        }
        EXPECT_EQ(accented, text->whole.width) << "the active tab's top edge, see " << png;
    }
};

TEST_F(TabBarTest, TheActiveTabShowsAfterAStartCtrlNAndASecondLaunch) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i <= 63; ++i) {
        files.push_back(folder.path / ("tab" + std::to_string(100 + i) + ".txt"));
        write_bytes(files.back(), "tab " + std::to_string(i) + "\n");
    }
    ASSERT_NO_FATAL_FAILURE(start("tabs", files, files.back().string(), false));
    expect_active_tab_shown("start", files.back().filename().string());
    ASSERT_TRUE(press_keys(environment, {"ctrl+n"}));
    // The untitled document takes the next free number; the title names it.
    const auto untitled = find_window_matching(environment, "^new [0-9]+" + dash + suffix_ + "$", 30s);
    ASSERT_TRUE(untitled.has_value());
    const std::string name =
        run({"xdotool", "getwindowname", untitled->substr(0, untitled->find('\n'))}, environment, 10s).out;
    expect_active_tab_shown("new", name.substr(0, name.find(dash)));
    // A file handed over by a second launch opens in a tab of its own at the end.
    const auto handed = folder.path / "handed.txt";
    write_bytes(handed, "handed\n");
    const auto second = run(editor->command({handed.string()}, ""), environment, 60s);
    EXPECT_EQ(second.status, 0) << second.err;
    ASSERT_TRUE(find_window(display(), title(handed.string()), 30s));
    expect_active_tab_shown("handed", "handed.txt");
    close_window();
}

class CaretLineTest : public LayoutTest {
protected:
    // The band behind the caret's line: its top and height are the caret line's as shown.
    std::optional<EditorText> band() {
        const auto pixels = shot(png);
        return pixels ? find_editor_text(*pixels, look, 1) : std::nullopt;
    }
    // The pixels of one line of the text area: they change when the view scrolls.
    std::vector<Rgb> line_pixels(const EditorText& text, int line) {
        std::vector<Rgb> pixels;
        const auto picture = shot(png);
        if (!picture) return pixels;
        for (int y = text.line_top(line); y < text.line_top(line) + text.line_height; ++y) {
            for (int x = text.left; x < text.right; ++x) pixels.push_back(picture->at(x, y));
        }
        return pixels;
    }
    // Puts the caret on the last line shown whole, the view at the top, and waits until it shows there.
    void to_last_line_shown() {
        std::vector<std::string> keys = {"ctrl+Home"};
        keys.insert(keys.end(), static_cast<std::size_t>(last_shown - 1), "Down");
        ASSERT_TRUE(press_keys(environment, keys));
        ASSERT_TRUE(wait_until(30s,
                               [&] {
                                   const auto now = band();
                                   return now && now->top == text.line_top(last_shown) &&
                                          now->line_height == text.line_height;
                               }))
            << "the caret should rest on line " << last_shown << ", see " << png;
    }
    // After `keys`, the view follows the caret (the first line shown changes) and the caret's line
    // shows whole above the text area's end.
    void expect_caret_line_whole_after(const std::vector<std::string>& keys) {
        const std::vector<Rgb> top_line = line_pixels(text, 1);
        ASSERT_TRUE(press_keys(environment, keys));
        EXPECT_TRUE(wait_until(30s, [&] { return line_pixels(text, 1) != top_line; }))
            << "the view should scroll to the caret, see " << png;
        std::optional<EditorText> now;
        EXPECT_TRUE(wait_until(30s,
                               [&] {
                                   now = band();
                                   return now && now->line_height == text.line_height &&
                                          now->top + now->line_height <= bottom;
                               }))
            << "the caret's line should show whole, see " << png;
    }

    const std::string png = "screenshots/window-layout-caret.png";
    EditorLook look = editor_look(Theme::light);
    EditorText text;
    int bottom = 0;      // where the text area ends
    int last_shown = 0;  // the last line shown whole while the view is at the top
};

TEST_F(CaretLineTest, TheCaretLineShowsWholeAfterEnterAndAPasteOnTheLastLineShown) {
    const auto file = folder.path / "long.txt";
    write_bytes(file, numbered_lines(300));
    ASSERT_NO_FATAL_FAILURE(start("caret", {file}, file.string()));
    const auto first = wait_for_editor_text(display(), window, png);
    ASSERT_TRUE(first.has_value());
    text = *first;
    ASSERT_GT(text.line_height, 8);
    // The text area ends at the first row under the text whose right end is not the editor's.
    const auto pixels = shot(png);
    ASSERT_TRUE(pixels.has_value());
    const int column = text.right - 4;
    bottom = text.top;
    while (bottom < pixels->height &&
           (pixels->at(column, bottom) == look.background || pixels->at(column, bottom) == look.current_line)) {
        ++bottom;
    }
    last_shown = (bottom - text.top) / text.line_height;
    ASSERT_GT(last_shown, 5);

    ASSERT_NO_FATAL_FAILURE(to_last_line_shown());
    expect_caret_line_whole_after({"End", "Return"});
    // Three lines copied from the top, pasted on the last line shown.
    ASSERT_TRUE(press_keys(environment, {"ctrl+Home", "shift+Down", "shift+Down", "shift+Down", "ctrl+c"}));
    ASSERT_TRUE(read_clipboard(display(), 10s).has_value());
    ASSERT_NO_FATAL_FAILURE(to_last_line_shown());
    expect_caret_line_whole_after({"ctrl+v"});
    // Saved, so that closing asks nothing.
    ASSERT_TRUE(press_keys(environment, {"ctrl+s"}));
    ASSERT_TRUE(find_window(display(), title(file.string()), 30s));
    close_window();
}

}  // namespace
}  // namespace quillmark::system_test
