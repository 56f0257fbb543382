// Macros and external commands with real keys under Xvfb: a recording is stored in settings.json
// and played back; a saved command's chord asks first and then runs `touch` on a path with a
// blank and a quote; F5 twice gives one Run window; a long-running command shows its output as
// it comes and Stop ends it with its child.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

class MacrosSystemTest : public ::testing::Test {
protected:
    void start(const std::filesystem::path& file, const std::string& settings) {
        std::filesystem::create_directories(folder.path / "home");
        std::filesystem::create_directories(folder.path / "profile");
        std::ofstream(folder.path / "profile" / "settings.json") << settings;
        environment = program_environment(folder.path / "home", &display);
        process.emplace(std::vector<std::string>{QUILLMARK_BINARY, "-multiInst",
                                                 "-settingsDir=" + (folder.path / "profile").string(),
                                                 "-titleAdd=macros", file.string()},
                        environment);
        const auto found = find_window(display.display(), file.string() + " \u2014 Quillmark \u2014 macros", 30s);
        ASSERT_TRUE(found.has_value());
        window = *found;
        ASSERT_TRUE(focus_window(display.display(), window, 30s));
        // The file is read in the background: press keys only once the editor shows its line.
        const EditorLook look = editor_look(Theme::light);
        std::filesystem::create_directories("screenshots");
        ASSERT_TRUE(wait_until(30s, [&] {
            const auto shot = capture_window(display.display(), window, "screenshots/macros-opened.png");
            const auto text = shot ? find_editor_text(*shot, look, 1) : std::nullopt;
            return text && ink_extent(*shot, *text, look, 1);
        }));
    }
    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, environment, 10s).status, 0);
    }
    int windows_named(const std::string& pattern) {
        const auto found = run({"xdotool", "search", "--onlyvisible", "--name", pattern}, environment, 10s);
        return static_cast<int>(std::count(found.out.begin(), found.out.end(), '\n'));
    }
    // Answers Yes to the question window of that title once it holds the keyboard: a Return
    // pressed while the main window still has it would go to the text instead.
    void answer_yes(const std::string& title) {
        const auto question = find_window(display.display(), title, 30s);
        ASSERT_TRUE(question.has_value());
        ASSERT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(display.display(), *question); }));
        keys("Return");
    }
    void finish() {
        EXPECT_TRUE(request_window_close(display.display(), window));
        const auto result = process->wait(30s);
        EXPECT_EQ(result.status, 0) << result.err;
    }

    ScratchFolder folder;
    VirtualDisplay display;
    std::map<std::string, std::string> environment;
    std::optional<Process> process;
    unsigned long window = 0;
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

    ASSERT_TRUE(focus_window(display.display(), window, 30s));
    keys("F5");
    ASSERT_TRUE(wait_until(30s, [&] { return windows_named("^Run\u2026$") == 1; }));
    const auto run_window = find_window(display.display(), "Run\u2026", 30s);
    ASSERT_TRUE(run_window.has_value());
    // Again from the main window: the open dialog comes forward and takes the keyboard.
    ASSERT_TRUE(focus_window(display.display(), window, 30s));
    keys("F5");
    EXPECT_TRUE(wait_until(30s, [&] { return has_keyboard_focus(display.display(), *run_window); }));
    EXPECT_EQ(windows_named("^Run\u2026$"), 1);
    finish();
}

// The processes whose parent is `parent`, by /proc; a zombie counts as gone.
std::vector<pid_t> live_children(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid …: the command name may hold blanks, so read after its ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
    }
    return children;
}

TEST_F(MacrosSystemTest, RunShowsOutputAsItComesAndStopEndsTheCommandAndItsChild) {
    const auto notes = folder.path / "notes.txt";
    std::ofstream(notes, std::ios::binary) << "one\n";
    start(notes, R"({"external_commands":[{"name":"Loop","shortcut":"Ctrl+Alt+L","program":"bash",)"
                 R"("arguments":"-c 'for i in 1 2 3 4 5; do echo $i; sleep 1; done; sleep 60'",)"
                 R"("working_directory":"","capture_output":true}]})");
    keys("ctrl+alt+l");
    ASSERT_TRUE(wait_until(30s, [&] { return windows_named("^Run Loop$") == 1; }));
    answer_yes("Run Loop");
    // The command prints "1" as it starts: from then on the screen must show it within 2 s.
    std::vector<pid_t> shell;
    ASSERT_TRUE(wait_until(30s, [&] { return (shell = live_children(process->pid())).size() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    std::optional<Screenshot> early;
    while (std::chrono::steady_clock::now() - started < 1800ms) {
        auto shot = capture_screen(display.display(), "screenshots/run-output.png");
        if (shot && std::chrono::steady_clock::now() - started < 2s) early = std::move(shot);
    }
    ASSERT_TRUE(early.has_value()) << "no screenshot could be taken within 2 s";
    std::vector<pid_t> grandchildren;
    ASSERT_TRUE(wait_until(30s, [&] { return !(grandchildren = live_children(shell[0])).empty(); }));
    const std::string early_png = "screenshots/run-output-2s.png";
    std::vector<std::vector<ScreenBox>> phrases;
    {
        const ThoroughScreenReading thorough;
        phrases = find_phrases_in_shot(*early, {"[stdout]", "1"}, early_png);
    }
    ASSERT_FALSE(phrases[0].empty()) << "no [stdout] header two seconds after the start (" << early_png << ")";
    const ScreenBox header = phrases[0].front();
    EXPECT_TRUE(std::ranges::any_of(phrases[1],
                                    [&](const ScreenBox& one) {
                                        return one.top > header.top && one.top < header.top + 3 * header.height &&
                                               std::abs(one.left - header.left) < 40;
                                    }))
        << "no line \"1\" under [stdout] (" << early_png << ")";

    ASSERT_TRUE(click_text_on_screen(display.display(), environment, "Stop (1)", "screenshots/run-stop.png", 30s));
    EXPECT_TRUE(wait_until(1s, [&] {
        return live_children(process->pid()).empty() && std::ranges::none_of(grandchildren, [](pid_t pid) {
                   return ::kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid));
               });
    })) << "the command or its child still runs a second after Stop";
    EXPECT_TRUE(wait_until(30s, [&] {
        return find_text_on_screen(display.display(), "stopped", "screenshots/run-stopped.png").has_value();
    }));
    finish();
}

}  // namespace
}  // namespace quillmark::system_test
