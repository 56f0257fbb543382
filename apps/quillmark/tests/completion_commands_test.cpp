// Completion on a real editor view: word, function and path completion through the Edit menu and
// the popup keys, the parameter hint, a folder that does not answer in time, and automatic
// completion while typing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <future>

#include "commands/menu_items.hpp"
#include "editing/completion_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "menu_text.hpp"
#include "quillmark/ui/editor_popups.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using quillmark::testing::ScratchDir;
using Strings = std::vector<std::string>;

// Passes the files as launch targets, so they are opened by the window's own start-up path and not
// by the test.
LaunchState launch_with(std::vector<std::filesystem::path> files, Settings settings = default_settings()) {
    LaunchState launch;
    launch.profile.profile.settings = std::move(settings);
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// A shown main window with one file open, plus shortcuts to its editor, status line and completion
// state. The constructor returns after the file has been opened, so a test can use id at once. The
// path must be spelled as the document store keeps it, which is why tests pass a canonical one.
class CompletionWindow {
public:
    CompletionWindow(const std::filesystem::path& file, Settings settings = default_settings())
        : window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light),
                 launch_with({file}, std::move(settings))),
          state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        // The document need not be in the store when the window is shown, so id is looked up only
        // after this wait.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 10'000));
        id = *state.handles.document_store.find_document_by_path(file);
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    // Completion works on the text before the caret, so tests call this after replacing the text
    // and before running a command.
    void caret_at_end() {
        const long end = view().SendScintilla(Sci::SCI_GETLENGTH);
        view().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(end));
    }
    std::optional<CompletionPopupState> popup() { return completion_commands(state).completion_popup.peek(); }
    // Gives an empty list when no popup is open, so a test that must tell a closed popup from an
    // empty one asks popup() itself.
    Strings items() { return popup() ? popup()->items : Strings{}; }
    void run(ShortcutCommand command) { state.commands.run(command); }
    QAction* edit_item(const QString& label) {
        QMenu* edit = menu_titled(window.root_view().menus, "Edit");
        // Emitted by hand because the menu is never really opened here. Anything that is brought
        // up to date on showing is then current before the items are searched.
        emit edit->aboutToShow();
        for (QAction* action : edit->actions()) {
            if (action->text() != QStringLiteral("Auto-Completion")) continue;
            for (QAction* item : action->menu()->actions()) {
                if (testing::menu_item_label(*item) == label) return item;
            }
        }
        return nullptr;
    }

    // The shown widget of that name (one per pane is built), once it shows.
    template <typename T>
    T* shown(const char* name) {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                // The name occurs once per pane, so visibility decides which widget is meant. If
                // none shows within the limit the result is null, which callers must check.
                for (T* widget : window.findChildren<T*>(QString::fromUtf8(name)))
                    if (widget->isVisible()) found = widget;
                return found != nullptr;
            },
            5'000);
        return found;
    }

    // Declared before state, which is a reference into this window.
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST(CompletionCommands, WordCompletionOpensThePopupAndTheKeysPickAnItemAsOneUndoStep) {
    ScratchDir dir;
    CompletionWindow w(std::filesystem::weakly_canonical(dir.write("a.txt", "Foobar foo fooBAZ fo")));
    for (const char* label :
         {"Function Completion", "Word Completion", "Function Parameters Hint", "Path Completion"}) {
        QAction* item = w.edit_item(QString::fromUtf8(label));
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(item->isEnabled()) << label;
    }
    w.caret_at_end();
    w.edit_item(QStringLiteral("Word Completion"))->trigger();
    // Matching ignores case, but the order does not simply follow the alphabet: fooBAZ, which
    // begins with the typed "fo" exactly, comes before Foobar. The prefix at the caret is not
    // offered as a word of its own.
    EXPECT_EQ(w.items(), (Strings{"foo", "fooBAZ", "Foobar"}));
    EXPECT_EQ(w.status(), "3 word completions — use arrow keys and Enter or Tab");
    // With only three items a page down stops at the last one, index 2. Up then selects index 1,
    // fooBAZ, which Return inserts.
    QTest::keyClick(&w.view(), Qt::Key_PageDown);
    EXPECT_EQ(w.popup()->selected, 2U);
    QTest::keyClick(&w.view(), Qt::Key_Up);
    EXPECT_EQ(w.popup()->selected, 1U);
    QTest::keyClick(&w.view(), Qt::Key_Return);
    EXPECT_EQ(w.text(), "Foobar foo fooBAZ fooBAZ");
    EXPECT_EQ(w.status(), "Completed word: fooBAZ");
    EXPECT_FALSE(w.popup().has_value());
    // The caret ends behind the inserted word: 6 + 1 + 3 + 1 + 6 + 1 + 6 = 24, the length of the
    // text.
    EXPECT_EQ(w.view().SendScintilla(Sci::SCI_GETCURRENTPOS), 24);
    (void)run_builtin_editor_command(w.state, ShortcutCommand::undo);
    // A single undo brings back the typed "fo", so removing the prefix and inserting the word form
    // one step.
    EXPECT_EQ(w.text(), "Foobar foo fooBAZ fo");

    w.caret_at_end();
    w.run(ShortcutCommand::complete_word);
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_FALSE(w.popup().has_value());
    EXPECT_EQ(w.status(), "Word completion dismissed");
    EXPECT_EQ(w.text(), "Foobar foo fooBAZ fo");

    // A click on the list's second row takes its item.
    w.run(ShortcutCommand::complete_word);
    QFrame* box = w.shown<QFrame>("completion_box");
    ASSERT_NE(box, nullptr);
    // Five pixels below the height of one row is inside the second row, which holds fooBAZ.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(20, completion_row_height + 5));
    EXPECT_EQ(w.text(), "Foobar foo fooBAZ fooBAZ");
    EXPECT_FALSE(w.popup().has_value());
}

// One row of the table below: the text is set, the caret goes to its end, the command runs, and
// then status and text are compared. Rows in which a single candidate is inserted use the same
// form as refusals.
struct RefusalCase {
    const char* name;
    ShortcutCommand command;
    const char* text;
    const char* status;
    const char* after;  // the text afterwards
};

TEST(CompletionCommands, SingleCandidatesGoInAtOnceAndRefusalsLeaveTheText) {
    ScratchDir dir;
    // Lies in a subfolder beside a.txt, so that the relative prefix "folder/al" has exactly one
    // match.
    dir.write("folder/alpha.txt", "");
    const RefusalCase cases[] = {
        {"one word", ShortcutCommand::complete_word, "alphabet al", "Completed word: alphabet", "alphabet alphabet"},
        {"empty prefix", ShortcutCommand::complete_word, "alpha ", "Type a word prefix before requesting completion",
         "alpha "},
        {"no word", ShortcutCommand::complete_word, "alpha be", "No word completions for \u2018be\u2019", "alpha be"},
        {"no list for plain text", ShortcutCommand::complete_function, "pri",
         "No completion API is imported for the active language", "pri"},
        {"no hint without a list", ShortcutCommand::show_function_parameters, "f(",
         "No completion API is imported for the active language", "f("},
        {"one path", ShortcutCommand::complete_path, "see folder/al", "Completed word: folder/alpha.txt",
         "see folder/alpha.txt"},
        {"no path", ShortcutCommand::complete_path, "see folder/zz", "No filesystem paths match the current prefix",
         "see folder/zz"},
        {"missing folder", ShortcutCommand::complete_path, "nowhere/zz", "No filesystem paths match the current prefix",
         "nowhere/zz"},
    };
    const auto file = std::filesystem::weakly_canonical(dir.write("a.txt", ""));
    CompletionWindow w(file);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one window, so each starts by replacing what the row before it left
        // behind.
        w.view().SendScintilla(Sci::SCI_SETTEXT, 0ul, c.text);
        w.caret_at_end();
        w.run(c.command);
        EXPECT_EQ(w.status(), c.status);
        EXPECT_EQ(w.text(), c.after);
        EXPECT_FALSE(w.popup().has_value());
    }
    // Two carets refuse.
    w.view().SendScintilla(Sci::SCI_SETTEXT, 0ul, "alphabet al al");
    // The carets stand at 11 and 14, directly after each "al". Either one alone would have
    // alphabet as a candidate, so the refusal is due to their number.
    w.view().SendScintilla(Sci::SCI_SETSELECTION, 11ul, 11l);
    w.view().SendScintilla(Sci::SCI_ADDSELECTION, 14ul, 14l);
    w.run(ShortcutCommand::complete_word);
    EXPECT_EQ(w.status(), "Word completion requires a single caret");
}

TEST(CompletionCommands, RakuFunctionsCompleteAndHintTheirParameters) {
    ScratchDir dir;
    // The .raku name selects a language that has a function list, unlike the plain text file in
    // the test above.
    CompletionWindow w(std::filesystem::weakly_canonical(dir.write("a.raku", "spurt(\"a,b\", sa")));
    w.caret_at_end();
    w.run(ShortcutCommand::complete_function);
    EXPECT_EQ(w.text(), "spurt(\"a,b\", say");
    EXPECT_EQ(w.status(), "Completed word: say");

    w.caret_at_end();
    w.run(ShortcutCommand::show_function_parameters);
    const std::optional<ParameterHintState> hint = completion_commands(w.state).parameter_hint.peek();
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(hint->name, "spurt");
    EXPECT_EQ(hint->signatures, Strings{"spurt(path, data)\nWrite a file in one operation."});
    // Parameters count from 0. The comma inside the string "a,b" does not separate arguments, so
    // only the one after it counts and the caret is in the second parameter, data.
    EXPECT_EQ(hint->active_parameter, 1U);
    EXPECT_EQ(w.status(), "1 parameter hint for spurt");
    // The tip draws the argument the caret is in bold.
    QLabel* signature = w.shown<QLabel>("parameter_tip_signature");
    ASSERT_NE(signature, nullptr);
    const std::string markup = signature->text().toStdString();
    EXPECT_NE(markup.find("spurt(path, <span style=\"font-weight:700;"), std::string::npos) << markup;
    EXPECT_NE(markup.find(">data</span>)<br>Write a file in one operation."), std::string::npos) << markup;
    QTest::keyClick(&w.view(), Qt::Key_Down, Qt::AltModifier);
    // There is only one signature, so Alt+Down has no other to move to and the shown index remains
    // 0.
    EXPECT_EQ(completion_commands(w.state).parameter_hint.peek()->shown, 0U);
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_FALSE(completion_commands(w.state).parameter_hint.peek().has_value());

    // The call is already closed before the caret, so the caret is not inside any argument list.
    w.view().SendScintilla(Sci::SCI_SETTEXT, 0ul, "say(1) ");
    w.caret_at_end();
    w.run(ShortcutCommand::show_function_parameters);
    EXPECT_EQ(w.status(), "No parameter hint is available at the caret");
}

TEST(CompletionCommands, PathCompletionListsTheFolderAndGivesUpOnOneThatDoesNotAnswer) {
    ScratchDir dir;
    dir.write("alpha.txt", "");
    dir.write("alps/x", "");
    dir.write("beta", "");
    // The prefix starts after the quote, and AL matches alpha.txt and alps in spite of its case. A
    // folder is offered with a trailing slash, and beta does not match.
    CompletionWindow w(std::filesystem::weakly_canonical(dir.write("a.txt", "open \"./AL")));
    w.caret_at_end();
    w.run(ShortcutCommand::complete_path);
    EXPECT_EQ(w.items(), (Strings{"./alpha.txt", "./alps/"}));
    EXPECT_EQ(w.status(), "2 filesystem path completions");
    QTest::keyClick(&w.view(), Qt::Key_Tab);
    EXPECT_EQ(w.text(), "open \"./alpha.txt");

    // A listing that has not answered within the limit is given up; the window goes on.
    std::promise<void> release;
    // Shared, because the lambda below captures it by value and must be copyable, which a plain
    // future would prevent.
    std::shared_future<void> released = release.get_future().share();
    CompletionCommands& commands = completion_commands(w.state);
    // With a limit of zero, a listing that blocks is overdue at once and the test does not have to
    // sit through a real delay.
    commands.folder_time_limit = std::chrono::milliseconds(0);
    commands.list_folder = [released](const std::filesystem::path&) {
        released.wait();
        return std::expected<std::vector<FolderEntry>, std::string>(std::vector<FolderEntry>{});
    };
    w.view().SendScintilla(Sci::SCI_SETTEXT, 0ul, "./al");
    w.caret_at_end();
    // A popup is planted beforehand, so its absence afterwards shows that the failure closes an
    // open list.
    completion_commands(w.state).completion_popup.set(CompletionPopupState{{"x", "y"}, w.id, 0, 1, 0, false});
    w.run(ShortcutCommand::complete_path);
    EXPECT_EQ(w.status(), "Path completion failed: the folder did not answer in time");
    EXPECT_FALSE(w.popup().has_value());
    // Lets the blocked listing return before the window is torn down.
    release.set_value();
}

TEST(CompletionCommands, AutomaticCompletionFollowsTypingAndItsMinimumPrefix) {
    ScratchDir dir;
    Settings settings = default_settings();
    // Switched on, with a minimum prefix of 3 and words of the document as the source. Two typed
    // letters must therefore show nothing and the third opens the list.
    settings.automatic_completion = {true, 3, CompletionSource::words};
    CompletionWindow w(std::filesystem::weakly_canonical(dir.write("a.txt", "format formula\n")), settings);
    w.caret_at_end();
    QTest::keyClicks(&w.view(), "fo");
    // Runs whatever the typing has queued, so that the missing popup is a result and not just a
    // completion that has yet to start.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.popup().has_value());
    QTest::keyClicks(&w.view(), "r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.popup().has_value(); }, 5'000));
    EXPECT_EQ(w.items(), (Strings{"format", "formula"}));
    EXPECT_EQ(w.status(), "2 automatic completions");
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.popup().has_value(); }, 5'000));
    QTest::keyClicks(&w.view(), "rmu");
    // Waits for the exact list and not just for a popup, because "for" and "form" on the way still
    // match both words. Only "formu" leaves formula alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.items() == Strings{"formula"}; }, 5'000));
    EXPECT_EQ(w.status(), "1 automatic completion");
    EXPECT_EQ(w.text(), "format formula\nformu");  // a single item is offered, not inserted
    // Moving the caret away from the end of the prefix closes the list, and it does so before the
    // key event returns, so no wait is needed.
    QTest::keyClick(&w.view(), Qt::Key_Left);
    EXPECT_FALSE(w.popup().has_value());
}

}  // namespace
}  // namespace quillmark::app
