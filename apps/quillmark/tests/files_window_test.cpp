// The file commands in the main window: launch files opened through the worker, Ctrl+S writing
// the original encoding back, the close question, Restore Last Closed Document and the exit
// prompts, with the dialogs answered from a script.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "../../../quillmark-core/tests/files/shell_link_builder.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "editor_area/tab_commands.hpp"
#include "files/file_commands.hpp"
#include "instance/program_exit.hpp"
#include "menu_text.hpp"
#include "menus/file_menu.hpp"
#include "plain_window_config.hpp"
#include "scripted_dialogs.hpp"
#include "sessions/workspace_commands.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "unprivileged.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/editor_style_adapter.hpp"
#include "widgets/status_bar_view.hpp"
#include "window_core/dialog_service.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

// These accented letters are single bytes, such as 0xE9, that don't form valid UTF-8, so the file
// has to be read as Windows-1252. Hex escapes take as many hex digits as follow, which is why the
// plain e after \xE9 and the a after \xE7 are written as \x65 and \x61: "\xE9e" would be read as
// one oversized escape.
const std::string cp1252_text =
    "caf\xE9 cr\xE8me br\xFBl\xE9\x65 \xE0 la fran\xE7\x61ise, na\xEFve \xE9t\xE9\r\nend\r\n";

// Binary mode keeps "\r\n" and high bytes exactly as given, and trunc drops any previous content.
// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when the function returns.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Fills the launch state directly, without parsing a command line. The second member of the
// targets stays empty, so only files are opened.
LaunchState launch_with(std::vector<std::filesystem::path> files) {
    LaunchState launch;
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// Each test starts with a shown window holding two open files: a.txt in Windows-1252 and b.txt in
// UTF-16 LE. Dialogs are answered by the script in dialogs->answers, unless the test installs real
// ones.
class FilesWindowTest : public ::testing::Test {
protected:
    // The files are written before canonical() runs, since it throws for a path that doesn't
    // exist, and the canonical form is what the tests later look up in the document store. The
    // explicit length 6 for b.txt is needed because the literal contains NUL bytes: without it the
    // string would end after "h", at 3 bytes instead of FF FE 68 00 69 00.
    FilesWindowTest()
        : a(std::filesystem::canonical(dir.write("a.txt", cp1252_text))),
          b(std::filesystem::canonical(dir.write("b.txt", std::string("\xFF\xFE"
                                                                      "h\0i\0",
                                                                      6)))),
          window(plain_config(), launch_with({a, b})),
          state(window.state()) {
        // The raw pointer is taken before ownership moves to the file commands, so tests can keep
        // scripting answers and reading what was asked.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Runs the event loop until both launch files are in the store, so test bodies can use
        // id_of(a) and id_of(b) at once. EXPECT is used because a gtest ASSERT can't return from a
        // constructor.
        EXPECT_TRUE(QTest::qWaitFor([&] { return documents().size() == 2; }, 10'000));
    }

    const std::vector<DocumentEntry>& documents() { return state.handles.document_store.documents(); }
    // The lookup result is dereferenced without a check, so the path must belong to a document
    // that is open now. Call it again after a close and restore rather than keeping the old id.
    DocumentId id_of(const std::filesystem::path& path) {
        return *state.handles.document_store.find_document_by_path(path);
    }
    std::string status() { return state.cells().status_text.peek(); }
    // Needs an existing view of the document in the primary pane, as the pointer is dereferenced
    // unchecked. Tests mostly activate the tab first; use text_editor() when the tab may never
    // have been shown.
    EditorView& editor(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    // The editor of a document's text, whether or not its tab was ever shown.
    QsciScintillaBase& text_editor(DocumentId id) { return state.document_views().buffer(id)->owner(); }

    // The declaration order matters. The directory comes first because a and b are written into
    // it, the window is built from those paths, and state refers into the window. Destruction runs
    // backwards, so the window is gone before its files' directory is.
    ScratchDir dir;
    std::filesystem::path a, b;
    MainWindow window;
    AppState& state;
    // Borrowed from state.file_commands, which owns the object. A test that assigns another dialog
    // service there must not use this pointer afterwards.
    ScriptedDialogs* dialogs = nullptr;
};

TEST_F(FilesWindowTest, LaunchFilesReplaceThePlaceholderAndCtrlSWritesTheirEncodingBack) {
    // Each file reports "Opened file i of 2: …" as it opens.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Opened file 2 of 2: " + display_path(b); }, 10'000))
        << status();
    // Undo and Redo stay enabled; they report when there is nothing to move to.
    for (const char* name : {"toolbar_button_4", "toolbar_button_5"}) {
        // The buttons are found by object name, and the result is dereferenced directly, so
        // renaming them in the toolbar breaks this check.
        EXPECT_TRUE(window.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // The store lists the documents in launch order, a before b.
    EXPECT_EQ(documents()[0].path, a);
    EXPECT_EQ(documents()[0].encoding, TextEncoding::windows1252);
    EXPECT_EQ(documents()[1].encoding, TextEncoding::utf16_le);

    activate_document_tab(state, id_of(a));
    EditorView& view = editor(id_of(a));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.setFocus();
    // Puts the caret at position 0, so the typed X becomes the first byte of the saved file.
    view.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    QTest::keyClicks(&view, "X");
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id_of(a))->dirty);
    // Through the window, as the system delivers keys, so that the shortcut map sees it.
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    // Nothing waits between the key click and this check, so the save of a small file has to
    // finish while the key is being handled.
    EXPECT_EQ(status(), "Saved");
    // Comparing bytes proves the round trip: an é must come back as the single byte E9 and not as
    // the UTF-8 pair C3 A9.
    EXPECT_EQ(read_file_bytes(a), "X" + cp1252_text);
    EXPECT_FALSE(state.handles.document_store.find_document_entry(id_of(a))->dirty);
}

// A file large enough to go into the editor off the window thread arrives whole, with a number
// margin as wide as its last line's number, takes typing once it is in, and is saved byte-exact.
TEST(LargeFileWindowTest, ALargeFileArrivesWholeAndTypingInItIsSavedByteExact) {
    ScratchDir dir;
    std::string text;
    for (int line = 0; text.size() <= background_load_bytes; ++line) {
        text += "línea " + std::to_string(line) + " 日本 🙂 ascii\n";
    }
    const std::filesystem::path path = std::filesystem::canonical(dir.write("large.txt", text));
    MainWindow window(plain_config(), launch_with({path}));
    AppState& state = window.state();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::optional<DocumentId> id;
    // The predicate also stores the id it finds, so the value is ready for use once the wait
    // succeeds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (id = state.handles.document_store.find_document_by_path(path)).has_value(); }, 60'000));
    EditorBuffer& buffer = *state.document_views().buffer(*id);
    // The document is in the store before its text is completely in the editor, so a second wait
    // is needed. Comparing or typing earlier could meet a partly filled buffer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.loading(); }, 120'000));
    EditorView& view = *state.document_views().view(*id, SplitPane::primary);
    // Not EXPECT_EQ: a failure would print megabytes.
    EXPECT_TRUE(editor_text(view) == text);
    // Loading must leave the view writable and must not count as an edit, or the typing below
    // would be refused and a freshly opened file would look modified.
    EXPECT_FALSE(view.isReadOnly());
    EXPECT_FALSE(state.handles.document_store.find_document_entry(*id)->dirty);
    // The width is measured with the line number style's own font. The text ends in a newline, so
    // lines() is one more than the number of newlines: the empty last line has a number too, and
    // the margin must fit it.
    const QFontMetricsF numbers(scintilla_style_font(view, QsciScintillaBase::STYLE_LINENUMBER));
    EXPECT_GE(view.marginWidth(line_number_margin),
              numbers.horizontalAdvance(QString::number(view.lines())) + gutter_left_margin_width);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view.setFocus();
    view.SendScintilla(QsciScintillaBase::SCI_DOCUMENTSTART);
    QTest::keyClicks(&view, "A");
    // The end of the document lies after the final newline, so Z lands on the empty last line and
    // the file must end in "\nZ".
    view.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    QTest::keyClicks(&view, "Z");
    EXPECT_TRUE(state.handles.document_store.find_document_entry(*id)->dirty);
    QTest::keyClick(window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    // Unlike the small file in the Ctrl+S test, this save is waited for through the dirty flag.
    // Reading the file before the flag clears could see old or incomplete bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.handles.document_store.find_document_entry(*id)->dirty; }, 60'000));
    // Compared inside EXPECT_TRUE for the same reason as above: a mismatch should not print the
    // whole text.
    EXPECT_TRUE(read_file_bytes(path) == "A" + text + "Z");
}

TEST_F(FilesWindowTest, CloseAsksThenRestoreBringsTheDocumentBack) {
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    // Inserts at position 0 straight through Scintilla, so no focus or active window is needed.
    // The zero is typed as uintptr_t because a bare 0 could also convert to a null pointer and
    // would make the SendScintilla overloads ambiguous.
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "edit ");
    // After a direct insertion the tests end the edit step by hand before running a command. Keep
    // the pair together when adding edits this way.
    state.document_views().buffer(id)->end_edit_step();
    // Assigning the list replaces the script. Cancel must leave the document in the store, which
    // is checked by its id below.
    dialogs->answers = {QuestionAnswer::cancel};
    close_command(state);
    EXPECT_EQ(dialogs->questions.back().text, "Save changes to this document before closing it?");
    EXPECT_NE(state.handles.document_store.find_document_entry(id), nullptr);

    // No closes the document without saving. The edit is lost, but the document is remembered for
    // the restore.
    dialogs->answers = {QuestionAnswer::no};
    close_command(state);
    EXPECT_EQ(state.handles.document_store.find_document_entry(id), nullptr);
    EXPECT_EQ(status(), "Document closed; use Restore Last Closed Document to reopen it");

    // The restore reads the file again and finishes later, so the test waits for its final status
    // before looking up the document.
    restore_last_closed_command(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Restored closed document"; }, 10'000)) << status();
    // Looked up by path again instead of assuming that the restored document keeps its old id.
    const DocumentId restored = id_of(a);
    EXPECT_EQ(state.handles.document_store.find_document_entry(restored)->encoding, TextEncoding::windows1252);
    // The tab returns to its old place in front of b's tab and isn't appended at the end.
    EXPECT_EQ(state.cells().split_layout.peek().view(SplitPane::primary).tabs.front(), restored);
    // The "edit " prefix was given up with No, so the restored document matches the file and is
    // clean.
    EXPECT_FALSE(state.handles.document_store.find_document_entry(restored)->dirty);
}

TEST_F(FilesWindowTest, ExitAsksPerUnsavedDocumentAndCancelKeepsTheWindow) {
    for (const auto& entry : documents()) {
        // Uses the buffer's own editor because one of the two tabs may never have been shown and
        // may have no view.
        text_editor(entry.id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "edit ");
        state.document_views().buffer(entry.id)->end_edit_step();
    }
    // One answer per modified document in store order: No for a.txt goes on to the next question,
    // and Cancel for b.txt stops the exit.
    dialogs->answers = {QuestionAnswer::no, QuestionAnswer::cancel};
    // A true result means the exit is held back and the window stays; false means it may go ahead,
    // as in the second round below.
    EXPECT_TRUE(request_exit(state));
    EXPECT_EQ(status(), "Exit cancelled");
    ASSERT_EQ(dialogs->questions.size(), 2U);
    EXPECT_EQ(dialogs->questions[0].text, "Save changes to \"a.txt\" before exiting Quillmark?");

    // Both documents are asked about again, since the No for a.txt in the cancelled round changed
    // nothing. This time a.txt is saved and b.txt is given up, so the exit proceeds.
    dialogs->answers = {QuestionAnswer::yes, QuestionAnswer::no};
    EXPECT_FALSE(request_exit(state));
    EXPECT_EQ(read_file_bytes(a), "edit " + cp1252_text);
}

// The tab menu saves its own tab's document, closes the other tabs by rule and copies its path.
TEST_F(FilesWindowTest, TabMenuSavesClosesTheOthersAndCopiesThePath) {
    const DocumentId id = id_of(a);
    // Searches the menu's descendants, so entries in submenus are found as well. It returns null
    // when the label is missing, and the first match if a label occurs twice.
    auto item = [&](QMenu& menu, const QString& label) -> QAction* {
        for (QAction* action : menu.findChildren<QAction*>())
            if (action->text() == label) return action;
        return nullptr;
    };
    {
        // This menu lives only in its own block. Whether Save is enabled is worked out when the
        // menu is filled, so a second menu is filled after the edit.
        QMenu menu;
        fill_tab_context_menu(menu, state, state, SplitPane::primary, id);
        ASSERT_NE(item(menu, "Save"), nullptr);
        EXPECT_FALSE(item(menu, "Save")->isEnabled());  // nothing to save
        EXPECT_TRUE(item(menu, "Save As…")->isEnabled());
    }
    // The tab of a is never activated here: the menu must act on the id it was filled for,
    // whichever document is active.
    text_editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "X");
    state.document_views().buffer(id)->end_edit_step();
    QMenu menu;
    fill_tab_context_menu(menu, state, state, SplitPane::primary, id);
    ASSERT_TRUE(item(menu, "Save")->isEnabled());
    item(menu, "Save")->trigger();
    EXPECT_EQ(read_file_bytes(a), "X" + cp1252_text);
    EXPECT_FALSE(state.handles.document_store.find_document_entry(id)->dirty);

    // b.txt is unmodified, so it closes without a question and no answer needs to be scripted. The
    // same menu is still used for the copy items after this.
    item(menu, "Close All BUT This")->trigger();
    ASSERT_EQ(documents().size(), 1U);
    EXPECT_EQ(documents().front().id, id);

    // The expected texts come from the canonical path, so they match exactly what the store holds
    // for the document.
    const struct {
        const char* item;
        std::string text;
    } copies[] = {
        {"Full File Path", a.string()}, {"File Name", "a.txt"}, {"Current Directory", a.parent_path().string()}};
    for (const auto& copy : copies) {
        item(menu, QString::fromUtf8(copy.item))->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), copy.text) << copy.item;
        EXPECT_EQ(status(), "Copied " + copy.text);
    }
    // The new document becomes the active one and has no path, so even copying just the file name
    // is refused with a message.
    new_document_command(state);
    copy_document_path(state, *state.handles.document_store.active_id(), PathCopyKind::file_name);
    EXPECT_EQ(status(), "Save this document before copying its path");
}

TEST_F(FilesWindowTest, CloseAllAsksThenClosesEverythingRemembered) {
    // Only b.txt is modified, so closing two documents asks a single question.
    editor(id_of(b)).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "edit ");
    state.document_views().buffer(id_of(b))->end_edit_step();
    dialogs->answers = {QuestionAnswer::cancel};
    close_all_command(state);
    EXPECT_EQ(dialogs->questions.back().text, "Save changes to \"b.txt\" before closing this tab?");
    EXPECT_EQ(status(), "Close All cancelled");
    // Cancel leaves both documents open, including the unmodified a.txt, which could have been
    // closed without asking.
    EXPECT_EQ(documents().size(), 2U);

    dialogs->answers = {QuestionAnswer::no};
    close_all_command(state);
    EXPECT_EQ(status(), "Closed all documents");
    ASSERT_EQ(documents().size(), 1U);
    EXPECT_FALSE(documents().front().path.has_value()) << "the window keeps one blank document";
    // Both files are remembered for a later restore: the clean one, and the one whose changes were
    // given up.
    EXPECT_EQ(file_commands(state).files.closed.records().size(), 2U);
}

// Shared by the scripted test and the message box test, so both hold the dialog to the same
// wording.
constexpr std::string_view changed_question =
    "This file changed outside Quillmark since it was opened. Overwrite it with your version?";

TEST_F(FilesWindowTest, CtrlSAsksWhenTheFileChangedOutsideAndNoKeepsTheirText) {
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "mine ");
    state.document_views().buffer(id)->end_edit_step();
    // Changes the file on disk while the document is open and modified. The window is not told;
    // the save has to notice it.
    write_file(a, "theirs\r\n");
    dialogs->answers = {QuestionAnswer::no};
    save_command(state);
    ASSERT_EQ(dialogs->questions.size(), 1U);
    EXPECT_EQ(dialogs->questions[0].text, changed_question);
    EXPECT_EQ(dialogs->questions[0].buttons, QuestionButtons::yes_no);
    EXPECT_EQ(status(), "Save cancelled; the file on disk was kept");
    EXPECT_EQ(read_file_bytes(a), "theirs\r\n");
    // After No the document stays modified, so the user's text is still there to save again, as
    // the next step does.
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id)->dirty);

    dialogs->answers = {QuestionAnswer::yes};
    save_command(state);
    EXPECT_EQ(status(), "Saved");
    // Yes writes the complete document over the file, in its original encoding, and nothing of the
    // other text remains.
    EXPECT_EQ(read_file_bytes(a), "mine " + cp1252_text);
    EXPECT_FALSE(state.handles.document_store.find_document_entry(id)->dirty);
}

// The question is a real message box with exactly Yes and No, owned by the main window.
TEST_F(FilesWindowTest, TheChangedFileQuestionIsAMessageBoxWithYesAndNo) {
    // Installs the real dialogs in place of the scripted ones, so the fixture's dialogs pointer
    // must not be used in the rest of this test.
    state.file_commands->dialogs = make_qt_dialog_service(&window);
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "mine ");
    state.document_views().buffer(id)->end_edit_step();
    write_file(a, "theirs\r\n");

    QString text;
    QStringList buttons;
    // save_command() doesn't return while the modal box is open, so the box has to be read and
    // answered from a timer that runs in the box's own event loop. The timer must therefore start
    // before the command.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        // Stopping first keeps a later tick from handling the box a second time.
        poll.stop();
        text = box->text();
        // Removes the & that marks the keyboard mnemonic, so only the visible label is compared.
        for (QAbstractButton* button : box->buttons()) buttons << button->text().remove(QLatin1Char('&'));
        box->button(QMessageBox::No)->click();
    });
    poll.start();
    // If the expected box never appears but another modal does, this ends the wait after 10
    // seconds. The lambda captures nothing, and the window as context drops the call if the window
    // is destroyed first.
    QTimer::singleShot(10'000, &window, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // bounds a failing run
    });
    save_command(state);
    EXPECT_EQ(text.toStdString(), changed_question);
    // Sorted because the button order may vary with the platform; the test is about which buttons
    // there are.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
    EXPECT_EQ(read_file_bytes(a), "theirs\r\n");
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id)->dirty);
}

// Rename moves the file and the document; a later Ctrl+S writes the new path.
TEST_F(FilesWindowTest, RenameMovesTheFileAndTheNextSaveWritesTheNewPath) {
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    // The path the scripted save dialog will return. It lies in the same scratch directory as
    // a.txt.
    dialogs->save_paths = {dir / "renamed.txt"};
    rename_document_command(state, state, id);
    // canonical() throws unless the file exists, so the move on disk must be done when the command
    // returns. Only the status text is waited for.
    const auto renamed = std::filesystem::canonical(dir / "renamed.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Renamed file to " + display_path(renamed); }, 10'000))
        << status();
    EXPECT_FALSE(std::filesystem::exists(a));
    // The id taken before the rename still refers to the document, and so does its editor. Looking
    // it up by the old path a would no longer do.
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "new ");
    state.document_views().buffer(id)->end_edit_step();
    save_command(state);
    EXPECT_EQ(read_file_bytes(renamed), "new " + cp1252_text);
}

// An untitled tab gets the "Rename untitled tab" window instead, which names it or gives its
// automatic name back; a refused name leaves the window open.
TEST_F(FilesWindowTest, UntitledTabsAreRenamedInTheirOwnWindow) {
    const auto created = new_untitled_document(state);
    ASSERT_TRUE(created.has_value());
    rename_document_command(state, state, *created);
    QWidget* window_shown = file_commands(state).untitled_name_window;
    ASSERT_NE(window_shown, nullptr);
    EXPECT_EQ(window_shown->windowTitle(), "Rename untitled tab");
    EXPECT_EQ(window_shown->size(), QSize(500, 220));
    // The field belongs to this opening of the window. It is fetched again for each later one.
    auto* input = window_shown->findChild<QLineEdit*>("untitled_name_input");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->placeholderText(), "Scratch notes");
    // Captures window_shown by reference, so after the variable is assigned again the clicks go to
    // the new window. A label that matches no button clicks nothing, and the status check that
    // follows then fails.
    const auto click = [&](const char* label) {
        for (auto* button : window_shown->findChildren<QAbstractButton*>()) {
            if (button->text() == label) QTest::mouseClick(button, Qt::LeftButton);
        }
    };
    // setText() puts the line break in directly. It couldn't be typed, because Return in this
    // field applies the name.
    input->setText("two\nlines");
    click("Apply");
    EXPECT_EQ(status(), "Untitled display name must stay on one line");
    ASSERT_NE(file_commands(state).untitled_name_window, nullptr);
    // Surrounding spaces are trimmed before the name is stored: 17 characters go in and the 13 of
    // "Scratch notes" remain.
    input->setText("  Scratch notes  ");
    click("Apply");
    EXPECT_EQ(status(), "Untitled tab renamed");
    // The pointer becomes null only after the window has gone, which may take a turn of the event
    // loop. Waiting makes sure that the next rename opens a new window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return file_commands(state).untitled_name_window == nullptr; }, 10'000));
    EXPECT_EQ(state.handles.document_store.find_document_entry(*created)->untitled.custom_name, "Scratch notes");

    rename_document_command(state, state, *created);
    window_shown = file_commands(state).untitled_name_window;
    ASSERT_NE(window_shown, nullptr);
    // A tab that already has a custom name offers it for editing.
    EXPECT_EQ(window_shown->findChild<QLineEdit*>("untitled_name_input")->text(), "Scratch notes");
    click("Use automatic name");
    EXPECT_EQ(status(), "Restored automatic untitled tab name");

    // From the keyboard: Enter in the field applies, Escape closes without applying.
    rename_document_command(state, state, *created);
    window_shown = file_commands(state).untitled_name_window;
    ASSERT_NE(window_shown, nullptr);
    input = window_shown->findChild<QLineEdit*>("untitled_name_input");
    input->setFocus();
    // The stored name is exactly "Scratch", which shows that the field was empty: going back to
    // the automatic name also cleared the old custom one.
    QTest::keyClicks(input, QStringLiteral("Scratch"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(status(), "Untitled tab renamed");
    EXPECT_TRUE(QTest::qWaitFor([&] { return file_commands(state).untitled_name_window == nullptr; }, 10'000));
    EXPECT_EQ(state.handles.document_store.find_document_entry(*created)->untitled.custom_name, "Scratch");
    rename_document_command(state, state, *created);
    window_shown = file_commands(state).untitled_name_window;
    ASSERT_NE(window_shown, nullptr);
    input = window_shown->findChild<QLineEdit*>("untitled_name_input");
    QTest::keyClicks(input, QStringLiteral(" pad"));
    // The window is made active before the field takes focus, so that Escape reaches it as a real
    // key press would.
    window_shown->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_shown));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file_commands(state).untitled_name_window == nullptr; }, 10'000));
    // The typed " pad" is gone, and the name applied earlier is unchanged.
    EXPECT_EQ(state.handles.document_store.find_document_entry(*created)->untitled.custom_name, "Scratch");

    // Save of the renamed tab asks for a text file; the proposed file name stays "Untitled.txt".
    activate_document_tab(state, *created);
    // Clears earlier requests so that the count below covers this save alone.
    dialogs->save_requests.clear();
    save_command(state);
    ASSERT_EQ(dialogs->save_requests.size(), 1u);
    EXPECT_EQ(dialogs->save_requests[0].title, "Save text file");
    EXPECT_EQ(dialogs->save_requests[0].proposed_name, "Untitled.txt");
}

TEST_F(FilesWindowTest, ReadOnlyFileIsRefusedInTheStatusBarAndKeepsItsBytes) {
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "mine ");
    state.document_views().buffer(id)->end_edit_step();
    // Permission bits don't stop root from writing, so taking away write permission is not enough
    // when the tests run as root. The save therefore runs under UnprivilegedScope, after the
    // directory has been handed over.
    ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
    quillmark::testing::hand_over_to_unprivileged(dir.path());
    {
        // The guard needs a name to last until the end of the block; an unnamed temporary would
        // end at once, before the save. The block ends right after the save, so the checks run
        // outside it.
        quillmark::testing::UnprivilegedScope user;
        save_command(state);
    }
    const std::string refusal = "Could not save " + display_path(a) + ": the file is read-only";
    EXPECT_EQ(status(), refusal);
    auto* bar = window.findChild<StatusBarView*>();
    ASSERT_NE(bar, nullptr);
    // The status bar follows the status text with a delay, so it is polled. Only part of the cell
    // has to match, as it may show more than the refusal.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return bar->summary_cell()->text().toStdString().find(refusal) != std::string::npos; }, 5'000))
        << bar->summary_cell()->text().toStdString();
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{"Could not save file"});
    EXPECT_EQ(read_file_bytes(a), cp1252_text);
    // The refused save keeps the document modified, so the edit isn't lost, and no overwrite
    // question is asked because the save fails outright.
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id)->dirty);
    EXPECT_TRUE(dialogs->questions.empty());
}

TEST(FilesLaunch, LineAndColumnPlaceTheCaretInTheLastFile) {
    ScratchDir dir;
    const auto path = std::filesystem::canonical(dir.write("lines.txt", "l1\nl2\nl3\nl4\nabcdef\n"));
    LaunchState launch = launch_with({path});
    launch.options.line = 5;
    launch.options.column = 3;
    MainWindow window(plain_config(), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.cells().status_text.peek() == "Placed caret at byte 14 from the command line"; }, 10'000))
        << state.cells().status_text.peek();
    const DocumentId id = *state.handles.document_store.find_document_by_path(path);
    EXPECT_EQ(state.document_views().view(id, SplitPane::primary)->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS),
              14);
    EXPECT_EQ(state.handles.document_store.documents().size(), 1U) << "the blank start-up document was replaced";
}

// A folder named on the command line becomes a workspace root, and its indexing starts.
TEST(FolderLaunch, AFolderArgumentBecomesAWorkspaceRootBeingIndexed) {
    ScratchDir dir;
    std::filesystem::create_directories(dir / "project");
    const auto folder = std::filesystem::canonical(dir / "project");
    // The trailing "/." checks that the argument is normalised: the root is expected under the
    // plain canonical path of the folder.
    const std::vector<RawArgument> arguments = {raw_argument_from_native((dir / "project" / ".").string())};
    // std::get throws if the parser returned anything other than options, which fails the test
    // here.
    const auto options = std::get<LaunchOptions>(parse_command_line(arguments));
    LaunchState launch;
    launch.options = options;
    const std::vector<std::string> session_extensions = {"qmsession"};
    launch.launch_targets = resolve_launch_targets(options, session_extensions);
    MainWindow window(plain_config(), std::move(launch));
    EXPECT_EQ(workspace_roots(window.state()), std::vector<std::filesystem::path>{folder});
    // The window is not shown and no event loop has run, so adding the root and starting the
    // indexing must both happen while the window is being built.
    EXPECT_EQ(window.state().cells().status_text.peek(), "Indexing workspace roots");
    EXPECT_EQ(window.state().handles.document_store.documents().size(), 1U);  // the folder is no document
}

// The Encoding menu as it shows when opened now.
QMenu& open_encoding_menu(MainWindow& window) {
    for (QMenu* menu : window.root_view().menus) {
        if (menu->title() == QStringLiteral("Encoding")) {
            emit menu->aboutToShow();
            return *menu;
        }
    }
    throw std::logic_error("no Encoding menu");
}

// Looks only at the menu's direct entries. It compares the label without the leading mark or
// spaces, so the same name finds an item whether or not it is the current one.
QAction* menu_action(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (testing::menu_item_label(*action) == text) return action;
    }
    return nullptr;
}

// Walks two levels, first "Character sets" and then the region, and returns null if either is
// missing, so callers can assert on the result.
QMenu* character_set(QMenu& encoding, const QString& region) {
    QAction* sets = menu_action(encoding, QStringLiteral("Character sets"));
    if (sets == nullptr || sets->menu() == nullptr) return nullptr;
    QAction* submenu = menu_action(*sets->menu(), region);
    return submenu != nullptr ? submenu->menu() : nullptr;
}

TEST_F(FilesWindowTest, EncodingMenuMarksTheDocumentsEncodingTwiceAndGreysItsConvertItem) {
    activate_document_tab(state, id_of(a));
    QMenu& menu = open_encoding_menu(window);
    // The mark before the label shows the current encoding, three spaces the others.
    const std::pair<const char*, bool> encodings[] = {
        {"ANSI", true}, {"UTF-8", false}, {"UTF-8-BOM", false}, {"UTF-16 BE BOM", false}, {"UTF-16 LE BOM", false}};
    for (const auto& [label, current] : encodings) {
        QAction* action = menu_action(menu, QString::fromUtf8(label));
        ASSERT_NE(action, nullptr) << label;
        EXPECT_TRUE(action->isEnabled()) << label;
        EXPECT_EQ(action->text(), QString::fromUtf8(current ? "\u25cf " : "   ") + QString::fromUtf8(label)) << label;
    }
    QMenu* western = character_set(menu, QStringLiteral("Western European"));
    ASSERT_NE(western, nullptr);
    ASSERT_NE(menu_action(*western, QStringLiteral("Windows-1252")), nullptr);
    EXPECT_TRUE(testing::menu_item_marked(*menu_action(*western, QStringLiteral("Windows-1252"))));
    ASSERT_NE(menu_action(*western, QStringLiteral("ISO 8859-1")), nullptr);
    // ISO 8859-1 is a close relative of Windows-1252 and must stay unmarked, or the menu would
    // show two different encodings as current.
    EXPECT_FALSE(testing::menu_item_marked(*menu_action(*western, QStringLiteral("ISO 8859-1"))));
    const std::pair<const char*, bool> converts[] = {{"Convert to ANSI", false},
                                                     {"Convert to UTF-8", true},
                                                     {"Convert to UTF-8-BOM", true},
                                                     {"Convert to UTF-16 BE BOM", true},
                                                     {"Convert to UTF-16 LE BOM", true}};
    for (const auto& [label, enabled] : converts) {
        QAction* action = menu_action(menu, QString::fromUtf8(label));
        ASSERT_NE(action, nullptr) << label;
        EXPECT_EQ(action->isEnabled(), enabled) << label;
    }
    // Five encodings, "Character sets", a separator and five Convert items: nothing else.
    EXPECT_EQ(menu.actions().size(), 12);
    EXPECT_EQ(menu_action(menu, QStringLiteral("Character sets"))->menu()->actions().size(), 16);

    // The other document's mark at the next opening.
    activate_document_tab(state, id_of(b));
    // Opening the menu again recalculates the marks for the active document, now the UTF-16 LE
    // file.
    QMenu& again = open_encoding_menu(window);
    EXPECT_TRUE(testing::menu_item_marked(*menu_action(again, QStringLiteral("UTF-16 LE BOM"))));
    EXPECT_FALSE(testing::menu_item_marked(*menu_action(again, QStringLiteral("ANSI"))));
    EXPECT_FALSE(menu_action(again, QStringLiteral("Convert to UTF-16 LE BOM"))->isEnabled());
    EXPECT_TRUE(menu_action(again, QStringLiteral("Convert to ANSI"))->isEnabled());
}

TEST_F(FilesWindowTest, ChoosingAnotherEncodingRereadsACleanFileAndAsksAboutUnsavedChanges) {
    const DocumentId id = id_of(a);
    activate_document_tab(state, id);
    QMenu* cyrillic = character_set(open_encoding_menu(window), QStringLiteral("Cyrillic"));
    ASSERT_NE(cyrillic, nullptr);
    QAction* windows1251 = menu_action(*cyrillic, QStringLiteral("Windows-1251"));
    ASSERT_NE(windows1251, nullptr);
    // The document is clean, so it is read again from disk without a question. The exactly one
    // question counted further down confirms this.
    windows1251->trigger();
    EXPECT_EQ(status(), "Reopening as Windows-1251…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Reopened as Windows-1251"; }, 10'000)) << status();
    const DocumentEntry& entry = *state.handles.document_store.find_document_entry(id);
    EXPECT_EQ(entry.encoding, TextEncoding::windows1251);
    EXPECT_FALSE(entry.dirty);
    EXPECT_TRUE(entry.text.to_string().starts_with(
        "caf\u0439 cr\u0438me br\u044Bl\u0439e \u0430 la fran\u0437aise, na\u043Fve \u0439t\u0439"))
        << entry.text.to_string();
    // The store and the editor each give out the text, and the two must agree after the reload.
    EXPECT_EQ(editor(id).text().toStdString(), entry.text.to_string());
    QMenu* reopened = character_set(open_encoding_menu(window), QStringLiteral("Cyrillic"));
    ASSERT_NE(menu_action(*reopened, QStringLiteral("Windows-1251")), nullptr);
    EXPECT_TRUE(testing::menu_item_marked(*menu_action(*reopened, QStringLiteral("Windows-1251"))));

    // With unsaved changes the user is asked first; No keeps text and encoding.
    editor(id).SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "edit ");
    state.document_views().buffer(id)->end_edit_step();
    dialogs->answers = {QuestionAnswer::no};
    menu_action(open_encoding_menu(window), QStringLiteral("UTF-8"))->trigger();
    ASSERT_EQ(dialogs->questions.size(), 1U);
    EXPECT_EQ(dialogs->questions[0].title, "Save current modification");
    EXPECT_EQ(status(), "Encoding change cancelled");
    EXPECT_EQ(state.handles.document_store.find_document_entry(id)->encoding, TextEncoding::windows1251);
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id)->dirty);
}

// A box that only reports has no owner window and opens centred on the screen, wherever the main
// window stands.
TEST(MessageBoxes, ReportsHaveNoOwnerAndOpenCentredOnTheScreen) {
    MainWindow window(plain_config(), LaunchState{});
    // Away from the screen's centre, and small enough for a box centred on it to stay on screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the screen in size and placed near its corner, the window has its centre far from the
    // screen's. On a 1920 by 1080 screen the two are about 470 and 260 pixels apart, 730 in sum,
    // so a box centred on the window would clearly exceed the limit of 40 checked below.
    window.resize(screen.width() / 2, screen.height() / 2);
    window.move(screen.topLeft() + QPoint(10, 10));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto dialogs = make_qt_dialog_service(&window, [&window] { return &window; });
    QPoint box_centre;
    QString shown;
    // Starts as true so that the test fails if no box is ever seen.
    bool owned = true;
    // The box runs its own event loop; this closes it once it is up.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box can be the active modal before it is visible; its position is only meaningful
        // once it is shown.
        if (box == nullptr || !box->isVisible()) return;
        box_centre = box->frameGeometry().center();
        shown = box->text();
        owned = box->parentWidget() != nullptr;
        box->done(QMessageBox::Ok);
    });
    closer.start();
    dialogs->show_message("Could not open file", "/data/gone.txt\n\ncould not read or write the file: gone",
                          MessageLevel::error);
    closer.stop();
    EXPECT_EQ(shown, QStringLiteral("/data/gone.txt\n\ncould not read or write the file: gone"));
    EXPECT_FALSE(owned);
    // manhattanLength() adds the horizontal and vertical distances. The 40 pixels leave room for
    // the window frame and rounding.
    EXPECT_LE((box_centre - screen.center()).manhattanLength(), 40) << box_centre.x() << "," << box_centre.y();
}

// The File menu's row as it shows when opened now.
QAction* file_menu_row(MainWindow& window, const QString& text) {
    for (QMenu* menu : window.root_view().menus) {
        if (menu->title() == QStringLiteral("File")) {
            emit menu->aboutToShow();
            return menu_action(*menu, text);
        }
    }
    return nullptr;
}

// A shortcut opened in the window asks in a real message box, with the exact three-line text,
// and Yes opens its target as a tab.
TEST_F(FilesWindowTest, AShortcutAsksInAMessageBoxAndYesOpensItsTarget) {
    state.file_commands->dialogs = make_qt_dialog_service(&window);
    const auto target = std::filesystem::canonical(dir.write("notes.txt", "target text\n"));
    quillmark::testing::ShellLinkFields fields;
    // The target is given relative to the shortcut, and both lie in the scratch directory, so it
    // resolves to notes.txt there.
    fields.relative_path = u"notes.txt";
    const auto link = dir / "Notes.lnk";
    write_file(link, quillmark::testing::build_shell_link(fields).bytes);

    QString title;
    QString text;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    // The box opens during the wait below, when the inspection's reply arrives, so the poll has to
    // be running before that.
    poll.start();
    QTimer::singleShot(20'000, &window, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();  // bounds a failing run
    });
    FileCommandState& commands = file_commands(state);
    open_path(commands.host(), commands.files, link, {});
    // open_path() returns while the inspection is still running; the question and the new document
    // come later through the event loop.
    EXPECT_EQ(status(), "Inspecting Windows shortcut metadata…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.handles.document_store.find_document_by_path(target).has_value(); },
                                20'000));
    EXPECT_EQ(title.toStdString(), "Open Windows shortcut target?");
    EXPECT_EQ(text.toStdString(),
              "Notes.lnk points to the local file notes.txt. Quillmark read the shortcut as metadata and did not "
              "execute it.\n\nYes opens the resolved target. No opens the .lnk file itself as a document.");
}

// Cancel Pending File Operations from the File menu counts a running inspection; its reply,
// arriving later, is dropped without a question, a document or a status text.
TEST_F(FilesWindowTest, CancelPendingDropsTheShortcutReplyThatArrivesAfterIt) {
    quillmark::testing::ShellLinkFields fields;
    fields.relative_path = u"a.txt";
    const auto link = dir / "A.lnk";
    write_file(link, quillmark::testing::build_shell_link(fields).bytes);
    QAction* cancel = file_menu_row(window, QStringLiteral("Cancel Pending File Operations"));
    ASSERT_NE(cancel, nullptr);
    // With nothing pending the row is greyed, which gives the starting point for the check after
    // open_path().
    EXPECT_FALSE(cancel->isEnabled());

    FileCommandState& commands = file_commands(state);
    const std::size_t before = documents().size();
    open_path(commands.host(), commands.files, link, {});
    // The reply can only be applied by this thread's event loop, so it cannot have come yet.
    cancel = file_menu_row(window, QStringLiteral("Cancel Pending File Operations"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isEnabled());
    cancel->trigger();
    EXPECT_EQ(status(), "Cancelling 1 pending file operation…");
    // Cancelling doesn't remove the entry at once. It stays pending until the late reply has come
    // in, so an empty list means the reply was received and dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands.shortcuts.pending.empty(); }, 20'000));
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(documents().size(), before);
    // Still the cancel message: the dropped reply wrote no status of its own.
    EXPECT_EQ(status(), "Cancelling 1 pending file operation…");
    EXPECT_FALSE(file_menu_row(window, QStringLiteral("Cancel Pending File Operations"))->isEnabled());
    // Nothing is left waiting: the same shortcut can be inspected again at once.
    dialogs->answers = {QuestionAnswer::no};
    open_path(commands.host(), commands.files, link, {});
    EXPECT_EQ(status(), "Inspecting Windows shortcut metadata…");
    // The new inspection gets as far as its question, so the earlier cancel doesn't carry over to
    // later requests for the same path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->questions.empty(); }, 20'000));
    EXPECT_EQ(dialogs->questions[0].title, "Open Windows shortcut target?");
}

}  // namespace
}  // namespace quillmark::app
