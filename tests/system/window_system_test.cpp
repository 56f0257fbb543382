// The window following its documents end to end: the title through typing, undo, a new document
// and the document switcher; a file changed and removed outside the editor raising its boxes; a
// log followed in Monitoring mode (read back through the clipboard, as a paste would); and Move
// to Recycle Bin landing the file in the freedesktop trash of the test's own data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

void write_bytes(const std::filesystem::path& path, const std::string& bytes,
                 std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path, std::ios::binary | mode) << bytes;
}

class WindowTest : public ::testing::Test {
protected:
    WindowTest() { std::filesystem::create_directories(folder.path / "home"); }

    // Starts the editor with the options; the window is found by its first title.
    void start(std::vector<std::string> arguments, const std::string& first_title) {
        environment = program_environment(folder.path / "home", &display);
        environment["XDG_DATA_HOME"] = (folder.path / "data").string();
        arguments.insert(arguments.begin(), {QUILLMARK_BINARY, "-multiInst"});
        process.emplace(arguments, environment);
        const auto found = find_window(display.display(), first_title, 30s);
        ASSERT_TRUE(found.has_value()) << first_title;
        window = *found;
        focus(window);
    }
    void focus(unsigned long id) { EXPECT_TRUE(focus_window(display.display(), id, 30s)); }
    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, environment, 10s).status, 0);
    }
    void type(const std::string& text) { EXPECT_EQ(run({"xdotool", "type", text}, environment, 10s).status, 0); }
    bool titled(const std::string& title) { return find_window(display.display(), title, 15s).has_value(); }
    // Answers a box by its default button (Yes or OK), as Return does.
    bool answer_box(const std::string& title, std::chrono::milliseconds timeout = 15s) {
        const auto box = find_window(display.display(), title, timeout);
        if (!box) return false;
        focus(*box);
        keys("Return");
        return true;
    }
    // The active document's text, copied and read back from the clipboard.
    std::optional<std::string> copied_text() {
        focus(window);
        keys("ctrl+a");
        keys("ctrl+c");
        return read_clipboard(display.display(), 5s);
    }
    void close_window() {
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

TEST_F(WindowTest, TitleFollowsTypingUndoANewDocumentAndTheDocumentSwitcher) {
    const std::string suffix = " \u2014 Quillmark \u2014 titles";
    start({"-titleAdd=titles"}, "new 1" + suffix);
    type("abc");
    EXPECT_TRUE(titled("*new 1" + suffix));
    keys("ctrl+z");
    EXPECT_TRUE(titled("new 1" + suffix));
    type("x");
    EXPECT_TRUE(titled("*new 1" + suffix));
    keys("ctrl+n");
    EXPECT_TRUE(titled("new 2" + suffix));
    keys("ctrl+Tab");
    EXPECT_TRUE(titled("*new 1" + suffix));
    keys("ctrl+z");
    EXPECT_TRUE(titled("new 1" + suffix));
    close_window();
}

TEST_F(WindowTest, AnOutsideChangeAsksAndARemovalIsReportedOnce) {
    const auto file = folder.path / "notes.txt";
    write_bytes(file, "one\ntwo\nthree\n");
    start({"-titleAdd=watch", file.string()}, file.string() + " \u2014 Quillmark \u2014 watch");
    // The folder is registered in the background: write again only when the change went unseen.
    bool asked = false;
    for (int attempt = 0; attempt < 6 && !asked; ++attempt) {
        write_bytes(file, "changed outside\n");
        asked = answer_box("File changed on disk", 5s);
    }
    ASSERT_TRUE(asked);
    // A write the question did not see asks again (the first answer was for a stale read).
    std::optional<std::string> text;
    for (int attempt = 0; attempt < 25 && text != "changed outside\n"; ++attempt) {
        if (answer_box("File changed on disk", 200ms)) continue;
        text = copied_text();
    }
    EXPECT_EQ(text, "changed outside\n");

    std::filesystem::remove(file);
    ASSERT_TRUE(answer_box("File removed"));
    // The file comes back: its change is asked about, and no second removal box came first.
    write_bytes(file, "back again\n");
    const auto question = find_window(display.display(), "File changed on disk", 15s);
    ASSERT_TRUE(question.has_value());
    EXPECT_FALSE(find_window(display.display(), "File removed", 0ms).has_value());
    ASSERT_TRUE(answer_box("File changed on disk"));
    close_window();
}

TEST_F(WindowTest, MonitoringFollowsALogAsItGrows) {
    const auto log = folder.path / "app.log";
    write_bytes(log, "started\n");
    start({"-titleAdd=log", "-monitor", log.string()}, log.string() + " \u2014 Quillmark \u2014 log");
    std::optional<std::string> shown;
    int line = 0;
    wait_until(30s, [&] {
        write_bytes(log, "request " + std::to_string(++line) + " served\n", std::ios::app);
        shown = copied_text();
        return shown == read_bytes(log);
    });
    EXPECT_EQ(shown, read_bytes(log));
    EXPECT_FALSE(find_window(display.display(), "File changed on disk", 0ms).has_value());
    close_window();
}

TEST_F(WindowTest, MoveToRecycleBinPutsTheFileInTheTrash) {
    const auto file = folder.path / "draft.txt";
    write_bytes(file, "draft\n");
    start({"-titleAdd=trash", file.string()}, file.string() + " \u2014 Quillmark \u2014 trash");
    // File menu by its title in the menu bar, then the item second from the bottom (above Exit);
    // keys that came before the menu opened are tried again.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        focus(window);
        EXPECT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(window), "20", "12", "click", "1"},
                      environment, 10s)
                      .status,
                  0);
        keys("Up");
        keys("Up");
        keys("Return");
        asked = find_window(display.display(), "Move to Recycle Bin", 5s).has_value();
        if (!asked) keys("Escape");
    }
    ASSERT_TRUE(answer_box("Move to Recycle Bin"));
    const auto trashed = folder.path / "data" / "Trash" / "files" / "draft.txt";
    wait_until(30s, [&] { return std::filesystem::exists(trashed); });
    EXPECT_EQ(read_bytes(trashed), "draft\n");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(read_bytes(folder.path / "data" / "Trash" / "info" / "draft.txt.trashinfo").find("Path=" + file.string()),
              std::string::npos);
    close_window();
}

}  // namespace
}  // namespace quillmark::system_test
