// Files end to end: the built program opens the files of its command line, and Ctrl+S, typed as a
// user would, writes a UTF-16LE file back with its mark and byte order. Saves as an ordinary user:
// a file changed from outside is not overwritten unasked, a read-only file is refused and a
// hard-linked file keeps both names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "system_support.hpp"

namespace quillmark::system_test {
namespace {

using namespace std::chrono_literals;

TEST(Files, LaunchOpensBothFilesAndCtrlSKeepsUtf16LittleEndian) {
    ScratchFolder folder;
    const auto a = folder.path / "a.txt";
    const auto b = folder.path / "b.txt";
    // Three long lines, so that its editor cannot be taken for the one of b.txt.
    const std::string a_bytes = "caf\xE9 cr\xE8me br\xFBl\xE9\x65\r\n\xE0 la fran\xE7\x61ise\r\net plus encore\r\n";
    write_bytes(a, a_bytes);
    write_bytes(b, std::string("\xFF\xFE"
                               "h\0i\0\r\0\n\0",
                               10));

    // The title names the active document: the last file once both are open.
    EditorRun editor(folder.path, "files", {a.string(), b.string()}, b);
    ASSERT_TRUE(editor.window.has_value());
    // The last file opened becomes the active document with its caret at the start. The reads run
    // in the background: type only once the view holds b.txt's one line (its line ends shown as one).
    ASSERT_TRUE(editor.wait_for_probe(30s, [](const WindowProbe& p) {
        return probe_document_text(p) == "hi\n" && probe_caret(p) == ProbeCaret{1, 1};
    })) << "the focused editor should show b.txt";

    EXPECT_EQ(run({"xdotool", "type", "X"}, editor.environment, 10s).status, 0);
    EXPECT_EQ(run({"xdotool", "key", "ctrl+s"}, editor.environment, 10s).status, 0);
    const std::string expected = std::string(
        "\xFF\xFE"
        "X\0h\0i\0\r\0\n\0",
        12);
    wait_until(30s, [&] { return read_bytes(b) == expected; });
    EXPECT_EQ(read_bytes(b), expected);
    EXPECT_EQ(read_bytes(a), a_bytes);
    const auto result = editor.close();
    EXPECT_EQ(result.status, 0) << result.err;
}

// The program run as an ordinary user (root writes any file), on one file in a fresh window.
class SaveAsUser : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = unprivileged_test_user();
        if (!made) GTEST_SKIP() << "no ordinary user to run the program as: " << made.error();
        user = *made;
        std::filesystem::create_directories(folder.path / "home");
        std::filesystem::create_directories(folder.path / "profile");
        // These tests look at the save's own check of the file; the watcher's question about an
        // outside change, which could come first, is tested with the window's other notices.
        std::ofstream(folder.path / "profile" / "settings.json")
            << R"({"misc": {"file_status_detection": "Disabled"}})";
    }

    // Starts the program on the file and waits until its window shows the file's text.
    void launch(const std::filesystem::path& file, const std::string& name) {
        editor.emplace(folder.path, name, std::vector<std::string>{file.string()}, file,
                       std::map<std::string, std::string>{}, LaunchOptions{.user = user});
        ASSERT_TRUE(editor->window.has_value());
        window = *editor->window;
        // The read happens in the background; its end shows as the view holding the file's text.
        const std::string text = read_bytes(file);
        ASSERT_TRUE(editor->shows_document(text)) << "the view should show " << file;
    }

    void keys(const std::vector<std::string>& xdotool_arguments) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), xdotool_arguments.begin(), xdotool_arguments.end());
        EXPECT_EQ(run(argv, editor->environment, 10s).status, 0);
    }

    void type_and_save() {
        keys({"windowfocus", "--sync", std::to_string(window)});
        keys({"type", "X"});
        keys({"key", "ctrl+s"});
    }

    // Presses a key in the message box of that title, waiting (bounded) for it to come and go.
    bool answer_box(const std::string& box_title, const std::string& key) {
        const auto box = find_window(editor->display.display(), box_title, 30s);
        if (!box) return false;
        keys({"windowfocus", "--sync", std::to_string(*box)});
        keys({"key", key});
        return wait_until(20s, [&] { return !find_window(editor->display.display(), box_title, 0ms); });
    }

    // Closes the window; the unsaved document's question is answered No.
    void close_discarding() {
        EXPECT_TRUE(request_window_close(editor->display.display(), window));
        EXPECT_TRUE(answer_box("Unsaved changes", "n"));
        const auto result = editor->process->wait(30s);
        EXPECT_EQ(result.status, 0) << result.err;
    }

    ScratchFolder folder;
    std::optional<TestUser> user;
    std::optional<EditorRun> editor;
    unsigned long window = 0;
};

TEST_F(SaveAsUser, FileChangedOutsideAsksFirstAndNoKeepsTheOutsideText) {
    const auto file = folder.path / "changed.txt";
    write_bytes(file, "original\n");
    launch(file, "changed");
    write_bytes(file, "written by another program\n");
    type_and_save();
    EXPECT_TRUE(answer_box("File changed on disk", "n"));
    EXPECT_EQ(read_bytes(file), "written by another program\n");
    close_discarding();
}

TEST_F(SaveAsUser, ReadOnlyFileIsRefusedAndKeepsItsBytes) {
    const auto file = folder.path / "locked.txt";
    write_bytes(file, "locked\n");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    launch(file, "locked");
    type_and_save();
    // The refusal ("Could not save …: the file is read-only") goes to the status bar and its box.
    EXPECT_TRUE(answer_box("Could not save file", "Return"));
    EXPECT_EQ(read_bytes(file), "locked\n");
    close_discarding();
}

TEST_F(SaveAsUser, HardLinkedFileShowsTheNewTextUnderBothNames) {
    const auto file = folder.path / "linked.txt";
    const auto other = folder.path / "other-name.txt";
    write_bytes(file, "shared\n");
    std::filesystem::create_hard_link(file, other);
    launch(file, "linked");
    type_and_save();
    // The save's safety copy of the old bytes goes once the new text is in place.
    const std::vector<std::string> expected_names{"home", "linked.txt", "other-name.txt", "profile"};
    std::vector<std::string> names;
    wait_until(10s, [&] {
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return read_bytes(other) == "Xshared\n" && names == expected_names;
    });
    EXPECT_EQ(read_bytes(file), "Xshared\n");
    EXPECT_EQ(read_bytes(other), "Xshared\n");
    EXPECT_EQ(std::filesystem::hard_link_count(file), 2U);
    EXPECT_EQ(names, expected_names);
    const auto result = editor->close();
    EXPECT_EQ(result.status, 0) << result.err;
}

}  // namespace
}  // namespace quillmark::system_test
