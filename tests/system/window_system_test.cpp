// The window following its documents end to end: the title through typing, undo, a new document
// and the document switcher; a file changed and removed outside the editor raising its boxes; a
// log followed in Monitoring mode (read back through the clipboard, as a paste would); Move
// to Recycle Bin landing the file in the freedesktop trash of the test's own data folder; the
// caret's line and column read off the status bar by OCR, as a user reads them.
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

// The status bar as a user reads it: the window's bottom strip, enlarged, read by tesseract.
std::string status_bar_text(const Screenshot& shot, const std::filesystem::path& folder) {
    constexpr int strip = 22, scale = 4;
    const int top = shot.height - strip;
    const auto image = folder / "status-bar.pgm";
    {
        std::ofstream out(image, std::ios::binary);
        out << "P5\n" << shot.width * scale << " " << strip * scale << "\n255\n";
        for (int y = 0; y < strip * scale; ++y) {
            for (int x = 0; x < shot.width * scale; ++x) {
                const Rgb pixel = shot.at(x / scale, top + y / scale);
                out.put(static_cast<char>((pixel.red * 30 + pixel.green * 59 + pixel.blue * 11) / 100));
            }
        }
    }
    return run({"tesseract", image.string(), "stdout", "--psm", "7"}, {{"OMP_THREAD_LIMIT", "1"}}, 60s).out;
}

std::string without_spaces(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

class WindowTest : public ::testing::Test {
protected:
    // Starts the editor with the title suffix and the arguments; the window is found by the title
    // `active` first gives it.
    void start(const std::string& suffix, const std::vector<std::string>& arguments,
               const std::filesystem::path& active) {
        editor.emplace(folder.path, suffix, arguments, active,
                       std::map<std::string, std::string>{{"XDG_DATA_HOME", (folder.path / "data").string()}});
        ASSERT_TRUE(editor->window.has_value()) << editor->title(active);
    }
    void focus(unsigned long id) { EXPECT_TRUE(focus_window(editor->display.display(), id, 30s)); }
    void keys(const std::string& chord) {
        EXPECT_EQ(run({"xdotool", "key", "--clearmodifiers", chord}, editor->environment, 10s).status, 0);
    }
    void type(const std::string& text) {
        EXPECT_EQ(run({"xdotool", "type", text}, editor->environment, 10s).status, 0);
    }
    bool titled(const std::string& title) { return find_window(editor->display.display(), title, 15s).has_value(); }
    // Answers a box by its default button (Yes or OK), as Return does.
    bool answer_box(const std::string& title, std::chrono::milliseconds timeout = 15s) {
        const auto box = find_window(editor->display.display(), title, timeout);
        if (!box) return false;
        focus(*box);
        keys("Return");
        // Until this box is gone it can still be found: answering it again would send the key to
        // whatever takes the focus back, the editor.
        wait_until(10s, [&] { return find_window(editor->display.display(), title, 0ms) != box; });
        return true;
    }
    // The active document's text, copied and read back from the clipboard.
    std::optional<std::string> copied_text() {
        focus(*editor->window);
        keys("ctrl+a");
        keys("ctrl+c");
        return read_clipboard(editor->display.display(), 5s);
    }
    void close_window() {
        const auto result = editor->close();
        EXPECT_EQ(result.status, 0) << result.err;
    }

    ScratchFolder folder;
    std::optional<EditorRun> editor;
};

TEST_F(WindowTest, TitleFollowsTypingUndoANewDocumentAndTheDocumentSwitcher) {
    const std::string suffix = " \u2014 Quillmark \u2014 titles";
    start("titles", {}, "new 1");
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

TEST_F(WindowTest, StatusBarShowsTheCaretsLineAndColumn) {
    const auto file = folder.path / "lines.txt";
    write_bytes(file, "first\nsecond\nthird line\nfourth\n");
    start("status", {file.string()}, file);
    keys("ctrl+Home");
    for (const char* key : {"Down", "Down", "Right", "Right", "Right", "Right"}) keys(key);
    std::filesystem::create_directories("screenshots");
    std::string seen;
    wait_until(30s, [&] {
        const auto shot = capture_window(editor->display.display(), *editor->window, "screenshots/window-status.png");
        if (!shot) return false;
        seen = status_bar_text(*shot, folder.path);
        return without_spaces(seen).find("Ln3,Col5") != std::string::npos;
    });
    EXPECT_NE(without_spaces(seen).find("Ln3,Col5"), std::string::npos) << seen;
    close_window();
}

TEST_F(WindowTest, AnOutsideChangeAsksAndARemovalIsReportedOnce) {
    const auto file = folder.path / "notes.txt";
    write_bytes(file, "one\ntwo\nthree\n");
    start("watch", {file.string()}, file);
    // The folder is registered in the background: write again only when the change went unseen.
    bool asked = false;
    for (int attempt = 0; attempt < 6 && !asked; ++attempt) {
        write_bytes(file, "changed outside\n");
        asked = answer_box("File changed on disk", 5s);
    }
    ASSERT_TRUE(asked);
    // A write the question did not see asks again (the first answer was for a stale read).
    std::optional<std::string> text;
    wait_until(30s, [&] {
        if (answer_box("File changed on disk", 200ms)) return false;
        text = copied_text();
        return text == "changed outside\n";
    });
    EXPECT_EQ(text, "changed outside\n");

    std::filesystem::remove(file);
    ASSERT_TRUE(answer_box("File removed"));
    // The file comes back: its change is asked about, and no second removal box came first.
    write_bytes(file, "back again\n");
    const auto question = find_window(editor->display.display(), "File changed on disk", 15s);
    ASSERT_TRUE(question.has_value());
    EXPECT_FALSE(find_window(editor->display.display(), "File removed", 0ms).has_value());
    ASSERT_TRUE(answer_box("File changed on disk"));
    close_window();
}

TEST_F(WindowTest, MonitoringFollowsALogAsItGrows) {
    const auto log = folder.path / "app.log";
    write_bytes(log, "started\n");
    start("log", {"-monitor", log.string()}, log);
    // Each line is waited for: appending on every look would race the copy against the reload.
    std::optional<std::string> shown;
    for (int line = 1; line <= 3; ++line) {
        write_bytes(log, "request " + std::to_string(line) + " served\n", std::ios::app);
        wait_until(30s, [&] {
            shown = copied_text();
            return shown == read_bytes(log);
        });
        EXPECT_EQ(shown, read_bytes(log));
    }
    EXPECT_FALSE(find_window(editor->display.display(), "File changed on disk", 0ms).has_value());
    close_window();
}

TEST_F(WindowTest, MoveToRecycleBinPutsTheFileInTheTrash) {
    const auto file = folder.path / "draft.txt";
    write_bytes(file, "draft\n");
    start("trash", {file.string()}, file);
    // File menu by its title in the menu bar, then the item fifth from the bottom (above the two
    // session items, Print and Exit); keys that came before the menu opened are tried again.
    bool asked = false;
    for (int attempt = 0; attempt < 5 && !asked; ++attempt) {
        focus(*editor->window);
        EXPECT_EQ(run({"xdotool", "mousemove", "--window", std::to_string(*editor->window), "20", "12", "click", "1"},
                      editor->environment, 10s)
                      .status,
                  0);
        for (int up = 0; up < 5; ++up) keys("Up");
        keys("Return");
        asked = find_window(editor->display.display(), "Move to Recycle Bin", 5s).has_value();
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
