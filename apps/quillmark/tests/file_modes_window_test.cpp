// A document and its file in the window: the File and tab menu items of reload, trash and the
// read-only modes, Reload from Disk as one undo step, the document watcher's notices, Monitoring
// following an appended log, and the freedesktop trash. The watcher and the trash are real.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "files/close_commands.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "menus/file_menu.hpp"
#include "platform/trash.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/files/external_changes.hpp"
#include "quillmark/files/file_modes.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using Sci = QsciScintillaBase;

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file when the function returns.
void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
// Adds to the end and leaves the existing bytes alone, the way a growing log is written.
void append(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Finds an item by its label, also in submenus that are children of the menu. The label is taken
// without the mark that an active item carries, so the same name finds it in both states. Gives
// null if there is no such item.
QAction* item(QMenu& menu, const QString& label) {
    for (QAction* action : menu.findChildren<QAction*>()) {
        if (testing::menu_item_label(*action) == label) return action;
    }
    return nullptr;
}

// Opens a real window on one scratch file and puts scripted dialogs in place of the real ones. The
// constructor returns only when the document is loaded and its folder is being watched, so a test
// may change the file at once.
class FileModesWindowTest : public ::testing::Test {
protected:
    // canonical() resolves symbolic links in the scratch path, so the path used for looking up the
    // document has one settled form.
    explicit FileModesWindowTest(bool monitor = false)
        : path(std::filesystem::canonical(dir.write("notes.txt", "first\n"))),
          window(config(), launch(monitor)),
          state(window.state()) {
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        // The raw pointer is kept for the tests while file_commands takes ownership. It is valid
        // as long as these dialogs stay installed.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The file is loaded in the background, so the entry appears some time after the window
        // does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry() != nullptr; }, 10'000));
        // The document's folder is registered on the watcher's own thread.
        const auto& watch = state.file_commands->document_watch;
        EXPECT_TRUE(watch.has_value());
        // Without this wait a test could change the file before the watch exists, and the change
        // might never be noticed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return watch && watch->requests_handled() >= 1; }, 10'000));
    }

    // Static because it is called in the initializer list, before the window exists; it touches no
    // member.
    static MainWindowConfig config() {
        return main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light);
    }
    // Reads the path member, so that must be initialized before the window whose constructor takes
    // this result.
    LaunchState launch(bool monitor) {
        LaunchState launch;
        launch.options.monitor = monitor;
        launch.launch_targets = DocumentLaunchTargets{{path}, {}};
        return launch;
    }
    // Looks the entry up anew on every call, so it turns null once the document is closed and
    // keeps no pointer into the store.
    DocumentEntry* entry() {
        const auto id = state.handles.document_store.find_document_by_path(path);
        return id ? state.handles.document_store.find_document_entry(*id) : nullptr;
    }
    EditorView& editor() { return *state.document_views().view(entry()->id, SplitPane::primary); }
    std::string text() { return editor_text(editor()); }
    std::string status() { return state.cells().status_text.peek(); }
    // Builds a fresh File menu for each use, since whether an item is enabled is settled when the
    // menu is filled. Only the request is made here; callers wait for the text to change.
    void reload_from_file_menu() {
        QMenu file;
        build_file_menu(file, state);
        item(file, "Reload from Disk")->trigger();
    }

    // The order of these members matters: the folder comes first, the file is written into it, the
    // window opens that file, and the state is a reference into the window. Destruction runs in
    // reverse, so the window goes before its folder.
    ScratchDir dir;
    std::filesystem::path path;
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
};

TEST_F(FileModesWindowTest, MenuItemsFollowThePathAndTheModes) {
    // Checks both menus for the active document. An ASSERT in here leaves only the lambda, not the
    // test.
    const auto check = [&](bool with_path) {
        QMenu file;
        build_file_menu(file, state);
        ASSERT_NE(item(file, "Reload from Disk"), nullptr);
        EXPECT_EQ(item(file, "Reload from Disk")->isEnabled(), with_path);
        EXPECT_EQ(item(file, "Move to Recycle Bin")->isEnabled(), with_path);
        QMenu tab;
        fill_tab_context_menu(tab, state, state, SplitPane::primary, *state.handles.document_store.active_id());
        EXPECT_EQ(item(tab, "Reload")->isEnabled(), with_path);
        EXPECT_EQ(item(tab, "Move to Recycle Bin")->isEnabled(), with_path);
        EXPECT_EQ(item(tab, "Read-Only Attribute in Windows")->isEnabled(), with_path);
        // The program's own read-only mode does not touch the file, so it is available without a
        // path.
        EXPECT_TRUE(item(tab, "Read-Only in Quillmark")->isEnabled());
    };
    check(true);

    QMenu tab;
    fill_tab_context_menu(tab, state, state, SplitPane::primary, entry()->id);
    item(tab, "Read-Only in Quillmark")->trigger();
    EXPECT_TRUE(entry()->read_only);
    EXPECT_TRUE(editor().isReadOnly());
    // Triggered from the same menu after the first mode is already on, which shows that the two
    // modes are independent of each other.
    item(tab, "Read-Only Attribute in Windows")->trigger();
    EXPECT_EQ(file_read_only_attribute(path), ReadOnlyAttribute::read_only);
    EXPECT_EQ(status(), "Made the file read-only on disk");
    // An item that is on reads "✓ " before its label; none is a checkable menu item.
    QMenu marked;
    // The marks are set when a menu is filled, so a new menu is needed to see them.
    fill_tab_context_menu(marked, state, state, SplitPane::primary, entry()->id);
    for (const char* label : {"Read-Only in Quillmark", "Read-Only Attribute in Windows"}) {
        ASSERT_NE(item(marked, label), nullptr) << label;
        EXPECT_EQ(item(marked, label)->text(), QStringLiteral("\u2713 ") + QString::fromUtf8(label));
        EXPECT_FALSE(item(marked, label)->isCheckable()) << label;
    }

    // The new document becomes the active one and has no path yet, so the items that need a file
    // must now be disabled.
    new_document_command(state);
    check(false);
}

// A box about a gone file says what failed in the error's own words.
TEST_F(FileModesWindowTest, ErrorBoxesAboutAGoneFileGiveTheErrorText) {
    std::filesystem::remove(path);
    struct Case {
        const char* item;
        const char* title;
    };
    const Case cases[] = {{"Move to Recycle Bin", "Could not move file to trash"}, {"Rename", "Could not rename file"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The trash asks for a confirmation and Rename asks for a target path. Both are supplied
        // in each pass, and each command takes what it needs.
        dialogs->answers = {QuestionAnswer::yes};
        dialogs->save_paths = {dir / "renamed.txt"};
        QMenu tab;
        fill_tab_context_menu(tab, state, state, SplitPane::primary, entry()->id);
        ASSERT_NE(item(tab, c.item), nullptr);
        item(tab, c.item)->trigger();
        // The watcher may report the removal in a box of its own meanwhile.
        const auto shown = std::ranges::find(dialogs->messages, std::string(c.title));
        ASSERT_NE(shown, dialogs->messages.end());
        // Titles and texts are recorded side by side, so the position of the title found above
        // also gives its text.
        const std::string& text = dialogs->message_texts[static_cast<std::size_t>(shown - dialogs->messages.begin())];
        EXPECT_EQ(text, "the source path does not name a file");
        // The failed command must leave the document open: its text may now exist nowhere else.
        EXPECT_NE(entry(), nullptr);
    }
}

TEST_F(FileModesWindowTest, ReloadFromDiskIsOneUndoStepThatLeavesTheDocumentModified) {
    write(path, "second\n");
    reload_from_file_menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == "second\n"; }, 10'000)) << text();
    EXPECT_EQ(status(), "Reloaded from disk");
    EXPECT_FALSE(entry()->dirty);
    EXPECT_EQ(entry()->text.to_string(), "second\n");
    // A single Undo has to bring back the whole old text. If the reload were recorded as several
    // edits, the text would be only partly restored here.
    editor().SendScintilla(Sci::SCI_UNDO);
    // The Undo was sent straight to the editor component, so the edit step is ended by hand before
    // the entry's text and its modified flag are read.
    state.document_views().buffer(entry()->id)->end_edit_step();
    EXPECT_EQ(text(), "first\n");
    EXPECT_EQ(entry()->text.to_string(), "first\n");
    // The text is the old one again while the disk holds "second", so the document counts as
    // modified.
    EXPECT_TRUE(entry()->dirty);
}

// Numbered lines: `head` and `tail` lines that stay, and enough lines of `middle` between them
// to differ from another middle by more than the editor takes in on the window thread.
std::string numbered_text(std::string_view middle) {
    std::string text;
    for (int line = 0; line < 100; ++line) text += "head " + std::to_string(line) + "\n";
    // size() counts bytes, and each of the two Japanese characters takes three of them in UTF-8.
    // Positions in bytes and in characters therefore differ, and a mix-up would show in the caret
    // check.
    for (int line = 0; text.size() < background_load_bytes + 100'000; ++line) {
        text += std::string(middle) + " " + std::to_string(line) + " 日本\n";
    }
    for (int line = 0; line < 100; ++line) text += "tail " + std::to_string(line) + "\n";
    return text;
}

// A reload that changes most of a large text goes into the editor off the window thread: the
// window's event loop turns while it does, then the editor holds exactly the file's text, clean
// and without an Undo back to the old text, the caret as far from the end and the same first
// line shown as before. A reload landing while one is still going in, and closing the document
// then, are safe.
TEST_F(FileModesWindowTest, ALargeReloadGoesInOffTheWindowThreadAndKeepsThePlace) {
    // Only the reloads asked for here read the file.
    state.handles.settings.settings.misc.file_status_detection = FileStatusDetection::disabled;
    // Only a reload that cannot be undone anyway skips the editor's own undo.
    state.handles.settings.settings.misc.preserve_reload_history = false;
    const std::string first_text = numbered_text("alpha");
    const std::string second_text = numbered_text("BETA");
    // Kept by value because entry() is null once the document is closed, and the id is still
    // needed after that.
    const DocumentId id = entry()->id;
    EditorBuffer& buffer = *state.document_views().buffer(id);
    std::vector<bool> loading_after_reply;
    std::function<void()> during_load;
    state.file_commands->after_file_reply = [&] {
        // Notes whether the text was still going in when the file reply had been handled. This is
        // how the tests tell a background load from one done on the spot.
        loading_after_reply.push_back(buffer.loading());
        // exchange() empties the hook before calling it, so it runs once even if its own work
        // leads to another reply.
        if (buffer.loading() && during_load) std::exchange(during_load, nullptr)();
    };
    const auto reload = [&](std::string_view text) {
        write(path, text);
        loading_after_reply.clear();
        reload_from_file_menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loading_after_reply.empty(); }, 60'000)) << status();
        // Exactly one reply, and the buffer was loading at that moment: the text went in by the
        // background path and no other reload mixed in.
        EXPECT_EQ(loading_after_reply, std::vector<bool>{true});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
    };
    reload(first_text);
    // Compared inside ASSERT_TRUE and not with ASSERT_EQ, so a failure does not print both large
    // texts.
    ASSERT_TRUE(editor_text(editor()) == first_text);

    const long line_count = editor().SendScintilla(Sci::SCI_GETLINECOUNT);
    // Puts the caret in the tail lines that both texts share. The text ends with a line break, so
    // the last line is empty and "tail 99" is the one before it. Going back 20 from the count
    // gives "tail 81", and the added 3 places the caret after "tai".
    const long caret =
        editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line_count - 20)) + 3;
    editor().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(caret));
    editor().SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 40ul);
    reload(second_text);
    EXPECT_TRUE(editor_text(editor()) == second_text);
    EXPECT_TRUE(entry()->text.to_string() == second_text);
    EXPECT_EQ(status(), "Reloaded from disk");
    EXPECT_FALSE(entry()->dirty);
    EXPECT_FALSE(editor().isReadOnly());
    // The distance from the end stays the same, so the position shifts by the difference in size.
    // If the new text is 10 bytes shorter, the caret must stand 10 bytes earlier.
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_GETCURRENTPOS),
              static_cast<long>(second_text.size() - first_text.size()) + caret);
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 40);
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::undo));
    EXPECT_TRUE(editor_text(editor()) == second_text);

    // A change noticed while the reload is still going in lands on top of it.
    const std::string third_text = "head 0\nshort now\n";
    // Applies a second, short text while the first is still loading, directly and without reading
    // the file, so the overlap does not depend on the watcher's timing.
    during_load = [&] {
        LoadedFile loaded;
        loaded.text = third_text;
        loaded.path = path;
        apply_reloaded_text(state.file_commands->host(), id, loaded);
    };
    reload(first_text);
    // The later text wins, although the earlier load began first and was much larger.
    EXPECT_EQ(editor_text(editor()), third_text);
    EXPECT_EQ(entry()->text.to_string(), third_text);
    EXPECT_FALSE(entry()->dirty);

    // Closing the document while its text is going in.
    during_load = [&] { close_document_with_prompt(state, id); };
    write(path, second_text);
    reload_from_file_menu();
    // Waits for the entry to vanish and not for the load to end: the buffer goes away with the
    // document, so it may not be asked any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry() == nullptr; }, 60'000)) << status();
    // Confirms that the close really happened during a load; otherwise this part would prove
    // nothing.
    EXPECT_EQ(loading_after_reply.back(), true);
    EXPECT_EQ(state.document_views().buffer(id), nullptr);
    // The hook refers to local variables of this test, while the window lives on until the fixture
    // is destroyed. It must be removed before those variables go out of scope.
    state.file_commands->after_file_reply = nullptr;
}

// With reloads kept in the undo history, a large one still goes through the editor: Undo brings
// the text from before the reload back.
TEST_F(FileModesWindowTest, ALargeReloadKeptInTheHistoryCanBeUndone) {
    state.handles.settings.settings.misc.file_status_detection = FileStatusDetection::disabled;
    // The test relies on this setting being on by default and stops if that changes.
    ASSERT_TRUE(state.handles.settings.settings.misc.preserve_reload_history);
    const std::string first_text = numbered_text("alpha");
    const std::string second_text = numbered_text("BETA");
    EditorBuffer& buffer = *state.document_views().buffer(entry()->id);
    std::vector<bool> loading_after_reply;
    state.file_commands->after_file_reply = [&] { loading_after_reply.push_back(buffer.loading()); };
    for (const std::string* text : {&first_text, &second_text}) {
        write(path, *text);
        loading_after_reply.clear();
        reload_from_file_menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !loading_after_reply.empty(); }, 60'000)) << status();
        // False here, unlike in the test above: keeping the history means the text goes in through
        // the editor before the reply is done.
        EXPECT_EQ(loading_after_reply, std::vector<bool>{false});
        ASSERT_TRUE(editor_text(editor()) == *text);
    }
    // One Undo must bring back all of the first text, and the document entry must follow the
    // editor.
    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::undo));
    EXPECT_TRUE(editor_text(editor()) == first_text);
    EXPECT_TRUE(entry()->text.to_string() == first_text);
    state.file_commands->after_file_reply = nullptr;
}

TEST_F(FileModesWindowTest, AnOutsideChangeAsksAndARemovalIsReportedOnce) {
    dialogs->answers = {QuestionAnswer::yes};
    write(path, "changed outside\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == "changed outside\n"; }, 15'000)) << status();
    // One write must lead to exactly one question, even though a single write can raise several
    // file system events.
    ASSERT_EQ(dialogs->questions.size(), 1U);
    EXPECT_EQ(dialogs->questions[0].title, "File changed on disk");
    EXPECT_EQ(dialogs->questions[0].text, "This file changed outside Quillmark. Reload the updated file?");

    std::filesystem::remove(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->messages.empty(); }, 15'000)) << status();
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"File removed"});
    // The removal is only reported. The text stays in the editor, since it may be the last copy.
    EXPECT_EQ(text(), "changed outside\n");
    EXPECT_EQ(status(), "File was removed on disk");
}

class MonitoringWindowTest : public FileModesWindowTest {
protected:
    // Starts the same window with monitoring switched on by the launch options, so the document is
    // monitored from the moment it opens.
    MonitoringWindowTest() : FileModesWindowTest(true) {}
};

TEST_F(MonitoringWindowTest, AnAppendedLogIsFollowedWithoutQuestionsOrUndo) {
    ASSERT_TRUE(entry()->monitoring);
    EXPECT_TRUE(entry()->read_only);
    append(path, "second\nthird\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text() == "first\nsecond\nthird\n"; }, 15'000)) << status();
    // No answer was scripted: in this mode a change is taken in without asking.
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_EQ(status(), "Monitoring: reloaded external changes");
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_CANUNDO), 0);
    EXPECT_FALSE(entry()->dirty);
    // The caret is on the last line with text.
    const long caret = editor().SendScintilla(Sci::SCI_GETCURRENTPOS);
    // Lines count from 0, so 2 is "third"; the empty line after the final line break is 3.
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)), 2);
    EXPECT_EQ(editor().isReadOnly(), true);
}

TEST_F(FileModesWindowTest, MoveToRecycleBinPutsTheFileInTheTrashAndClosesTheTab) {
    const auto data = std::filesystem::canonical(dir.path()) / "data";
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const DocumentId id = entry()->id;
    dialogs->answers = {QuestionAnswer::yes};
    QMenu tab;
    fill_tab_context_menu(tab, state, state, SplitPane::primary, id);
    item(tab, "Move to Recycle Bin")->trigger();
    // The variable belongs to the whole process, so it is put back before the checks and later
    // tests do not inherit the scratch folder.
    if (kept) {
        ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(status(), "Moved " + display_path(path) + " to the operating system trash");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The trash keeps the file itself under "files" and a note about its origin under "info", with
    // the same name plus ".trashinfo".
    EXPECT_EQ(read_file_bytes(data / "Trash" / "files" / "notes.txt"), "first\n");
    const std::string info = read_file_bytes(data / "Trash" / "info" / "notes.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + path.string() + "\nDeletionDate=")) << info;
    EXPECT_EQ(state.handles.document_store.find_document_entry(id), nullptr);
    // A document closed by moving its file to the trash leaves no record among the closed files.
    EXPECT_TRUE(file_commands(state).files.closed.records().empty());
}

TEST(FreedesktopTrash, ASecondFileOfTheSameNameGetsAFreeNameAndItsPathIsEncoded) {
    ScratchDir dir;
    const auto folder = std::filesystem::canonical(dir.path());
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> kept = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // Two files of the same name from different folders, so the second meets a taken name in the
    // trash. The blank and the percent sign in the first path are there for the encoding check.
    const auto first = dir.write("a b/%.txt", "1");
    const auto second = dir.write("c/%.txt", "2");
    EXPECT_TRUE(platform::move_to_trash(first).has_value());
    EXPECT_TRUE(platform::move_to_trash(second).has_value());
    // A file that does not exist is reported as an error, and the next checks find the two earlier
    // files unaffected.
    EXPECT_FALSE(platform::move_to_trash(dir / "missing.txt").has_value());
    if (kept) {
        ::setenv("XDG_DATA_HOME", kept->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    const auto trash = folder / "data" / "Trash";
    EXPECT_EQ(read_file_bytes(trash / "files" / "%.txt"), "1");
    // The number goes before the extension, so the second file keeps its type.
    EXPECT_EQ(read_file_bytes(trash / "files" / "% 2.txt"), "2");
    // In the stored path a blank becomes %20 and a percent sign %25, while the slashes stay as
    // they are.
    EXPECT_NE(read_file_bytes(trash / "info" / "%.txt.trashinfo").find("Path=" + folder.string() + "/a%20b/%25.txt\n"),
              std::string::npos);
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(trash.c_str(), &info), 0);
    // The mask keeps only the permission bits; 0700 means that the owner alone can enter or list
    // the trash folder.
    EXPECT_EQ(info.st_mode & 0777, 0700U);
}

}  // namespace
}  // namespace quillmark::app
