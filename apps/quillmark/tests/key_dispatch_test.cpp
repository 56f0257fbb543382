// The main window's key path with real key events: chords of the file and line commands, a
// rebinding taking effect at once, the editor's own bindings kept off moved chords, AltGr
// typing, Alt+F4 passed on, fixed chords; and the menus and toolbar built from the state of
// the moment.
#include "commands/menu_items.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "window_core/dialog_owner.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using Sci = QsciScintillaBase;

class KeyDispatchTest : public ::testing::Test {
protected:
    KeyDispatchTest()
        : file(std::filesystem::canonical(dir.write("notes.txt", "one\ntwo\n"))),
          window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light), launch(file)),
          state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 10000));
        id = *state.handles.document_store.find_document_by_path(file);
        activate_document_tab(state, id);
        view().setFocus();
        view().SendScintilla(Sci::SCI_GOTOPOS, 5ul);  // in "two"
    }

    static LaunchState launch(const std::filesystem::path& path) {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.launch_targets = DocumentLaunchTargets{{path}, {}};
        return launch;
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    long caret() { return view().SendScintilla(Sci::SCI_GETCURRENTPOS); }
    std::size_t document_count() { return state.handles.document_store.documents().size(); }

    void rebind(ShortcutCommand command, std::string text) {
        set_shortcut_text(state.handles.settings.settings.shortcuts, command, std::move(text));
        state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    }

    // Sends one key press to the widget; answers whether someone accepted it.
    static bool press(QWidget& target, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }

    // The menu as it shows when opened now: its item texts and enabled flags, submenus by title.
    static QAction* item(QMenu& menu, const QString& starts_with) {
        for (QAction* action : menu.actions()) {
            if (action->text().startsWith(starts_with)) return action;
        }
        return nullptr;
    }
    QMenu& open_menu(std::string_view title) {
        QMenu& menu = *menu_titled(window.root_view().menus, title);
        emit menu.aboutToShow();
        return menu;
    }

    ScratchDir dir;
    std::filesystem::path file;
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST_F(KeyDispatchTest, FileAndLineChordsRunTheirCommands) {
    // The caret's line "two" moves above "one", and the caret goes with it, keeping its column.
    QTest::keyClick(&view(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(text(), "two\none\n");
    EXPECT_EQ(caret(), 1);
    EXPECT_EQ(status(), "Moved current line up");
    QTest::keyClick(&view(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(text(), "two\none\n");
    EXPECT_EQ(caret(), 1);
    EXPECT_EQ(status(), "The line is already at the top");
    QTest::keyClick(&view(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(text(), "one\ntwo\n");
    EXPECT_EQ(caret(), 5);
    EXPECT_EQ(status(), "Moved current line down");

    QTest::keyClick(&view(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(text(), "one\ntwo\ntwo\n");
    EXPECT_EQ(status(), "Duplicated current line");

    // Ctrl+S writes the file in place.
    QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(status(), "Saved");
    EXPECT_EQ(read_file_bytes(file), "one\ntwo\ntwo\n");

    // Ctrl+N opens an untitled document; Ctrl+W closes it again. From a view without a chord of
    // its own the key reaches the window's key path.
    const std::size_t before = document_count();
    EXPECT_TRUE(press(window, Qt::Key_N, Qt::ControlModifier));
    EXPECT_EQ(document_count(), before + 1);
    const DocumentId untitled = *state.cells().active_document.peek();
    EXPECT_NE(untitled, id);
    EXPECT_TRUE(press(window, Qt::Key_W, Qt::ControlModifier));
    EXPECT_EQ(document_count(), before);
    EXPECT_EQ(state.handles.document_store.find_document_entry(untitled), nullptr);
}

TEST_F(KeyDispatchTest, RebindingTakesEffectAtOnceAndTheOldChordDoesNothing) {
    rebind(ShortcutCommand::duplicate_line, "Primary+Shift+F9");
    QTest::keyClick(&view(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(text(), "one\ntwo\n");  // neither our command nor the editor's own duplication
    QTest::keyClick(&view(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(text(), "one\ntwo\ntwo\n");
    QMenu& edit = open_menu("Edit");
    QMenu* lines = item(edit, QStringLiteral("Line Operations"))->menu();
    EXPECT_EQ(item(*lines, QStringLiteral("Duplicate"))->text(),
              QStringLiteral("Duplicate Current Line    Ctrl+Shift+F9"));
}

TEST_F(KeyDispatchTest, ARefusedUndoPassesItsKeyOnAndAMovedUndoKeyDoesNothing) {
    // At the start of the history the undo command refuses and the key goes on to the editor's
    // own bindings, which have nothing to undo either.
    press(view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(), "Undo is not available");
    EXPECT_EQ(text(), "one\ntwo\n");

    QTest::keyClicks(&view(), "xy");
    EXPECT_EQ(text(), "one\ntxywo\n");
    // Undo moved elsewhere: Ctrl+Z does nothing at all, not even the editor's own undo.
    rebind(ShortcutCommand::undo, "Primary+Alt+Z");
    EXPECT_TRUE(press(view(), Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(text(), "one\ntxywo\n");
    EXPECT_TRUE(press(view(), Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(text(), "one\ntwo\n");
}

TEST_F(KeyDispatchTest, AltGrTypesAndAltF4IsPassedOn) {
    rebind(ShortcutCommand::duplicate_line, "Ctrl+Alt+Q");
    // The layout made "@" of Ctrl+Alt+Q: typed at the caret, no command.
    EXPECT_TRUE(press(view(), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@")));
    EXPECT_EQ(text(), "one\nt@wo\n");
    // The same keys without a character are the chord.
    press(view(), Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, QString(QChar(0x11)));
    EXPECT_EQ(text(), "one\nt@wo\nt@wo\n");

    // Nobody takes Alt+F4, so the system's close reaches the window.
    EXPECT_FALSE(press(view(), Qt::Key_F4, Qt::AltModifier));
    EXPECT_EQ(text(), "one\nt@wo\nt@wo\n");
}

TEST_F(KeyDispatchTest, StepsAreTriedInTheirOrder) {
    std::vector<std::string> ran;
    state.commands.set_for<std::size_t>(WindowCommand::play_saved_macro,
                                        [&ran](std::size_t index) { ran.push_back("macro " + std::to_string(index)); });
    state.commands.set(WindowCommand::toggle_macro_recording, [&ran] { ran.push_back("recording"); });
    state.commands.set(WindowCommand::incremental_search, [&ran] { ran.push_back("incremental search"); });
    // After the real aids, which take nothing here: no pairs are on by default.
    const EventSubscription aids = state.editor_keys.take(EditorKeyStep::typing_aids, [&ran](const EditorKey& key) {
        if (key.typed == "(") ran.push_back("pair");
        return key.typed == "(";
    });
    // A saved macro's chord wins over the shortcut table; the settings may hold such a pair.
    state.handles.settings.settings.saved_macros = {NamedMacro{"Lines", "Ctrl+D", {}}};
    rebind(ShortcutCommand::delete_line, "Primary+Shift+R");
    QTest::keyClick(&view(), Qt::Key_D, Qt::ControlModifier);
    // The reserved recording chord wins over a table entry on the same keys.
    QTest::keyClick(&view(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // Keys without a chord name still reach the typing aids with their text.
    press(view(), Qt::Key_ParenLeft, Qt::ShiftModifier, QStringLiteral("("));
    // Incremental search is the window's Ctrl+Alt+I only, not with Shift.
    press(window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    press(window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(ran, (std::vector<std::string>{"macro 0", "recording", "pair", "incremental search"}));
    EXPECT_EQ(text(), "one\ntwo\n");

    // While the Shortcut Mapper is open none of the table's commands runs.
    state.handles.settings.settings.saved_macros.clear();
    rebind(ShortcutCommand::delete_line, "Primary+Shift+L");
    state.cells().shortcut_mapper_open.set(true);
    QTest::keyClick(&view(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(&view(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(text(), "one\ntwo\n");
    EXPECT_NE(status(), "Saved");
}

TEST_F(KeyDispatchTest, ChordsThatNothingTakesTypeNothing) {
    // Each press carries the character the layout makes of it, as the window system reports it.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
    const std::vector<Case> cases = {
        {Qt::Key_1, ctrl, "1"},
        {Qt::Key_9, ctrl, "9"},
        {Qt::Key_Semicolon, ctrl, ";"},
        {Qt::Key_Period, ctrl, "."},
        {Qt::Key_1, alt, "1"},
        {Qt::Key_A, alt, "a"},
        {Qt::Key_Exclam, ctrl | shift, "!"},
        {Qt::Key_1, ctrl | alt, "1"},
        {Qt::Key_1, Qt::MetaModifier, "1"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(press(view(), c.key, c.modifiers, c.text)) << c.text.toStdString();
        EXPECT_EQ(text(), "one\ntwo\n") << c.text.toStdString() << " with modifiers " << c.modifiers.toInt();
    }
    // The editor's own bindings still act on chords: Ctrl+End moves to the end.
    EXPECT_TRUE(press(view(), Qt::Key_End, ctrl));
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), 8);
    // Plain and shifted typing is untouched.
    QTest::keyClicks(&view(), "x!");
    EXPECT_EQ(text(), "one\ntwo\nx!");
}

TEST_F(KeyDispatchTest, ChordsMatchTheKeyNotTheShiftedCharacter) {
    std::vector<std::string> ran;
    state.commands.set(ShortcutCommand::expand_all_folds, [&ran] { ran.push_back("expand"); });
    state.commands.set(ShortcutCommand::collapse_all_folds, [&ran] { ran.push_back("collapse"); });
    // Alt+Shift+0 is the key "0" with Shift, whatever the layout prints; Alt+0 collapses.
    EXPECT_TRUE(press(view(), Qt::Key_0, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral(")")));
    EXPECT_TRUE(press(view(), Qt::Key_0, Qt::AltModifier, QStringLiteral("0")));
    EXPECT_EQ(ran, (std::vector<std::string>{"expand", "collapse"}));
    EXPECT_EQ(text(), "one\ntwo\n");
}

TEST_F(KeyDispatchTest, FixedChordsZoomAndAddCarets) {
    QTest::keyClick(&view(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 1);
    QTest::keyClick(&view(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 0);

    view().SendScintilla(Sci::SCI_GOTOPOS, 7ul);  // end of "two"
    QTest::keyClick(&view(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(status(), "2 active carets");
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONS), 2);
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONNCARET, 1ul), 3);  // end of "one"
    QTest::keyClick(&view(), Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(status(), "No line above the first caret");
    QTest::keyClicks(&view(), "!");
    EXPECT_EQ(text(), "one!\ntwo!\n");
}

TEST_F(KeyDispatchTest, MenusShowLiveChordsAndWhatApplies) {
    // Chords stand four spaces after the labels, marks before the toggles' labels.
    QMenu& edit = open_menu("Edit");
    EXPECT_EQ(item(edit, QStringLiteral("Undo"))->text(), QStringLiteral("Undo    Ctrl+Z"));
    EXPECT_EQ(item(edit, QStringLiteral("Add caret above"))->text(), QStringLiteral("Add caret above    Ctrl+Alt+Up"));
    rebind(ShortcutCommand::undo, "");
    open_menu("Edit");
    EXPECT_EQ(item(edit, QStringLiteral("Undo"))->text(), QStringLiteral("Undo"));
    QMenu* lines = item(edit, QStringLiteral("Line Operations"))->menu();
    EXPECT_TRUE(item(*lines, QStringLiteral("Move Up Current Line    Alt+ArrowUp"))->isEnabled());
    EXPECT_TRUE(item(*lines, QStringLiteral("Join Lines    Ctrl+J"))->isEnabled());
    QMenu* completion = item(edit, QStringLiteral("Auto-Completion"))->menu();
    EXPECT_TRUE(item(*completion, QStringLiteral("Word Completion    Ctrl+Enter"))->isEnabled());

    QMenu& file_menu = open_menu("File");
    EXPECT_FALSE(item(file_menu, QStringLiteral("Save    Ctrl+S"))->isEnabled());
    QTest::keyClicks(&view(), "x");
    open_menu("File");
    EXPECT_TRUE(item(file_menu, QStringLiteral("Save    Ctrl+S"))->isEnabled());
    EXPECT_EQ(item(file_menu, QStringLiteral("Exit"))->text(), QStringLiteral("Exit    Alt+F4"));
    // The File menu keeps the four blanks after a command without a chord.
    rebind(ShortcutCommand::save_document, "");
    open_menu("File");
    EXPECT_TRUE(
        std::ranges::any_of(file_menu.actions(), [](QAction* a) { return a->text() == QStringLiteral("Save    "); }));

    QMenu& view_menu = open_menu("View");
    EXPECT_FALSE(item(view_menu, QStringLiteral("Focus on Another View"))->isEnabled());
    // Toggles carry their mark in the label, not Qt's check mark.
    QAction* wrap = item(view_menu, QStringLiteral("   Word wrap"));
    ASSERT_NE(wrap, nullptr);
    EXPECT_FALSE(wrap->isCheckable());
    wrap->trigger();
    open_menu("View");
    EXPECT_NE(item(view_menu, QStringLiteral("\u25cf Word wrap")), nullptr);
    QMenu* zoom = item(view_menu, QStringLiteral("Zoom"))->menu();
    EXPECT_EQ(item(*zoom, QStringLiteral("Zoom In"))->text(), QStringLiteral("Zoom In    Ctrl+Num +"));
    QMenu* fold = item(view_menu, QStringLiteral("Fold"))->menu();
    EXPECT_TRUE(item(*fold, QStringLiteral("Toggle fold at caret    Alt+F"))->isEnabled());
    bool folded = false;
    state.commands.set(ShortcutCommand::toggle_fold, [&folded] { folded = true; });
    set_split_orientation(state, SplitOrientation::side_by_side);
    open_menu("View");
    EXPECT_TRUE(item(view_menu, QStringLiteral("Focus on Another View    F8"))->isEnabled());
    fold = item(view_menu, QStringLiteral("Fold"))->menu();
    item(*fold, QStringLiteral("Toggle fold at caret"))->trigger();
    EXPECT_TRUE(folded);
}

TEST_F(KeyDispatchTest, AmpersandsInLabelsAreShownNotTurnedIntoAccessKeys) {
    state.handles.settings.settings.recent_files = {"/data/R&D notes.txt"};
    state.handles.settings.settings.pinned_recent_files = {"/data/Q&A.txt"};
    QMenu& file_menu = open_menu("File");
    QMenu* recent = item(file_menu, QStringLiteral("Recent files"))->menu();
    QStringList texts;
    for (QAction* action : recent->actions()) texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("/data/Q&&A.txt"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&1  /data/R&&D notes.txt"))) << texts.join(u'|').toStdString();
}

TEST_F(KeyDispatchTest, ToolbarFollowsTheActiveDocument) {
    auto* save = window.findChild<QWidget*>(QStringLiteral("toolbar_button_2"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(&view(), "x");
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(&view(), Qt::Key_N, Qt::ControlModifier);  // a fresh document is unmodified
    EXPECT_FALSE(save->isEnabled());
    activate_document_tab(state, id);
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(KeyDispatchTest, DialogsAreOwnedByTheToolWindowInUse) {
    EXPECT_EQ(dialog_parent_window(state), &window);
    QWidget preferences(&window, Qt::Window);
    QWidget styles(&window, Qt::Window);
    state.cells().preferences_window.set(&preferences);
    state.cells().style_configurator_window.set(&styles);
    EXPECT_EQ(dialog_parent_window(state), &window);  // open but hidden
    preferences.show();
    styles.show();
    // Both showing, neither focused: the first in the fixed order.
    EXPECT_EQ(dialog_parent_window(state), &styles);
}

}  // namespace
}  // namespace quillmark::app
