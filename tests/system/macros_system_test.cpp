// Macros and external commands with real keys under Xvfb: a recording is stored in settings.json
// and played back; a saved command's chord asks first and then runs `touch` on a path with a
// blank and a quote; F5 twice gives one Run window; a capture-mode command's output shows when it
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

class MacrosSystemTest : public ::testing::Test {
protected:
    void start(const std::filesystem::path& file, const std::string& settings) {
        std::filesystem::create_directories(folder.path / "profile");
        std::ofstream(folder.path / "profile" / "settings.json") << settings;
        editor.emplace(folder.path, "macros", std::vector<std::string>{file.string()}, file);
        ASSERT_TRUE(editor->window.has_value());
        // The file is read in the background: press keys only once the editor shows its line.
        const EditorLook look = editor_look(Theme::light);
        std::filesystem::create_directories("screenshots");
        ASSERT_TRUE(wait_until(30s, [&] {
            const auto shot =
                capture_window(editor->display.display(), *editor->window, "screenshots/macros-opened.png");
            const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
            return text && ink_extent(*shot, *text, look, 1);
        }));
    }
    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, editor->environment, 10s).status, 0);
    }
    int windows_named(const std::string& pattern) {
        const auto found = run({"xdotool", "search", "--onlyvisible", "--name", pattern}, editor->environment, 10s);
        return static_cast<int>(std::count(found.out.begin(), found.out.end(), '\n'));
    }
    // Answers Yes to the question window of that title once it holds the keyboard: a Return
    // pressed while the main window still has it would go to the text instead.
    void answer_yes(const std::string& title) {
        const auto question = find_window(editor->display.display(), title, 30s);
        ASSERT_TRUE(question.has_value());
        ASSERT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(editor->display.display(), *question); }));
        keys("Return");
    }
    void finish() {
        const auto result = editor->close();
        EXPECT_EQ(result.status, 0) << result.err;
    }

    ScratchFolder folder;
    std::optional<EditorRun> editor;
};

TEST_F(MacrosSystemTest, RecordingIsStoredAndPlayedBack) {
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";
    start(notes, "{}");
    keys("ctrl+shift+r");
    keys("a");
    keys("b");
    keys("Return");
    keys("ctrl+shift+r");
    const auto settings = folder.path / "profile" / "settings.json";
    ASSERT_TRUE(wait_until(30s, [&] { return read_bytes(settings).find("text:b") != std::string::npos; }))
        << read_bytes(settings);
    keys("ctrl+shift+p");
    // Keys pressed while the playback runs are swallowed: save until the played text is on disk.
    wait_until(30s, [&] {
        keys("ctrl+s");
        return read_bytes(notes) == "ab\nab\none\n";
    });
    EXPECT_EQ(read_bytes(notes), "ab\nab\none\n");
    finish();
}

TEST_F(MacrosSystemTest, SavedCommandChordAsksThenRunsAndF5OpensOneRunWindow) {
    const auto place = folder.path / "a b'c";
    std::filesystem::create_directories(place);
    const auto notes = place / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";
    start(notes, R"({"external_commands":[{"name":"Touch","shortcut":"Ctrl+Alt+T","program":"touch",)"
                 R"("arguments":"$(FULL_CURRENT_PATH).made","working_directory":"","capture_output":true}]})");
    keys("ctrl+alt+t");
    ASSERT_TRUE(wait_until(30s, [&] { return windows_named("^Run Touch$") == 1; }));
    EXPECT_FALSE(std::filesystem::exists(place / "notes.txt.made")) << "nothing runs before the answer";
    answer_yes("Run Touch");
    EXPECT_TRUE(wait_until(30s, [&] { return std::filesystem::exists(place / "notes.txt.made"); }));

    ASSERT_TRUE(focus_window(editor->display.display(), *editor->window, 30s));
    keys("F5");
    ASSERT_TRUE(wait_until(30s, [&] { return windows_named("^Run\u2026$") == 1; }));
    const auto run_window = find_window(editor->display.display(), "Run\u2026", 30s);
    ASSERT_TRUE(run_window.has_value());
    // Again from the main window: the open dialog comes forward and takes the keyboard.
    ASSERT_TRUE(focus_window(editor->display.display(), *editor->window, 30s));
    keys("F5");
    EXPECT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(editor->display.display(), *run_window); }));
    EXPECT_EQ(windows_named("^Run\u2026$"), 1);
    finish();
}

// A capture-mode run shows nothing while it runs (Stop stays "Stop (0)"): its output appears
// in one piece, under "[stdout]", when the command ends.
TEST_F(MacrosSystemTest, CapturedRunShowsItsOutputWhenTheCommandEnds) {
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";
    const auto printed = folder.path / "printed";
    const auto go = folder.path / "go";
    start(notes, R"({"external_commands":[{"name":"Wait","shortcut":"Ctrl+Alt+L","program":"bash",)"
                 R"("arguments":"-c 'echo first; : > )" +
                     printed.string() + R"(; while [ ! -e )" + go.string() +
                     R"( ]; do sleep 0.1; done; echo second'","working_directory":"","capture_output":true}]})");
    keys("ctrl+alt+l");
    ASSERT_TRUE(wait_until(30s, [&] { return windows_named("^Run Wait$") == 1; }));
    answer_yes("Run Wait");
    ASSERT_TRUE(wait_until(30s, [&] { return std::filesystem::exists(printed); }));
    const auto running = editor->probe();
    EXPECT_FALSE(running && probe_shows(*running, "command_output_lines", "[stdout]"))
        << "output shown while the command runs";

    std::ofstream(go) << "\n";
    // The output's rows in order under their header, and Stop counting no running command.
    const auto ended = editor->wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_shows(p, "command_output_lines", "second") && probe_shows(p, "command_output_stop", "Stop (0)");
    });
    ASSERT_TRUE(ended.has_value()) << "the output should show once the command ends";
    const std::string rows = ended->find("command_output_lines")->second;
    const auto header = rows.find("[stdout]");
    ASSERT_NE(header, std::string::npos) << rows;
    const auto first = rows.find("first", header);
    EXPECT_NE(first, std::string::npos) << rows;
    EXPECT_NE(rows.find("second", first), std::string::npos) << rows;
    finish();
}

}  // namespace
}  // namespace quillmark::system_test
