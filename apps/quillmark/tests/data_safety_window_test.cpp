// Nothing lost, nothing overwritten, nothing dropped, in the main window: a file changed on disk
// while its tab is in the background is asked about when the tab comes to the front, a file whose
// save was interrupted offers its rescue copy in a real message box, a long launch list opens
// every file, and File > Exit asks once per unsaved document.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "menus/file_menu.hpp"
#include "plain_window_config.hpp"
#include "quillmark/base/atomic_write.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;
using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A shown window launched on the files, its dialogs answered from a script.
class LaunchedWindow {
public:
    explicit LaunchedWindow(std::vector<fs::path> files)
        : count_(files.size()), window_(plain_config(), launch_with(std::move(files))), state(window_.state()) {
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window_.show();
        (void)QTest::qWaitForWindowExposed(&window_);
    }
    bool opened_all(int timeout_ms = 30'000) {
        return QTest::qWaitFor([&] { return documents().size() == count_; }, timeout_ms);
    }
    const std::vector<DocumentEntry>& documents() { return state.handles.document_store.documents(); }
    DocumentId id_of(const fs::path& path) { return *state.handles.document_store.find_document_by_path(path); }
    std::string status() { return state.cells().status_text.peek(); }
    void type_into(DocumentId id, const char* text) {
        // The document's own editor: a tab of a long list that was never shown has no view.
        state.document_views().buffer(id)->owner().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, text);
        state.document_views().buffer(id)->end_edit_step();
    }
    MainWindow& window() { return window_; }

private:
    static LaunchState launch_with(std::vector<fs::path> files) {
        LaunchState launch;
        launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
        return launch;
    }
    std::size_t count_;
    MainWindow window_;

public:
    AppState& state;
    ScriptedDialogs* dialogs = nullptr;
};

// The watcher's notice for a background tab is recorded; a click on the tab then asks as the
// active tab's change would, or reports the removal, and the text follows the answer.
TEST(BackgroundTabs, AFileChangedOrRemovedWhileItsTabWasInTheBackAsksWhenTheTabIsClicked) {
    ScratchDir dir;
    const fs::path appended = fs::canonical(dir.write("appended.txt", "one\n"));
    const fs::path removed = fs::canonical(dir.write("removed.txt", "two\n"));
    const fs::path front = fs::canonical(dir.write("front.txt", "three\n"));
    LaunchedWindow w({appended, removed, front});
    ASSERT_TRUE(w.opened_all());
    ASSERT_EQ(w.state.handles.document_store.active_id(), w.id_of(front));
    ASSERT_EQ(w.state.handles.settings.settings.misc.file_status_detection, FileStatusDetection::current_file);

    // The folder is registered on the watcher's own thread.
    ASSERT_TRUE(w.state.file_commands->document_watch.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.state.file_commands->document_watch->requests_handled() > 0; }, 30'000));
    std::ofstream(appended, std::ios::binary | std::ios::app) << "x\n";
    fs::remove(removed);
    FileOperations& files = w.state.file_commands->files;
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.background_changes.size() == 2; }, 30'000));
    EXPECT_TRUE(w.dialogs->questions.empty());
    EXPECT_TRUE(w.dialogs->messages.empty());
    EXPECT_EQ(w.state.handles.document_store.active_id(), w.id_of(front));

    w.dialogs->answers = {QuestionAnswer::yes};
    activate_document_by_click(w.state, SplitPane::primary, w.id_of(appended));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs->questions.empty(); }, 30'000));
    EXPECT_EQ(w.dialogs->questions[0].title, "File changed on disk");
    EXPECT_EQ(w.dialogs->questions[0].text, "This file changed outside Quillmark. Reload the updated file?");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return w.state.handles.document_store.find_document_entry(w.id_of(appended))->text.to_string() ==
                   "one\nx\n";
        },
        30'000));

    activate_document_by_click(w.state, SplitPane::primary, w.id_of(removed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.dialogs->messages.empty(); }, 30'000));
    EXPECT_EQ(w.dialogs->messages[0], "File removed");
    EXPECT_EQ(w.status(), "File was removed on disk");
    EXPECT_EQ(w.state.handles.document_store.find_document_entry(w.id_of(removed))->text.to_string(), "two\n");
    EXPECT_EQ(w.dialogs->questions.size(), 1U);

    // Its text is now nowhere else: Close All asks about it as about unsaved changes.
    w.dialogs->answers = {QuestionAnswer::cancel};
    close_all_command(w.state);
    ASSERT_EQ(w.dialogs->questions.size(), 2U);
    EXPECT_EQ(w.dialogs->questions[1].title, "Unsaved changes");
    EXPECT_EQ(w.dialogs->questions[1].text, "Save changes to \"removed.txt\" before closing this tab?");
    EXPECT_EQ(w.status(), "Close All cancelled");
    EXPECT_EQ(w.state.handles.document_store.documents().size(), 3U);
}

// The rescue question is a real message box whose buttons say Restore, Keep current and Cancel;
// Restore puts the old bytes back and the tab shows them.
TEST(InterruptedSave, TheRescueCopyIsOfferedInAMessageBoxAndRestoreShowsTheOldText) {
    ScratchDir dir;
    const fs::path file = fs::canonical(dir.write("data.txt", "NEW half\n"));
    const fs::path copy = dir.path() / rescue_copy_file_name("data.txt");
    write_file(copy, "the whole old text\n");
    LaunchedWindow w({});
    w.state.file_commands->dialogs = make_qt_dialog_service(&w.window());

    QString text;
    QStringList buttons;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        poll.stop();
        text = box->text();
        for (QAbstractButton* button : box->buttons()) buttons << button->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::Yes)->click();
    });
    poll.start();
    QTimer::singleShot(30'000, &w.window(), [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // bounds a failing run
    });
    open_path(w.state.file_commands->host(), w.state.file_commands->files, file, {});
    std::optional<DocumentId> id;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (id = w.state.handles.document_store.find_document_by_path(file)).has_value(); }, 30'000));
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("A save of data.txt was interrupted. Restore the copy saved before it (19 bytes)?")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(copy.filename().string()))) << text.toStdString();
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Keep current"), QStringLiteral("Restore")}));
    EXPECT_EQ(w.state.handles.document_store.find_document_entry(*id)->text.to_string(), "the whole old text\n");
    EXPECT_EQ(read_file_bytes(file), "the whole old text\n");
    EXPECT_FALSE(fs::exists(copy));
}

TEST(LaunchList, MoreFilesThanTheReadersQueueHoldsAllOpen) {
    ScratchDir dir;
    std::vector<fs::path> files;
    for (int i = 0; i < 300; ++i) files.push_back(fs::canonical(dir.write("f" + std::to_string(i) + ".txt", "x\n")));
    LaunchedWindow w(files);
    ASSERT_TRUE(w.opened_all(120'000)) << w.documents().size();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.status() == "Opened file 300 of 300: " + display_path(files.back()); }, 30'000))
        << w.status();
    EXPECT_TRUE(w.dialogs->messages.empty());
    EXPECT_EQ(w.state.cells().split_layout.peek().view(SplitPane::primary).tabs.size(), 300U);
}

// File > Exit runs the exit's questions; the window close that the quitting program sends next
// must not ask them again.
void exit_through_the_file_menu(LaunchedWindow& w) {
    for (QMenu* menu : w.window().root_view().menus) {
        if (menu->title() != QStringLiteral("File")) continue;
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(QStringLiteral("Exit"))) action->trigger();
        }
    }
    // What QApplication::quit does next in a running program: it closes the windows.
    w.window().close();
}

TEST(ExitOnce, NoToEachUnsavedDocumentIsAskedOnceAndTheWindowCloses) {
    for (int count : {1, 3}) {
        SCOPED_TRACE(count);
        ScratchDir dir;
        std::vector<fs::path> files;
        for (int i = 0; i < count; ++i) files.push_back(fs::canonical(dir.write(std::to_string(i) + ".txt", "text\n")));
        LaunchedWindow w(files);
        ASSERT_TRUE(w.opened_all());
        for (const fs::path& file : files) w.type_into(w.id_of(file), "edit ");
        w.dialogs->answers.assign(static_cast<std::size_t>(count) * 2, QuestionAnswer::no);
        exit_through_the_file_menu(w);
        ASSERT_EQ(w.dialogs->questions.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(w.dialogs->questions[i].text,
                      "Save changes to \"" + std::to_string(i) + ".txt\" before exiting Quillmark?");
        }
        EXPECT_FALSE(w.window().isVisible());
        for (const fs::path& file : files) EXPECT_EQ(read_file_bytes(file), "text\n");
    }
}

}  // namespace
}  // namespace quillmark::app
