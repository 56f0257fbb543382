// Nothing lost, nothing overwritten, nothing dropped, with the built program: a file changed or
// removed on disk while its tab is in the background is asked about when the tab is chosen; a
// document whose file was removed is asked about when it is closed or the program exits; 2,000
// files on the command line give 2,000 tabs; File > Exit with "No" to each unsaved document ends
// the program after one question each; a hard-linked file whose save is killed while it is
// written offers its rescue copy at the next open.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/base/atomic_write.hpp"
#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void press(const std::map<std::string, std::string>& environment, const std::string& key) {
    EXPECT_TRUE(press_keys(environment, {key}));
}

// Presses a key in the box of that title once it shows; answers whether it came and went (the
// next box may have the same title: that one is another window).
bool answer_box(const EditorRun& editor, const std::string& title, const std::string& key) {
    const auto box = find_window(editor.display.display(), title, 30s);
    if (!box || !focus_window(editor.display.display(), *box, 30s)) return false;
    if (!press_keys(editor.environment, {key})) return false;
    return wait_until(30s, [&] {
        const auto shown = find_window(editor.display.display(), title, 0ms);
        return !shown || *shown != *box;
    });
}

// Window > the tab at `row` (0 for the first): the Window menu lists the tabs first.
bool choose_tab(const EditorRun& editor, int row) {
    std::vector<std::string> keys{"Left", "Left"};
    for (int i = 0; i < row; ++i) keys.push_back("Down");
    keys.push_back("Return");
    return focus_window(editor.display.display(), *editor.window, 30s) &&
           open_menu_bar(editor.display.display(), editor.environment, *editor.window, keys);
}

TEST(DataSafety, ABackgroundTabChangedOnDiskAsksWhenItIsChosen) {
    ScratchFolder folder;
    const fs::path appended = folder.path / "appended.txt";
    const fs::path removed = folder.path / "removed.txt";
    const fs::path front = folder.path / "front.txt";
    write_bytes(appended, "one\n");
    write_bytes(removed, "two\n");
    write_bytes(front, "three\n");
    EditorRun editor(folder.path, "background", {appended.string(), removed.string(), front.string()}, front);
    ASSERT_TRUE(editor.window.has_value());
    // A change of the front file shows that the folder is watched (its question comes once the
    // batch with it was applied).
    write_bytes(front, "three, changed\n");
    ASSERT_TRUE(answer_box(editor, "File changed on disk", "n"));

    // The background files change in the same burst as the front one, so that once the front
    // file's question shows, their notices were handled too.
    std::ofstream(appended, std::ios::binary | std::ios::app) << "x\n";
    fs::remove(removed);
    write_bytes(front, "three, changed again\n");
    ASSERT_TRUE(answer_box(editor, "File changed on disk", "n"));
    EXPECT_FALSE(find_window(editor.display.display(), "File removed", 0ms).has_value());

    // Chosen, the appended file asks; Yes reloads it, and a save then writes over the new text
    // without asking again.
    ASSERT_TRUE(choose_tab(editor, 0));
    ASSERT_TRUE(answer_box(editor, "File changed on disk", "y"));
    ASSERT_TRUE(find_window(editor.display.display(), editor.title(appended), 30s).has_value());
    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    press(editor.environment, "ctrl+Home");
    EXPECT_EQ(run({"xdotool", "type", "A"}, editor.environment, 10s).status, 0);
    press(editor.environment, "ctrl+s");
    EXPECT_TRUE(wait_for_bytes(appended, "Aone\nx\n"));
    EXPECT_FALSE(find_window(editor.display.display(), "File changed on disk", 0ms).has_value());

    // Chosen, the removed file says so; its text stays in its tab, so closing the window asks
    // about it.
    ASSERT_TRUE(choose_tab(editor, 1));
    ASSERT_TRUE(answer_box(editor, "File removed", "Return"));
    EXPECT_FALSE(fs::exists(removed));
    ASSERT_TRUE(request_window_close(editor.display.display(), *editor.window));
    ASSERT_TRUE(answer_box(editor, "Unsaved changes", "n"));
    const auto result = editor.process->wait(30s);
    EXPECT_EQ(result.status, 0) << result.err;
}

// A file removed outside leaves its text only in its tab: Ctrl+W asks before closing it, as for
// unsaved changes, and so does File > Exit.
TEST(DataSafety, ADocumentWhoseFileWasRemovedIsAskedAboutAtCloseAndExit) {
    ScratchFolder folder;
    const fs::path file = folder.path / "removed.txt";
    write_bytes(file, "one\n");
    EditorRun editor(folder.path, "removed", {file.string()}, file);
    ASSERT_TRUE(editor.window.has_value());
    // A change that is reloaded shows that the file is watched.
    write_bytes(file, "only copy\n");
    ASSERT_TRUE(answer_box(editor, "File changed on disk", "y"));
    fs::remove(file);
    ASSERT_TRUE(answer_box(editor, "File removed", "Return"));
    ASSERT_TRUE(find_window(editor.display.display(), editor.title(file), 30s).has_value());

    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    press(editor.environment, "ctrl+w");
    ASSERT_TRUE(answer_box(editor, "Unsaved changes", "Escape"));
    ASSERT_TRUE(find_window(editor.display.display(), editor.title(file), 30s).has_value()) << "the tab was closed";

    // File > Exit is the File menu's last row; No ends the program without writing the file.
    ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
    ASSERT_TRUE(open_menu_bar(editor.display.display(), editor.environment, *editor.window, {"Up", "Return"}));
    ASSERT_TRUE(answer_box(editor, "Unsaved changes", "n"));
    const auto result = editor.process->wait(30s);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(file));
}

// Every file named opens in a tab of its own: the status bar counts them all, and the Window
// menu, which lists every tab, names each file once.
TEST(DataSafety, TwoThousandFilesOnTheCommandLineGiveTwoThousandTabs) {
    constexpr int count = 2000;
    ScratchFolder folder;
    const fs::path files = folder.path / "many";
    fs::create_directories(files);
    std::vector<std::string> arguments;
    std::multiset<std::string> expected{"Windows…"};
    for (int i = 0; i < count; ++i) {
        const std::string name = fmt::format("{:04}.txt", i);
        write_bytes(files / name, fmt::format("{}\n", i));
        arguments.push_back((files / name).string());
        expected.insert(name);
    }
    EditorRun editor(folder.path, "many", arguments, files / "0000.txt");
    ASSERT_TRUE(editor.window.has_value());
    const std::string documents = fmt::format("|  {} documents  |", count);
    std::string status;
    ASSERT_TRUE(wait_until(100s,
                           [&] {
                               const auto probe = read_window_probe(editor.environment);
                               const auto summary =
                                   probe ? probe->find("qm_status_summary") : WindowProbe::const_iterator();
                               if (!probe || summary == probe->end()) return false;
                               status = summary->second;
                               return status.find(documents) != std::string::npos;
                           }))
        << "the status reads " << status;

    ASSERT_TRUE(open_menu_bar(editor.display.display(), editor.environment, *editor.window, {"Left", "Left"}));
    std::multiset<std::string> rows;
    wait_until(30s, [&] {
        const auto probe = read_window_probe(editor.environment);
        if (!probe) return false;
        for (auto [menu, last] = probe->equal_range("menu"); menu != last; ++menu) {
            rows.clear();
            std::string_view text = menu->second;
            while (!text.empty()) {
                const std::size_t bar = text.find(" | ");
                std::string_view row = text.substr(0, bar);
                if (row.starts_with("✓ ")) row.remove_prefix(std::string_view("✓ ").size());
                rows.emplace(row);
                text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 3);
            }
            if (rows.contains("Windows…")) return true;
        }
        return false;
    });
    EXPECT_EQ(rows.size(), expected.size());
    EXPECT_TRUE(rows == expected) << "the Window menu does not list each file once";
    ASSERT_TRUE(press_keys(editor.environment, {"Escape", "Escape"}));
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(DataSafety, FileExitWithNoToEachUnsavedDocumentEndsTheProgram) {
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        ScratchFolder folder;
        std::vector<std::string> arguments;
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i) {
            files.push_back(folder.path / fmt::format("{}.txt", i));
            write_bytes(files.back(), "text\n");
            arguments.push_back(files.back().string());
        }
        EditorRun editor(folder.path, "exit", arguments, files.back());
        ASSERT_TRUE(editor.window.has_value());
        for (int i = count - 1; i >= 0; --i) {
            if (i < count - 1) ASSERT_TRUE(choose_tab(editor, i));
            ASSERT_TRUE(find_window(editor.display.display(), editor.title(files[i]), 30s).has_value());
            ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
            EXPECT_EQ(run({"xdotool", "type", "X"}, editor.environment, 10s).status, 0);
            ASSERT_TRUE(find_window(editor.display.display(), "*" + editor.title(files[i]), 30s).has_value());
        }
        // File > Exit is the File menu's last row.
        ASSERT_TRUE(focus_window(editor.display.display(), *editor.window, 30s));
        ASSERT_TRUE(open_menu_bar(editor.display.display(), editor.environment, *editor.window, {"Up", "Return"}));
        for (int i = 0; i < count; ++i) ASSERT_TRUE(answer_box(editor, "Unsaved changes", "n")) << i;
        // The program ends on its own; asking again would hold it open until the bound.
        const auto result = editor.process->wait(30s);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 0) << result.err;
        for (const fs::path& file : files) EXPECT_EQ(read_bytes(file), "text\n");
    }
}

#ifdef QUILLMARK_TEST_HOOKS
// The save of a hard-linked file is written in place; killed with SIGKILL right after its first
// new bytes went into the file (a torn file) or right after the last ones did, the next open of
// the file offers the rescue copy of the old bytes, and the answer is carried out.
TEST(DataSafety, AHardLinkedFileKilledMidSaveOffersItsRescueCopyAtTheNextOpen) {
    struct Case {
        const char* step;
        const char* key;  // the answer: Restore or Keep current
        bool restored;
    };
    for (const Case& c : {Case{"original_touched", "r", true}, Case{"new_bytes_synced", "k", false}}) {
        SCOPED_TRACE(c.step);
        ScratchFolder folder;
        const fs::path file = folder.path / "linked.txt";
        std::string old_bytes;
        for (int line = 0; old_bytes.size() < 256 * 1024; ++line) old_bytes += fmt::format("old line {}\n", line);
        write_bytes(file, old_bytes);
        fs::create_hard_link(file, folder.path / "other-name.txt");
        const fs::path marker = folder.path / "stopped";
        {
            EditorRun killed(folder.path, "killed", {file.string()}, file,
                             {{"QUILLMARK_TEST_PAUSE_SAVE_AT", std::string(c.step) + ":" + marker.string()}});
            ASSERT_TRUE(killed.window.has_value());
            ASSERT_TRUE(press_keys(killed.environment, {"ctrl+Home"}));
            ASSERT_EQ(run({"xdotool", "type", "NEW "}, killed.environment, 10s).status, 0);
            ASSERT_TRUE(find_window(killed.display.display(), "*" + killed.title(file), 30s));
            ASSERT_TRUE(press_keys(killed.environment, {"ctrl+s"}));
            ASSERT_TRUE(wait_until(60s, [&] { return fs::exists(marker); })) << "the save never reached " << c.step;
        }  // SIGKILL at that step
        const std::string left = read_bytes(file);
        const std::string new_bytes = "NEW " + old_bytes;
        if (c.restored) {
            // Torn: the first block of the new text over the old, the old tail after it.
            EXPECT_TRUE(left.starts_with("NEW old line 0\n"));
            EXPECT_EQ(left.size(), old_bytes.size());
            EXPECT_TRUE(left != old_bytes && left != new_bytes);
        } else {
            EXPECT_TRUE(left == new_bytes);
        }

        EditorRun editor(folder.path, "reopened", {file.string()}, std::nullopt);
        ASSERT_TRUE(answer_box(editor, "Interrupted save", c.key));
        editor.window = find_window(editor.display.display(), editor.title(file), 60s);
        ASSERT_TRUE(editor.window.has_value());
        EXPECT_TRUE(read_bytes(file) == (c.restored ? old_bytes : left));
        EXPECT_TRUE(read_bytes(folder.path / "other-name.txt") == read_bytes(file));
        EXPECT_EQ(fs::hard_link_count(file), 2U);
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            EXPECT_FALSE(is_rescue_copy_name(entry.path().filename().string(), "linked.txt")) << entry.path();
        }
        const auto result = editor.close();
        EXPECT_EQ(result.status, 0) << result.err;
    }
}
#endif

}  // namespace
}  // namespace quillmark::system_test
