/*
 * Records macros by sending key events to a real main window, plays them back and compares the
 * resulting documents. A recording ends up as steps in the settings, and playback then types them
 * into the active document. Playback goes on in the event loop after the starting key press
 * returns, so the tests wait for the player to go away before they look at text or status. The
 * settings file lives in a scratch folder.
 */
#include "macros/macro_commands.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <fstream>
#include <map>
#include <sstream>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "menu_text.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::ScratchDir;

class MacroCommandsTest : public ::testing::Test {
protected:
    MacroCommandsTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        // Set before any test records, because stopping a recording writes the settings to this
        // path.
        state.handles.settings.path = dir.path() / "settings.json";
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    std::string text(DocumentId id) { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    // The session holds a player only while a playback is running, so a null pointer is what the
    // tests wait for.
    bool playing() { return macro_session(state).player != nullptr; }

    void chord(DocumentId id, Qt::Key key) { QTest::keyClick(&view(id), key, Qt::ControlModifier | Qt::ShiftModifier); }

    // The Macro menu as it is about to open: label (before the chord column) to enabled flag.
    std::map<QString, bool> macro_menu() {
        std::map<QString, bool> items;
        for (QAction* title : window.menuBar()->actions()) {
            if (title->menu() == nullptr || title->text() != "Macro") continue;
            // The signal is emitted by hand so that the enabled flags are read as they would be on
            // opening the menu, without showing it.
            emit title->menu()->aboutToShow();
            for (QAction* action : title->menu()->actions()) {
                if (!action->isSeparator()) items[testing::menu_item_label(*action)] = action->isEnabled();
            }
        }
        return items;
    }

    // Declared before window so that the folder outlives it: members are destroyed in reverse
    // order.
    ScratchDir dir;
    MainWindow window;
    AppState& state;
};

TEST_F(MacroCommandsTest, RecordedTypingIsStoredAndPlaysBackIntoAnotherDocument) {
    const DocumentId first = active();
    // Without saved macros there is no "Modify Shortcut/Delete Macro…".
    const std::map<QString, bool> dialogs = {{"Save Current Recorded Macro\u2026", false},
                                             {"Run a Macro Multiple Times\u2026", false}};
    // Adds the two dialog items, both disabled, to the items a check names. The map is compared
    // whole, so an unexpected extra item in the menu fails the check too.
    auto with_dialogs = [&](std::map<QString, bool> items) {
        items.insert(dialogs.begin(), dialogs.end());
        return items;
    };
    // Nothing has been recorded yet, so Playback is disabled along with Stop Recording.
    EXPECT_EQ(macro_menu(), with_dialogs({{"Start Recording", true}, {"Stop Recording", false}, {"Playback", false}}));
    chord(first, Qt::Key_R);
    EXPECT_EQ(status(), "Recording editor macro \u00b7 Ctrl+Shift+R to stop");
    EXPECT_EQ(macro_menu(), with_dialogs({{"Start Recording", false}, {"Stop Recording", true}, {"Playback", false}}));
    QTest::keyClicks(&view(first), "ab");
    QTest::keyClick(&view(first), Qt::Key_Shift, Qt::ShiftModifier);      // a modifier alone
    QTest::keyClick(&view(first), Qt::Key_Control, Qt::ControlModifier);  // records nothing
    QTest::keyClick(&view(first), Qt::Key_Return);
    // Ctrl+Shift+P while recording is refused and records nothing.
    chord(first, Qt::Key_P);
    EXPECT_EQ(status(), "Stop recording before playing the macro");
    chord(first, Qt::Key_R);
    EXPECT_EQ(status(), "Recorded 3 macro steps");

    const std::vector<MacroStep> expected = {MacroKeyStep{"text:a"}, MacroKeyStep{"text:b"}, MacroKeyStep{"key:Enter"}};
    EXPECT_EQ(state.handles.settings.settings.last_macro.steps, expected);
    std::stringstream written;
    // The write may still be under way when the recording stops; reading the file earlier could
    // miss it.
    wait_for_settings_writes(state);
    written << std::ifstream(dir.path() / "settings.json").rdbuf();
    EXPECT_NE(written.str().find("text:b"), std::string::npos) << "the last macro is persisted";
    EXPECT_TRUE(macro_menu()["Playback"]);

    const std::string recorded = text(first);
    // Only the start is fixed here; the whole text, line break included, serves as the measure for
    // the playback below.
    ASSERT_TRUE(recorded.starts_with("ab")) << recorded;
    const DocumentId second = *new_untitled_document(state);
    ASSERT_EQ(active(), second);
    chord(second, Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playing(); }, 5000));
    EXPECT_EQ(status(), "Played Current recorded macro: 3 steps");
    EXPECT_EQ(text(second), recorded);
    EXPECT_EQ(state.handles.settings.settings.last_macro.steps, expected) << "playback records nothing";
}

// A macro plays its keys back as they were typed: a brace the typing aids paired while recording
// is paired again, and Enter between the braces indents the new line again.
TEST_F(MacroCommandsTest, PlaybackGoesThroughTheTypingAidsAsTheRecordedKeysDid) {
    // Both aids stay switched on for the recording and the playback, since the same steps give the
    // same text only under the same settings.
    state.handles.settings.settings.auto_insert.braces = true;
    state.handles.settings.settings.indentation.auto_indent_mode = AutoIndentMode::advanced;
    const DocumentId first = active();
    chord(first, Qt::Key_R);
    QTest::keyClicks(&view(first), "{");
    QTest::keyClick(&view(first), Qt::Key_Return);
    QTest::keyClicks(&view(first), "x");
    chord(first, Qt::Key_R);
    // Three keys give three steps. The closing brace and the indentation come from the typing aids
    // and are not recorded, so playback has to produce them again.
    const std::vector<MacroStep> expected = {MacroKeyStep{"text:{"}, MacroKeyStep{"key:Enter"}, MacroKeyStep{"text:x"}};
    EXPECT_EQ(state.handles.settings.settings.last_macro.steps, expected);
    const std::string recorded = text(first);
    ASSERT_TRUE(recorded.starts_with("{\n") && recorded.ends_with("x\n}")) << recorded;

    const DocumentId second = *new_untitled_document(state);
    chord(second, Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playing(); }, 5000));
    EXPECT_EQ(text(second), recorded);
}

TEST_F(MacroCommandsTest, ChordsRecordTheirCommandAndEditorKeysTheirChord) {
    const DocumentId id = active();
    chord(id, Qt::Key_R);
    QTest::keyClicks(&view(id), "x");
    QTest::keyClick(&view(id), Qt::Key_D, Qt::ControlModifier);     // duplicate line
    QTest::keyClick(&view(id), Qt::Key_Z, Qt::ControlModifier);     // undo
    QTest::keyClick(&view(id), Qt::Key_Left, Qt::ControlModifier);  // the editor's word-left
    QTest::keyClick(&view(id), Qt::Key_F7);                         // nothing in the editor
    QTest::keyClick(&view(id), Qt::Key_Space);
    chord(id, Qt::Key_R);
    // Six keys are pressed but five steps expected: F7 leaves none. Ctrl+D and Ctrl+Z are stored
    // as the commands they run, while Ctrl+Left, which the editor handles itself, is stored as a
    // chord. Space counts as typed text.
    const std::vector<MacroStep> expected = {MacroKeyStep{"text:x"}, MacroCommandStep{MacroCommand::duplicate_line},
                                             MacroCommandStep{MacroCommand::undo}, MacroKeyStep{"key:Ctrl+ArrowLeft"},
                                             MacroKeyStep{"text: "}};
    EXPECT_EQ(state.handles.settings.settings.last_macro.steps, expected);

    // Played back, the same keys and commands rebuild the same text.
    const std::string recorded = text(id);
    const DocumentId second = *new_untitled_document(state);
    chord(second, Qt::Key_P);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playing(); }, 5000));
    EXPECT_EQ(status(), "Played Current recorded macro: 5 steps");
    EXPECT_EQ(text(second), recorded);
}

TEST_F(MacroCommandsTest, RefusedSettingsWriteIsReportedInsteadOfTheStepCount) {
    const DocumentId id = active();
    // A folder where the settings file should be: the write fails.
    state.handles.settings.path = dir.path();
    chord(id, Qt::Key_R);
    QTest::keyClicks(&view(id), "x");
    chord(id, Qt::Key_R);
    // The wording of the failure is left open; it only has to be some text other than the success
    // message.
    EXPECT_NE(status(), "Recorded 1 macro step");
    EXPECT_FALSE(status().empty());
    // The steps stay in the recorder and can still be played.
    EXPECT_TRUE(macro_menu()["Playback"]);
}

TEST_F(MacroCommandsTest, PlaybackOnTheEditorCountsRunsAndStopsAtTheFirstFailingStep) {
    const std::string stopped = "Macro playback stopped: an editor step was unavailable";
    const MacroStep a = MacroKeyStep{"text:a"}, b = MacroKeyStep{"text:b"}, right = MacroKeyStep{"key:ArrowRight"};
    const MacroStep redo = MacroCommandStep{MacroCommand::redo};
    struct Case {
        const char* name;
        std::vector<MacroStep> steps;
        // The number of runs asked for. The cases expect 0 to be raised to 1 and 10000 to be cut
        // to 9999.
        std::size_t count;
        std::string status;
        std::string text;
        // A value of 0 or more also selects how the document is prepared below, so a new case with
        // a caret and a short text starts with "bcdef" and a pending redo.
        long caret = -1;  // -1: not checked
    };
    const std::vector<Case> cases = {
        {"count 0 plays once", {a}, 0, "Played M: 1 step", "a"},
        {"two steps three times", {a, b}, 3, "Played M: 2 steps \u00d7 3", "ababab"},
        // One caret move per run over a long line: the caret ends where the number of runs says.
        {"count 10000 plays 9999 times", {right}, 10000, "Played M: 1 step \u00d7 9999", std::string(10005, 'b'), 9999},
        {"an empty text step fails third", {a, b, MacroKeyStep{"text:"}, a}, 1, stopped, "ab"},
        {"two key presses in one step", {a, MacroKeyStep{"key:Ctrl+A Ctrl+B"}}, 1, stopped, "a"},
        // The redo is there once: the second run stops at its third step, after two steps.
        {"third step fails in the second run", {right, right, redo}, 2, stopped, "Xbcdef", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that no text or undo history carries over.
        const DocumentId id = *new_untitled_document(state);
        // The line has 10005 characters, more than the 9999 caret moves, so the caret cannot be
        // stopped early by the end of the text.
        if (c.text.size() > 9999) {  // the long line
            view(id).setText(QString::fromStdString(c.text));
            view(id).setCursorPosition(0, 0);
        } else if (c.caret >= 0) {  // one insertion waiting to be redone
            view(id).setText("bcdef");
            // Closing the edit step here keeps the insertion of "X" apart from setText, so the
            // undo below takes back "X" alone and leaves "bcdef".
            view(id).buffer->end_edit_step();
            view(id).insertAt("X", 0, 0);
            view(id).buffer->end_edit_step();
            (void)run_builtin_editor_command(state, ShortcutCommand::undo);
            // From caret 0 the first run moves right to 2, and its redo puts "X" back and leaves
            // the caret behind it at 1. The second run moves to 3 and finds nothing to redo, hence
            // the expected text "Xbcdef" and caret 3.
            view(id).setCursorPosition(0, 0);
        }
        // The name "M" given here is the one that appears in the expected status texts.
        start_macro_playback(state, {"M", c.steps, c.count});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !playing(); }, 30000));
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(text(id), c.text);
        if (c.caret >= 0) {
            EXPECT_EQ(view(id).SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), c.caret);
        }
    }
}

TEST_F(MacroCommandsTest, EscapeCancelsALongPlaybackAndOtherKeysAreSwallowed) {
    const DocumentId id = active();
    // The steps are put straight into the recorder, as many as max_macro_steps, so that the
    // playback lasts long enough to be interrupted.
    macro_session(state).macros.recorder.recorded_steps.assign(max_macro_steps, MacroKeyStep{"text:x"});
    chord(id, Qt::Key_P);
    // Some text shows that playback has begun; the next check makes sure it is not over yet, or
    // there would be nothing to cancel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(id).empty(); }, 5000));
    ASSERT_TRUE(playing()) << "the playback ran in one slice";
    QTest::keyClick(&view(id), Qt::Key_Z);
    chord(id, Qt::Key_R);
    // The recording chord was pressed during playback and must not have started a recording.
    EXPECT_FALSE(macro_session(state).macros.recorder.recording);
    QTest::keyClick(&view(id), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !playing(); }, 5000));
    EXPECT_EQ(status(), "Macro playback cancelled");
    const std::string after = text(id);
    // Each step types one "x", so a complete playback would give exactly max_macro_steps
    // characters; fewer means that Escape cut it short.
    EXPECT_LT(after.size(), max_macro_steps);
    // Nothing but "x" may be in the text: the "z" typed during playback must not have reached the
    // document.
    EXPECT_EQ(after.find_first_not_of('x'), std::string::npos) << after.substr(0, 40);
}

}  // namespace
}  // namespace quillmark::app
