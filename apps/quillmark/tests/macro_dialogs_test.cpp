/*
 * Drives the windows behind the Macro menu (save a recording, run a macro many times, change or
 * delete saved macros) inside a whole scripted main window. Tests put steps straight into the
 * recorder and macros straight into the settings, open a window through its function or its menu
 * item, find widgets by object name, click buttons by label, and compare messages, status text,
 * stored settings and the editor's text. Playback and the closing of windows finish later in the
 * event loop, so a test waits for the player or the window's cell to become null before it looks
 * at the result.
 */
#include "macros/macro_dialogs.hpp"
#include "editor/editor_commands.hpp"
#include "menu_text.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "macros/macro_commands.hpp"
#include "scripted_window.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "tools/run_dialog.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

// A macro whose single step types one character, so the number of runs can be read off the text:
// twelve runs leave twelve x's.
const std::vector<MacroStep> typed_x = {MacroKeyStep{"text:x"}};

class MacroDialogsTest : public app::testing::ScriptedWindowTest {
protected:
    // Closes what a test left open while the window state still exists: this body runs before the
    // base class, which holds the state, is torn down. A cell whose window was never opened or has
    // already closed gives null and is skipped.
    ~MacroDialogsTest() override {
        for (WindowSignal* cell :
             {&state.cells().save_macro_window, &state.cells().run_macro_window, &state.cells().modify_macro_window}) {
            if (QWidget* open = cell->peek().data()) open->close();
        }
    }

    // Dereferences the optional unchecked, so a document has to be active when this or one of the
    // two helpers below is called.
    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view() { return *state.document_views().view(active(), SplitPane::primary); }
    // Reads the buffer's rope and not the widget, so the checks see the document's own text.
    std::string text() { return state.document_views().buffer(active())->rope().to_string(); }
    // Returns the live recorder by reference. Tests set its recording flag and its steps directly
    // and need no typed recording.
    MacroRecorder& recorder() { return macro_session(state).macros.recorder; }
    // Bounded generously: a run of thousands of steps is slow under the sanitizers on a busy machine.
    bool wait_playback() {
        // The player is null while nothing plays, so this is also true at once when no run ever
        // started; the text or status check after it is what proves that steps were played. It
        // returns false after 120000 ms, which is why callers assert on it.
        return QTest::qWaitFor([&] { return macro_session(state).player == nullptr; }, 120000);
    }
    // Waits for pending writes before opening the file, since otherwise the read could come before
    // the newest settings are on disk.
    std::string written_settings() {
        std::stringstream written;
        wait_for_settings_writes(state);
        // The temporary stream lives until the end of this statement, long enough for its buffer
        // to be copied.
        written << std::ifstream(dir.path() / "settings.json").rdbuf();
        return written.str();
    }

    QMenu* macro_menu() { return menu_titled("Macro"); }
    // The Macro menu as it is about to open: label and chord to enabled flag, separators as "-".
    std::vector<std::pair<std::string, bool>> menu_items() {
        QMenu* menu = macro_menu();
        // Stands in for the user opening the menu, so that rows and enabled flags are read as they
        // are for the present state and not as they were at the last opening.
        emit menu->aboutToShow();
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* action : menu->actions()) {
            // Keeps the text as it stands, chord and doubled ampersands included, because the
            // expected lists check these too.
            items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
        }
        return items;
    }
    // Compares labels without mark, chord and ampersand doubling, so "Wrap" finds the item whose
    // text is "Wrap    Ctrl+Alt+W". Gives null when no item matches.
    QAction* menu_action(const QString& label) {
        QMenu* menu = macro_menu();
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (testing::menu_item_label(*action) == label) return action;
        }
        return nullptr;
    }

    // Looks a child up by type and object name. A null window gives null as well, so a failed
    // opening reaches the caller as a null widget.
    template <class T>
    T* find(QWidget* window, const char* name) {
        return window == nullptr ? nullptr : window->findChild<T*>(QString::fromLatin1(name));
    }
    // The whole caption has to match: a button reading "Run  Ctrl+Enter" is not found by "Run".
    // Gives null when there is none.
    QPushButton* button(QWidget* window, const QString& label) {
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (b->text() == label) return b;
        }
        return nullptr;
    }
    // The three macro dialogs use the same object name for their message line, so one helper
    // serves them all. The label must exist, as the result is dereferenced.
    std::string message(QWidget* window) { return find<PlainLabel>(window, "dialog_message")->text().toStdString(); }
};

TEST_F(MacroDialogsTest, MenuFollowsTheRecorderAndTheSavedMacros) {
    using Items = std::vector<std::pair<std::string, bool>>;
    // Nothing is recorded and nothing saved, so starting a recording is the one thing on offer.
    // Stop shares its chord with Start and is greyed until a recording runs.
    EXPECT_EQ(menu_items(), (Items{{"Start Recording    Ctrl+Shift+R", true},
                                   {"Stop Recording    Ctrl+Shift+R", false},
                                   {"Playback    Ctrl+Shift+P", false},
                                   {"Save Current Recorded Macro\u2026", false},
                                   {"Run a Macro Multiple Times\u2026", false}}));
    // Without saved macros the menu ends there; the window has nothing to manage either.
    state.commands.run(WindowCommand::manage_macros);
    EXPECT_EQ(status(), "No saved macros to manage");

    // One macro has a chord and the other has none. In the menu "Primary" is written as Ctrl, and
    // the ampersand is doubled because Qt takes a single one as the mark of an access key.
    settings().saved_macros = {{"Wrap", "Primary+Alt+W", typed_x}, {"Plain & simple", "", typed_x}};
    // While recording, Start and Stop swap their enabled state and the saved macros are greyed,
    // but the item that manages them stays available.
    recorder().recording = true;
    EXPECT_EQ(menu_items(), (Items{{"Start Recording    Ctrl+Shift+R", false},
                                   {"Stop Recording    Ctrl+Shift+R", true},
                                   {"Playback    Ctrl+Shift+P", false},
                                   {"Save Current Recorded Macro\u2026", false},
                                   {"Run a Macro Multiple Times\u2026", false},
                                   {"-", true},
                                   {"Wrap    Ctrl+Alt+W", false},
                                   {"Plain && simple", false},
                                   {"-", true},
                                   {"Modify Shortcut/Delete Macro\u2026", true}}));
    // Has to be off again before the trigger below: the items of saved macros are greyed during a
    // recording, and a disabled action ignores a trigger.
    recorder().recording = false;

    // A saved macro's item plays its steps once.
    menu_action("Wrap")->trigger();
    ASSERT_TRUE(wait_playback());
    EXPECT_EQ(text(), "x");
    // So does its chord, typed in the editor.
    QTest::keyClick(&view(), Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(wait_playback());
    // The second x comes from the chord, added after the one the menu item typed.
    EXPECT_EQ(text(), "xx");
}

// Takes one dialog through refused input, a refused write and a successful save. It is the same
// window throughout, so the later steps also show that a failure leaves it usable.
TEST_F(MacroDialogsTest, SaveCurrentRecordedMacro) {
    // Without recorded steps no window is made; the reason goes to the status text.
    open_save_macro_dialog(state);
    EXPECT_EQ(status(), "No recorded macro to save");
    EXPECT_EQ(state.cells().save_macro_window.peek(), nullptr);

    // Two steps, which the dialog has to show as "2 recorded steps" and later store unchanged.
    recorder().recorded_steps = {MacroKeyStep{"text:a"}, MacroKeyStep{"key:Enter"}};
    open_save_macro_dialog(state);
    QWidget* dialog = state.cells().save_macro_window.peek().data();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save Current Recorded Macro");
    EXPECT_EQ(dialog->size(), QSize(520, 310));
    EXPECT_EQ(find<PlainLabel>(dialog, "recorded_step_count")->text(), "2 recorded steps");
    EXPECT_EQ(message(dialog), "A duplicate name updates the existing saved macro.");

    auto* name = find<QLineEdit>(dialog, "macro_name");
    auto* shortcut = find<QLineEdit>(dialog, "macro_shortcut");
    struct Refusal {
        QString name, shortcut;
        std::string message;
    };
    // In order: a name that is blank once trimmed; the name the repeat dialog uses for the unsaved
    // recording, matched whatever its letter case; the playback chord written with Primary for
    // Ctrl; and a chord that belongs to a built-in command.
    const Refusal refusals[] = {
        {"   ", "", "Enter a macro name"},
        {"current RECORDED macro", "", "That name is reserved by the repeat dialog"},
        {"Lines", "Primary+Shift+P", "Shortcut is reserved for macro recording or playback"},
        {"Lines", "Ctrl+S", "Shortcut is already assigned to Save document"},
    };
    for (const auto& r : refusals) {
        name->setText(r.name);
        shortcut->setText(r.shortcut);
        button(dialog, "Save")->click();
        EXPECT_EQ(message(dialog), r.message);
        // A refusal must leave the list untouched, whichever field caused it.
        EXPECT_TRUE(settings().saved_macros.empty());
    }
    // The menu item brings the open dialog forward without clearing what was typed.
    open_save_macro_dialog(state);
    EXPECT_EQ(state.cells().save_macro_window.peek().data(), dialog);
    // "Lines" is what the last refused row typed.
    EXPECT_EQ(name->text(), "Lines");

    // A refused settings write keeps the dialog open with the refusal and saves nothing.
    state.handles.settings.path = dir.path();
    // The settings path now names a folder, so the file cannot be written there. The chord itself
    // is valid, with spaces and small letters left in to show how it is stored once the save
    // succeeds.
    shortcut->setText(" ctrl+alt+m ");
    button(dialog, "Save")->click();
    // The text of the last refusal must be gone. The new wording is left open; it only has to be
    // there.
    EXPECT_NE(message(dialog), "Shortcut is already assigned to Save document");
    EXPECT_FALSE(message(dialog).empty());
    // The macro must not stay in memory either when its write fails.
    EXPECT_TRUE(settings().saved_macros.empty());
    EXPECT_NE(status(), "Saved macro: Lines");

    // With a writable path a second click is enough, because the dialog kept both fields as typed.
    state.handles.settings.path = dir.path() / "settings.json";
    button(dialog, "Save")->click();
    EXPECT_EQ(status(), "Saved macro: Lines");
    // The window leaves its cell later, through the event loop, so its end is awaited and not
    // checked at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.cells().save_macro_window.peek() == nullptr; }, 5000));
    ASSERT_EQ(settings().saved_macros.size(), 1u);
    // " ctrl+alt+m " is stored trimmed and in the usual spelling, "Ctrl+Alt+M", together with the
    // two recorded steps.
    EXPECT_EQ(settings().saved_macros[0], (NamedMacro{"Lines", "Ctrl+Alt+M", recorder().recorded_steps}));
    // Searched with its quotes, as the name stands in the JSON file.
    EXPECT_NE(written_settings().find("\"Lines\""), std::string::npos);
}

TEST_F(MacroDialogsTest, RunMultipleTimesChecksTheCountAndPlays) {
    // With neither a recording nor a saved macro there is nothing to choose, so no dialog opens.
    // One saved macro is enough for the next call.
    open_run_macro_times_dialog(state);
    EXPECT_EQ(status(), "No recorded macro to run");
    settings().saved_macros = {{"Saved", "", typed_x}};
    open_run_macro_times_dialog(state);
    QWidget* dialog = state.cells().run_macro_window.peek().data();
    ASSERT_NE(dialog, nullptr);
    // 440 by 330, taller only where this system's fonts need more room for the contents.
    EXPECT_EQ(dialog->width(), 440);
    EXPECT_GE(dialog->height(), 330);
    auto* choice = find<QComboBox>(dialog, "macro_choice");
    ASSERT_EQ(choice->count(), 1) << "no recording: no \"Current recorded macro\"";
    EXPECT_EQ(choice->currentText(), "Saved");

    auto* count = find<QLineEdit>(dialog, "run_count");
    // Empty, the values just outside both ends of the range, a sign, a fraction, an exponent and
    // letters. Each is refused in the dialog and in the status text alike.
    for (const char* bad : {"", "0", "10000", "-1", "1.5", "1e3", "abc"}) {
        count->setText(QString::fromLatin1(bad));
        button(dialog, "Run")->click();
        EXPECT_EQ(message(dialog), "Run count must be a whole number from 1 to 9999") << bad;
        EXPECT_EQ(status(), "Run count must be a whole number from 1 to 9999") << bad;
    }
    // Spaces around the number are accepted but stay in the field, which the check after reopening
    // relies on.
    count->setText(" 12 ");
    button(dialog, "Run")->click();
    // A run that starts replaces the refusal with the neutral hint.
    EXPECT_EQ(message(dialog), "Repeat count accepts values from 1 through 9999.");
    ASSERT_TRUE(wait_playback());
    // Exactly twelve also shows that none of the refused clicks above typed anything.
    EXPECT_EQ(text(), std::string(12, 'x'));

    // The macro vanished after the dialog opened.
    settings().saved_macros.clear();
    // The box still shows "Saved" because the list was emptied behind the dialog's back, so the
    // click itself has to notice that the macro is gone.
    button(dialog, "Run")->click();
    EXPECT_EQ(message(dialog), "The selected macro is no longer available");

    // Closing and reopening keeps the mode and the count, selects the first choice again.
    settings().saved_macros = {{"Saved", "", typed_x}};
    // With a recording present, "Current recorded macro" stands ahead of the saved ones and
    // becomes the first choice.
    recorder().recorded_steps = typed_x;
    // In this mode the count plays no part, so its field is greyed.
    find<QPushButton>(dialog, "end_of_file_mode")->click();
    EXPECT_FALSE(count->isEnabled());
    dialog->close();
    // The old window has to be gone before the next call, so that the checks below look at a new
    // one. The widget pointers taken from the old window must not be used after this, hence the
    // new lookups.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.cells().run_macro_window.peek() == nullptr; }, 5000));
    open_run_macro_times_dialog(state);
    dialog = state.cells().run_macro_window.peek().data();
    EXPECT_EQ(find<QComboBox>(dialog, "macro_choice")->currentText(), "Current recorded macro");
    EXPECT_EQ(find<QLineEdit>(dialog, "run_count")->text(), " 12 ");
    EXPECT_FALSE(find<QLineEdit>(dialog, "run_count")->isEnabled());
    // The filled circle in the caption marks the chosen mode.
    EXPECT_EQ(find<QPushButton>(dialog, "end_of_file_mode")->text(), "\u25cf Run until the end of file");
}

// Each case plays a macro in end-of-file mode and compares how many runs were counted and why
// playback ended.
TEST_F(MacroDialogsTest, UntilTheEndOfFile) {
    struct Case {
        const char* name;
        std::string start_text;
        int start_line;
        std::vector<MacroStep> steps;
        std::string status;
        std::string end_text;                      // empty: not checked
        std::function<void(EditorView&)> prepare;  // after the start text and line are set
    };
    // Ten lines numbered 0 to 9 with no newline at the end, so the last line is 9.
    const std::string ten_lines = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";
    const std::vector<Case> cases = {
        {"one line down per run",
         ten_lines,
         0,
         {MacroKeyStep{"text:>"}, MacroKeyStep{"key:ArrowDown"}},
         "Played Down 9 times through the end of file",
         ""},
        {"no move, nothing deleted",
         ten_lines,
         0,
         {MacroKeyStep{"text:>"}},
         "Played Still 1 time; stopped because playback made no safe progress toward the end of file",
         ""},
        {"deletes its line",
         ten_lines,
         0,
         {MacroCommandStep{MacroCommand::delete_line}},
         "Played Cut 9 times through the end of file",
         "9"},
        {"one line up per run",
         ten_lines,
         5,
         {MacroKeyStep{"key:ArrowUp"}},
         "Played Up 5 times through the end of file",
         ""},
        // Redo brings back, in turn, insertions made on lines 1, 3 and 0: the caret goes down on
        // the first two runs and back up on the third, while nothing is deleted.
        {"down twice, then back up",
         ten_lines,
         0,
         {MacroKeyStep{"key:ArrowDown"}, MacroKeyStep{"key:ArrowDown"}, MacroCommandStep{MacroCommand::redo}},
         "Played Turn 3 times; stopped because playback made no safe progress toward the end of file",
         "",
         [this](EditorView& editor) {
             editor.buffer->end_edit_step();  // the text set before is a revision of its own
             for (int line : {1, 3, 0}) {
                 editor.beginUndoAction();
                 editor.insertAt("+", line, 1);
                 editor.endUndoAction();
                 editor.buffer->end_edit_step();
             }
             for (int i = 0; i < 3; ++i) (void)run_builtin_editor_command(state, ShortcutCommand::undo);
             editor.setCursorPosition(0, 0);
         }},
        {"the target reached on the 9999th run",
         std::string(9999, '\n'),
         0,
         {MacroKeyStep{"key:ArrowDown"}},
         "Played Limit 9999 times; stopped because playback made no safe progress toward the end of file",
         ""},
    };
    // Runs parallel to the cases: the name at an index is the one its expected status mentions, so
    // both lists must keep the same order.
    const char* names[] = {"Down", "Still", "Cut", "Up", "Turn", "Limit"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        (void)new_untitled_document(state);
        // A new document for each case keeps text and undo history of the previous one out of it,
        // which matters most for the case that uses redo.
        view().setText(QString::fromStdString(c.start_text));
        view().setCursorPosition(c.start_line, 0);
        // Empty for the cases that need no preparation, and calling an empty std::function throws.
        if (c.prepare) c.prepare(view());
        settings().saved_macros = {{names[i], "", c.steps}};
        // "abc" is refused when a count is needed; an empty result here means that the run was
        // accepted.
        EXPECT_EQ(run_macro_times(state, names[i], true, "abc"), "") << c.name << ": the count is ignored";
        ASSERT_TRUE(wait_playback()) << c.name;
        EXPECT_EQ(status(), c.status) << c.name;
        if (!c.end_text.empty()) {
            EXPECT_EQ(text(), c.end_text) << c.name;
        }
    }
    // A step that cannot run stops the loop.
    settings().saved_macros = {{"Broken", "", {MacroKeyStep{"key:Ctrl+Alt+Shift+F12"}}}};
    (void)run_macro_times(state, "Broken", true, "");
    // The player has to be cleared on this path as well, or the wait would time out.
    ASSERT_TRUE(wait_playback());
    EXPECT_EQ(status(), "Macro playback stopped: an editor step was unavailable");
}

// Applies chords to one macro, then deletes with the answers No and Yes, with the list also
// changing while the question is open.
TEST_F(MacroDialogsTest, ModifyShortcutAndDelete) {
    settings().saved_macros = {{"Alpha", "Ctrl+Alt+A", typed_x}, {"Beta", "", typed_x}};
    menu_action("Modify Shortcut/Delete Macro\u2026")->trigger();
    QWidget* dialog = state.cells().modify_macro_window.peek().data();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), QSize(540, 320));
    EXPECT_EQ(find<PlainLabel>(dialog, "saved_macro_count")->text(), "2 saved macros");
    auto* choice = find<QComboBox>(dialog, "macro_choice");
    auto* shortcut = find<QLineEdit>(dialog, "macro_shortcut");
    // The first macro is chosen on opening and its chord fills the field.
    EXPECT_EQ(shortcut->text(), "Ctrl+Alt+A");

    struct Apply {
        QString shortcut;
        std::string message;
        std::string stored;
    };
    // Giving a macro the chord it already has is no conflict. A reserved chord is refused and the
    // stored one stays. Blanks clear the chord. Small letters are stored in the usual spelling,
    // and "Primary" is kept as a word.
    const Apply applies[] = {
        {"Ctrl+Alt+A", "Assigned Ctrl+Alt+A to Alpha", "Ctrl+Alt+A"},
        {"Ctrl+Shift+R", "Shortcut is reserved for macro recording or playback", "Ctrl+Alt+A"},
        {"  ", "Cleared shortcut for Alpha", ""},
        {"primary+alt+q", "Assigned Primary+Alt+Q to Alpha", "Primary+Alt+Q"},
    };
    for (const auto& a : applies) {
        shortcut->setText(a.shortcut);
        button(dialog, "Apply")->click();
        EXPECT_EQ(message(dialog), a.message);
        EXPECT_EQ(settings().saved_macros[0].shortcut, a.stored);
    }
    EXPECT_EQ(status(), "Assigned Primary+Alt+Q to Alpha");
    EXPECT_EQ(shortcut->text(), "primary+alt+q") << "the field keeps the text as typed";

    // Choosing another macro replaces the typed text and empties the message.
    choice->setCurrentIndex(1);
    EXPECT_EQ(shortcut->text(), "");
    EXPECT_EQ(message(dialog), "Changes apply to the Macro menu immediately.");
    shortcut->setText("Primary+Alt+Q");
    button(dialog, "Apply")->click();
    // Alpha took this chord in the last row above, so Beta cannot have it.
    EXPECT_EQ(message(dialog), "Shortcut is already assigned to saved macro Alpha");

    // No leaves everything; a macro removed while the question is open is reported.
    dialogs->answers = {QuestionAnswer::no};
    button(dialog, "Delete")->click();
    // The scripted answer takes the place of a message box, and the question is kept so that its
    // title and text can be compared.
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Delete saved macro");
    EXPECT_EQ(dialogs->questions[0].text, "Delete the saved macro \u201cBeta\u201d?");
    EXPECT_EQ(settings().saved_macros.size(), 2u);
    dialogs->answers = {QuestionAnswer::yes};
    // Removes Beta between the question and its answer, so the deletion has to look for the macro
    // again after Yes.
    dialogs->while_asking = [&] { settings().saved_macros.pop_back(); };
    button(dialog, "Delete")->click();
    EXPECT_EQ(message(dialog), "The selected macro no longer exists");
    // Left in place, the hook would remove Alpha during the next question, before the dialog
    // itself could delete it.
    dialogs->while_asking = nullptr;
    shortcut->setText("");
    button(dialog, "Apply")->click();
    // Applying a chord makes the same check: the box still points at Beta, which is gone.
    EXPECT_EQ(message(dialog), "The selected macro no longer exists");

    choice->setCurrentIndex(0);
    dialogs->answers = {QuestionAnswer::yes};
    button(dialog, "Delete")->click();
    EXPECT_EQ(status(), "Deleted saved macro: Alpha");
    EXPECT_TRUE(settings().saved_macros.empty());
    // With the last macro deleted there is nothing left to manage, and the dialog closes by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.cells().modify_macro_window.peek() == nullptr; }, 5000));
    EXPECT_EQ(written_settings().find("Alpha"), std::string::npos);
}

// The fields sit in their groups on the surface, the inputs at least 32 high on the surface and the
// repeat count 76 wide, in the palette of the theme in force, also after a switch while open.
TEST_F(MacroDialogsTest, FieldsAndGroupsTakeTheSurfaceOfTheTheme) {
    // The save dialog needs a recording and the manage dialog a saved macro, or they would not
    // open.
    recorder().recorded_steps = typed_x;
    settings().saved_macros = {{"Wrap", "", typed_x}};
    open_save_macro_dialog(state);
    open_run_macro_times_dialog(state);
    open_manage_macros_dialog(state);
    QWidget* save = state.cells().save_macro_window.peek().data();
    QWidget* run = state.cells().run_macro_window.peek().data();
    QWidget* manage = state.cells().modify_macro_window.peek().data();
    ASSERT_TRUE(save != nullptr && run != nullptr && manage != nullptr);
    // Draws the widget and takes one pixel a little inside its top left corner, where its plain
    // fill shows.
    const auto fill = [](QWidget* widget) { return widget->grab().toImage().pixelColor(6, 6).rgb(); };
    for (const Theme theme : {Theme::light, Theme::dark}) {
        settings().editor.theme = theme;
        // The theme was written straight into the settings; raising the revision is what makes the
        // open windows take it up, so it has to come second. The dark pass checks windows that
        // were built in the light theme.
        state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
        const QRgb surface = to_qcolor(make_ui_palette(theme).surface).rgb();
        // These two dialogs share the object names of their group and shortcut field; the run
        // dialog has its own and is checked below.
        for (QWidget* dialog : {save, manage}) {
            auto* group = find<QWidget>(dialog, "macro_fields");
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(fill(group), surface);
            auto* shortcut = find<QLineEdit>(dialog, "macro_shortcut");
            ASSERT_NE(shortcut, nullptr);
            EXPECT_GE(shortcut->height(), 32);
            // Full width: as far from the group's right side as from its left, inside its padding.
            EXPECT_EQ(shortcut->x(), group->width() - shortcut->x() - shortcut->width());
            EXPECT_LE(shortcut->x(), 13);
            EXPECT_EQ(fill(shortcut), surface);
        }
        auto* modes = find<QWidget>(run, "repeat_modes");
        ASSERT_NE(modes, nullptr);
        EXPECT_EQ(fill(modes), surface);
        EXPECT_EQ(find<QLineEdit>(run, "run_count")->width(), 76);
        EXPECT_GE(find<QComboBox>(run, "macro_choice")->height(), 32);
    }
}

// The main button of each dialog that runs, saves or applies is drawn in the accent look.
TEST_F(MacroDialogsTest, MainButtonsHaveTheAccentLook) {
    // Gives each of the macro dialogs something to work on, so that all of them open.
    recorder().recorded_steps = typed_x;
    settings().saved_macros = {{"Wrap", "", typed_x}};
    // How to open a window, the cell that then holds it, and the full caption of its main button.
    struct Row {
        std::function<void()> open;
        WindowSignal* cell;
        QString button;
    };
    const std::vector<Row> rows = {
        {[&] { open_save_macro_dialog(state); }, &state.cells().save_macro_window, QStringLiteral("Save")},
        {[&] { open_run_macro_times_dialog(state); }, &state.cells().run_macro_window, QStringLiteral("Run")},
        {[&] { open_manage_macros_dialog(state); }, &state.cells().modify_macro_window, QStringLiteral("Apply")},
        {[&] { open_run_dialog(state); }, &state.cells().run_window, QStringLiteral("Run  Ctrl+Enter")},
    };
    const QColor accent = to_qcolor(make_ui_palette(Theme::light).accent);
    for (const Row& row : rows) {
        row.open();
        QWidget* window = row.cell->peek().data();
        ASSERT_NE(window, nullptr) << row.button.toStdString();
        QPushButton* main = button(window, row.button);
        ASSERT_NE(main, nullptr) << row.button.toStdString();
        // Above the label, inside the border: the button's own fill.
        const QImage image = main->grab().toImage();
        // Three pixels below the top edge, halfway across.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 3).rgb(), accent.rgb()) << row.button.toStdString();
        // Closed at once so that one window is out of the way before the next opens. The run
        // window is not among those the fixture closes at the end.
        window->close();
    }
}

}  // namespace
}  // namespace quillmark::app
