// The four paths a user's action takes through the built program, each followed under Xvfb with
// real keys from the action to its outcome. Each test names its stops in order and checks every
// stop where it shows: the window probe (the document's text and caret, labels, rows), the window's
// title, the bytes on disk, or the pixels where what the user sees is the point (glyph colours).
// What runs the work, and on which thread, is left to the program: only outcomes are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quillmark/languages/highlight_kind.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Flows, KeystrokeChangesTheDocumentAndTheViewRepaintsItInItsColours) {
    ScratchFolder folder;
    const auto script = folder.path / "typed.py";
    EditorRun editor(folder.path, "keystroke", EditorRun::StartFile{script, "\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the view should hold typed.py";

    // Stop 1, keys pressed.
    ASSERT_TRUE(type_text(editor.environment, "return    42"));
    // Stop 2, document text changed: the caret stands past what was typed.
    ASSERT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_document_text(p) == "return    42\n" && probe_caret(p) == ProbeCaret{1, 13};
    })) << "stop 2: the document should hold the typed words";
    // Stop 3, document marked modified: the window's title says so.
    EXPECT_TRUE(find_window(editor.display.display(), "*" + editor.title(script), 30s).has_value()) << "stop 3";
    // Stop 4, view repainted with the new text: two stretches of glyphs on line 1; stop 5, restyled:
    // the first in the keyword colour, the second in the number colour.
    const EditorLook look = editor_look(Theme::light);
    const Rgb keyword = rgb_of(highlight_kind_look(HighlightKind::keyword, Theme::light).rgb);
    const Rgb number = rgb_of(highlight_kind_look(HighlightKind::number, Theme::light).rgb);
    std::filesystem::create_directories("screenshots");
    std::vector<InkRun> runs;
    std::optional<Rgb> first, second;
    const bool repainted = wait_until(30s, [&] {
        const auto shot = capture_window(editor.display.display(), *editor.window, "screenshots/flow-keystroke.png");
        const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
        if (!text) return false;
        runs = ink_runs(*shot, *text, look, 1);
        if (runs.size() != 2) return false;
        first = glyph_colour(*shot, *text, look, 1, runs[0]);
        second = glyph_colour(*shot, *text, look, 1, runs[1]);
        return first && second && colour_distance(*first, keyword) <= 40 && colour_distance(*second, number) <= 40;
    });
    ASSERT_EQ(runs.size(), 2u) << "stop 4: line 1 should show the two typed words; see screenshots/flow-keystroke.png";
    EXPECT_TRUE(repainted) << "stop 5: \"return\" shows " << (first ? colour_text(*first) : "nothing")
                           << ", keyword is " << colour_text(keyword) << "; \"42\" shows "
                           << (second ? colour_text(*second) : "nothing") << ", number is " << colour_text(number);
    // Closing asks about the unsaved change; the test's end kills the program instead.
}

TEST(Flows, FindInFilesRunsFromTheDialogAndAResultRowOpensItsHit) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    write_bytes(notes, "nothing to see\n");
    const auto tree = folder.path / "tree";
    std::filesystem::create_directories(tree / "deeper");
    write_bytes(tree / "first.txt", "alpha\nkestrel here\n");
    const auto wanted = tree / "deeper" / "second.txt";
    write_bytes(wanted, "one\ntwo\nthree kestrel\n");
    write_bytes(tree / "other.txt", "no bird\n");
    EditorRun editor(folder.path, "flow-find", {notes.string()}, notes);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();

    // Stop 1, dialog opened: Ctrl+Shift+F shows Find in Files.
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+shift+f"}));
    const auto dialog = find_window(display, "Find in Files \u2014 Quillmark", 30s);
    ASSERT_TRUE(dialog.has_value()) << "stop 1";
    ASSERT_TRUE(focus_window(display, *dialog, 30s));
    // Stop 2, query filled in: the folder and the text typed into their fields reach them.
    const auto fill = [&](const std::string& field, const std::string& typed) {
        return editor.click_widget(*dialog, field) && press_keys(editor.environment, {"ctrl+a"}) &&
               type_text(editor.environment, typed) && editor.wait_for_probe(30s, [&](const WindowProbe& p) {
                   if (field == "find_what_text") return probe_document_text(p, field) == typed;
                   const auto entry = p.find(field);
                   return entry != p.end() && entry->second == typed;
               });
    };
    ASSERT_TRUE(fill("search_directory", tree.string())) << "stop 2: the Directory field should hold the folder";
    ASSERT_TRUE(fill("find_what_text", "kestrel")) << "stop 2: the Find what field should hold the text";
    // Stop 3, search run: Ctrl+Enter runs it over the folder and the results panel counts the hits.
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+Return"}));
    EXPECT_TRUE(editor.wait_for_probe(60s, [](const WindowProbe& p) {
        return probe_shows(p, "search_results_summary", "2 matches in 2 documents");
    })) << "stop 3: the results panel should count 2 matches in 2 documents";
    ASSERT_TRUE(press_keys(editor.environment, {"Escape"}));
    ASSERT_TRUE(wait_until(30s, [&] { return !find_window(display, "Find in Files \u2014 Quillmark", 0ms); }));
    // Stop 4, results panel rows: a group row for each file, a row for each hit.
    const auto rows = editor.wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_shows(p, "search_results_list", "deeper/second.txt") &&
               probe_shows(p, "search_results_list", "first.txt");
    });
    ASSERT_TRUE(rows.has_value()) << "stop 4: the results panel should list both files";
    // Stop 5, hit opened: a click on the first row, Down to the group row of the file in the
    // subfolder and once more to its one hit, and Enter opens it there.
    const std::string listed = rows->find("search_results_list")->second;
    int downs = 1;
    for (std::size_t at = listed.find(" | "); at < listed.find("deeper/second.txt"); at = listed.find(" | ", at + 1)) {
        ++downs;
    }
    const auto list = probe_places(*rows, "search_results_list");
    ASSERT_FALSE(list.empty());
    ASSERT_TRUE(click_at(editor.environment, list.front().uncut.left + 40, list.front().uncut.top + 6, *editor.window));
    ASSERT_TRUE(press_keys(editor.environment, std::vector<std::string>(static_cast<std::size_t>(downs), "Down")));
    ASSERT_TRUE(press_keys(editor.environment, {"Return"}));
    EXPECT_TRUE(find_window(display, editor.title(wanted), 30s).has_value())
        << "stop 5: the hit's file should be active";
    EXPECT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_document_text(p) == "one\ntwo\nthree kestrel\n" && probe_caret(p) && probe_caret(p)->line == 3;
    })) << "stop 5: the view should show second.txt with the caret on the hit's line";
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(Flows, CtrlSWritesTheDocumentsBytesAndTheTabTurnsUnmodified) {
    ScratchFolder folder;
    const auto notes = folder.path / "notes.txt";
    EditorRun editor(folder.path, "flow-save", EditorRun::StartFile{notes, "first line\n"});
    ASSERT_TRUE(editor.window.has_value()) << "the view should hold notes.txt";
    const std::string& display = editor.display.display();

    // Stop 1, document edited: the typing reaches it and the window names it modified, and nothing
    // is written yet.
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+End"}));
    ASSERT_TRUE(type_text(editor.environment, "second"));
    ASSERT_TRUE(editor.shows_document("first line\nsecond")) << "stop 1: the edit should reach the document";
    ASSERT_TRUE(find_window(display, "*" + editor.title(notes), 30s).has_value()) << "stop 1";
    EXPECT_EQ(read_bytes(notes), "first line\n") << "stop 1: nothing is written before Ctrl+S";
    // Stop 2, Ctrl+S pressed; stop 3, bytes on disk equal the document's; stop 4, tab unmodified:
    // the title loses its "*".
    ASSERT_TRUE(press_keys(editor.environment, {"ctrl+s"}));
    EXPECT_TRUE(wait_for_bytes(notes, "first line\nsecond")) << "stop 3: " << read_bytes(notes);
    EXPECT_TRUE(find_window(display, editor.title(notes), 30s).has_value()) << "stop 4";
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(Flows, APreferenceToggledIsStoredAndTakesEffectInEveryOpenTab) {
    ScratchFolder folder;
    const auto profile = folder.path / "profile";
    const auto one = folder.path / "one.txt";
    const auto two = folder.path / "two.txt";
    write_bytes(one, "one\n");
    write_bytes(two, "two\n");
    EditorRun editor(folder.path, "flow-preference", {one.string(), two.string()}, two);
    ASSERT_TRUE(editor.window.has_value());
    const std::string& display = editor.display.display();
    const auto close_buttons = [](const WindowProbe& p) { return probe_places(p, "tab_close").size(); };
    ASSERT_TRUE(editor.wait_for_probe(30s, [&](const WindowProbe& p) { return close_buttons(p) == 2; }))
        << "each of the two tabs should show its close button";

    // Stop 1, Preferences opened: Settings, the seventh title of the menu bar, › Preferences….
    ASSERT_TRUE(choose_menu_rows(display, editor.environment, *editor.window,
                                 {"Right", "Right", "Right", "Right", "Right", "Right"}, {"Preferences"}));
    const auto preferences = find_window(display, "Preferences", 30s);
    ASSERT_TRUE(preferences.has_value()) << "stop 1";
    const auto click = [&](const std::string& name, const std::string& part) {
        return editor.click_widget(*preferences, name, part);
    };
    // Stop 2, preference toggled: the Tab Bar page, then its close-button toggle.
    ASSERT_TRUE(click("preferences_nav_", "Tab Bar")) << "stop 2: the page list should offer Tab Bar";
    ASSERT_TRUE(click("preference_control", "close button on each tab")) << "stop 2: the page should offer the toggle";
    // Stop 3, setting stored: settings.json holds it before the window closes.
    EXPECT_TRUE(wait_until(30s,
                           [&] {
                               return read_bytes(profile / "settings.json").find("\"show_tab_close_buttons\": false") !=
                                      std::string::npos;
                           }))
        << "stop 3: " << read_bytes(profile / "settings.json");
    // Stop 4, effect in every open view: both tabs drop their close buttons at once.
    EXPECT_TRUE(editor.wait_for_probe(30s, [&](const WindowProbe& p) {
        return close_buttons(p) == 0 && probe_places(p, "tab_text").size() == 2;
    })) << "stop 4: no tab should show a close button";
    EXPECT_TRUE(request_window_close(display, *preferences));
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
