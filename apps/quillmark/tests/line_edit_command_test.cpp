/*
 * Runs line edits on a real main window, first by calling the command directly and then through
 * key chords. Each test starts from the two-line text "a\nb" with the caret behind "b", and
 * compares the document's text, the caret and the status text.
 */
#include "editing/line_edit_command.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "shell/main_window.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class LineEditCommandTest : public ::testing::Test {
protected:
    // state refers into window, so window has to be declared before it.
    LineEditCommandTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        id = *state.handles.document_store.active_id();
        // The first argument is the length in bytes: "a\nb" is 3 bytes long.
        view().SendScintilla(Sci::SCI_APPENDTEXT, 3ul, "a\nb");
        view().SendScintilla(Sci::SCI_GOTOPOS, 3ul);  // in "b"
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    long caret() { return view().SendScintilla(Sci::SCI_GETCURRENTPOS); }

    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST_F(LineEditCommandTest, EditsAreOneUndoStepWithTheirTexts) {
    EXPECT_TRUE(run_line_edit_command(state, LineEditKind::duplicate));
    EXPECT_EQ(text(), "a\nb\nb");
    EXPECT_EQ(state.cells().status_text.peek(), "Duplicated current line");
    view().SendScintilla(Sci::SCI_UNDO);
    EXPECT_EQ(text(), "a\nb");

    view().SendScintilla(Sci::SCI_GOTOPOS, 3ul);
    EXPECT_TRUE(run_line_edit_command(state, LineEditKind::move_up));
    EXPECT_EQ(text(), "b\na");
    // The caret travels with its line: it stood one character into "b", which now starts at
    // position 0, so it ends at 0 + 1 = 1.
    EXPECT_EQ(caret(), 1);
    // "b" is the first line now, so a second move is refused, with a status text and no change to
    // the document.
    EXPECT_FALSE(run_line_edit_command(state, LineEditKind::move_up));
    EXPECT_EQ(state.cells().status_text.peek(), "The line is already at the top");
    EXPECT_EQ(text(), "b\na");
}

TEST_F(LineEditCommandTest, ChordsReachTheCommands) {
    // Key chords are tried on the focused view, unlike the direct calls above.
    view().setFocus();
    // Alt+Up and Alt+Down are the default chords of moving lines.
    QTest::keyClick(&view(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(text(), "b\na");
    QTest::keyClick(&view(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(text(), "a\nb");
}

}  // namespace
}  // namespace quillmark::app
