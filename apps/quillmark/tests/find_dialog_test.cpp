// The Find dialog, the Search menu, F3 and the selection searches, and the Incremental Search bar
// on real editors: the dialog's fields and buttons drive the commands, edits land as one undo
// step, the question of Replace All in All Opened Documents is answered by a script, and searches
// of large documents come back from the search worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <array>
#include <functional>
#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "files/file_commands.hpp"
#include "quillmark/settings/settings_files.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "rendered_text.hpp"
#include "search/find_dialog.hpp"
#include "search/find_window_commands.hpp"
#include "search/incremental_search.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "window_core/deferred_timer.hpp"
#include "window_core/dialog_service.hpp"
#include "window_core/toolbar_bindings.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// Answers every question with Yes after running `during` (the user working while it is shown).
class AnsweringDialogs final : public DialogService {
public:
    // Runs inside ask, after the question is recorded and before the answer goes back, so an edit
    // made here falls between the counting of matches and the replacing. An empty function means
    // nothing happens meanwhile.
    std::function<void()> during;
    // Read after `during` has returned. A test sets it to no to decline, so Yes is just the start
    // value.
    QuestionAnswer answer = QuestionAnswer::yes;
    // Copies in the order asked, kept for the whole test: index 0 stays the first question however
    // often the command runs again.
    std::vector<Question> questions;
    QuestionAnswer ask(const Question& question) override {
        questions.push_back(question);
        if (during) during();
        return answer;
    }
    // Messages are swallowed, so no modal box can stop a test that nobody is there to answer.
    void show_message(const std::string&, const std::string&, MessageLevel) override {}
    std::optional<std::filesystem::path> ask_save_path(const SaveDialogRequest&,
                                                       const std::optional<std::filesystem::path>&) override {
        // An empty path is the answer of a user who cancelled; the path requests below answer in
        // the same way.
        return std::nullopt;
    }
    void start_save_dialog(const SaveDialogRequest&, std::optional<std::filesystem::path>,
                           std::function<void(std::optional<std::filesystem::path>)> on_answer) override {
        // The callback runs before start_save_dialog returns, not later from the event loop as a
        // real dialog would do it.
        on_answer(std::nullopt);
    }
    std::vector<std::filesystem::path> ask_open_paths(const std::optional<std::filesystem::path>&) override {
        return {};
    }
    std::optional<std::filesystem::path> ask_folder(const std::string&,
                                                    const std::optional<std::filesystem::path>&) override {
        return std::nullopt;
    }
};

// Fixture with a real main window on default settings for each test. Tests act on the editors, on
// the dialog's widgets or straight on the signal cells, then read back the cells, the labels and
// the status text. The scripted dialog service stands in for the user wherever a command asks a
// question.
class FindDialogTest : public ::testing::Test {
protected:
    // `state` is bound to a part of `window`, so `window` has to be declared, and with that
    // constructed, before it.
    FindDialogTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(900, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Focus and key events depend on the active window; the tests call setFocus and send keys
        // right after construction.
        QApplication::setActiveWindow(&window);
        // The raw pointer is taken before ownership moves to the file commands. It stays good for
        // as long as they keep this service, so a test must not replace it and go on using
        // `dialogs`.
        auto scripted = std::make_unique<AnsweringDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        // Relies on a new window starting with an active document; the tests use that one as their
        // main text.
        first = *state.handles.document_store.active_id();
    }
    ~FindDialogTest() override {
        // The destructor body runs before the members are destroyed, so a dialog left open is
        // closed while the window and its state still exist. The pointer is null when the test has
        // closed the dialog itself.
        if (QWidget* dialog = state.cells().find_window.peek().data()) dialog->close();
    }

    // Static because the constructor calls it in the initializer list, before any member exists.
    // It fills in the settings and leaves the settings path alone, unlike the test of the closing
    // ways, which reads the file back.
    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    FindSignals& cells() { return find_cells(state); }
    // Looks in the primary pane and dereferences at once, so the id must belong to an open
    // document with a view there.
    EditorView& view(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    std::string text(DocumentId id) { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    // Replaces the whole text the way an edit does, which gives the document a new revision; tests
    // use it both to set up and to play the user editing. The text goes in as a C string and so
    // ends at the first NUL.
    void set_text(DocumentId id, const std::string& value) {
        // The ul and l suffixes here and below pick the SendScintilla overload; a plain 0 could
        // match several.
        view(id).SendScintilla(Sci::SCI_SETTEXT, 0ul, value.c_str());
        // Closes the undo step, so that the command under test starts a step of its own and an
        // undo does not take this text away with it.
        state.document_views().buffer(id)->end_edit_step();
    }
    DocumentId new_document(const std::string& value) {
        const DocumentId id = *new_untitled_document(state);
        set_text(id, value);
        return id;
    }
    // Scintilla positions, which count bytes and not characters. The start is the smaller one
    // whichever end the caret is on.
    std::pair<long, long> selection(DocumentId id) {
        return {view(id).SendScintilla(Sci::SCI_GETSELECTIONSTART), view(id).SendScintilla(Sci::SCI_GETSELECTIONEND)};
    }
    // Needs an open dialog: the held pointer is null once the dialog is closed. Tests that check
    // the closing look at find_window instead.
    QWidget& dialog() { return *state.cells().find_window.peek().data(); }
    // Looks up by object name. The action buttons carry their group in it, as in "Find: Find Next"
    // and "Replace: Find Next", because the same caption occurs in more than one group.
    QPushButton& button(const char* name) {
        auto* found = dialog().findChild<QPushButton*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // The text fields are Scintilla editors themselves, so tests can send them editor messages as
    // well as keys.
    QsciScintilla& field(const char* name) { return *dialog().findChild<QsciScintilla*>(QString::fromUtf8(name)); }
    std::string label(const char* name) {
        return dialog().findChild<QLabel*>(QString::fromUtf8(name))->text().toStdString();
    }
    // Handles the pending Qt events first, so that work they put off is already queued when the
    // due timers run. Needed after actions whose effect is postponed, such as putting back a
    // refused field text.
    void run_deferred() {
        QCoreApplication::processEvents();
        state.deferred().run_due();
    }

    MainWindow window;
    AppState& state;
    AnsweringDialogs* dialogs = nullptr;
    DocumentId first = 0;
};

// Each tab shows its own rows, options and action group and hides the others; the dialog takes
// its looks from the palette: the window background, the accent primary buttons, the boxes.
TEST_F(FindDialogTest, EveryTabShowsItsRowsOptionsAndActions) {
    open_find_dialog(state, FindDialogTab::find);
    // Visible on Find, Replace, Find in Files, Find in Projects, Mark.
    struct Row {
        const char* name;
        std::array<bool, 5> shown;
    };
    const Row rows[] = {
        {"find_what_field", {true, true, true, true, true}},
        {"match_counter", {true, true, false, false, true}},
        {"replace_row", {false, true, true, true, false}},
        {"directory_row", {false, false, true, false, false}},
        {"filters_row", {false, false, true, true, false}},
        {"search_subfolders", {false, false, true, false, false}},
        {"exclude_row", {false, false, true, false, false}},
        {"folder_options_row", {false, false, true, false, false}},
        {"projects_row", {false, false, false, true, false}},
        {"backward_direction", {true, true, false, false, false}},
        {"whole_word", {true, true, true, true, true}},
        {"match_case", {true, true, true, true, true}},
        {"wrap_around", {true, true, false, false, true}},
        {"in_selection", {true, true, false, false, false}},
        {"bookmark_line", {false, false, false, false, true}},
        {"dot_matches_newline", {true, true, true, true, true}},
        {"transparency_slider", {true, true, true, true, true}},
        {"Find group", {true, false, false, false, false}},
        {"Replace group", {false, true, false, false, false}},
        {"Find in Files group", {false, false, true, false, false}},
        {"Find in Projects group", {false, false, false, true, false}},
        {"Mark group", {false, false, false, false, true}},
        {"file_search_status", {false, false, true, true, false}},
        {"find_dialog_close", {true, true, true, true, true}},
    };
    for (const FindDialogTab tab : find_dialog_tabs()) {
        // With the dialog already open this switches its tab, so the loop checks one window going
        // through all its states and not five new ones.
        open_find_dialog(state, tab);
        QCoreApplication::processEvents();
        // The enum value is the column of the table above, so the enumerators must keep the order
        // of its columns, from Find at 0 to Mark at 4.
        const auto index = static_cast<std::size_t>(tab);
        EXPECT_EQ(label("actions_title"), std::string(find_dialog_tab_label(tab)) + " actions");
        for (const Row& row : rows) {
            auto* widget = dialog().findChild<QWidget*>(QString::fromUtf8(row.name));
            // Stops the test here, as the next line dereferences the widget.
            ASSERT_NE(widget, nullptr) << row.name;
            // isVisibleTo asks whether the widget would show if the dialog did, so the answer does
            // not depend on the dialog being exposed on screen.
            EXPECT_EQ(widget->isVisibleTo(&dialog()), row.shown[index])
                << row.name << " on " << find_dialog_tab_label(tab);
        }
    }
    // Every group's first button is its primary action, in the accent.
    const UiPalette palette = make_ui_palette(Theme::light);
    // Reads one pixel of a picture of the widget. The alpha byte is forced to opaque because qRgb,
    // used for the expected colour, sets it to 255 too; the comparison is then about red, green
    // and blue alone.
    const auto colour_at = [](QWidget& widget, int x, int y) {
        return QColor(testing::grab_image(widget).pixel(x, y)).rgb() | 0xFF000000u;
    };
    const auto rgb_of = [](Rgba c) { return qRgb(c.r, c.g, c.b); };
    const std::pair<FindDialogTab, const char*> primaries[] = {
        {FindDialogTab::find, "Find: Find Next"},
        {FindDialogTab::replace, "Replace: Find Next"},
        {FindDialogTab::find_in_files, "Find in Files: Find All"},
        {FindDialogTab::find_in_projects, "Find in Projects: Find All"},
        {FindDialogTab::mark, "Mark: Mark All"},
    };
    for (const auto& [tab, name] : primaries) {
        open_find_dialog(state, tab);
        QCoreApplication::processEvents();
        QPushButton& primary = button(name);
        // Four pixels in from the right edge at half height lies on the button's fill and not on
        // its caption.
        EXPECT_EQ(colour_at(primary, primary.width() - 4, primary.height() / 2), rgb_of(palette.accent)) << name;
    }
    // The counter-check: the loop has left the Mark tab open, and a button there that is not the
    // primary one must not have the accent colour.
    QPushButton& other = button("Mark: Clear all marks");
    EXPECT_NE(colour_at(other, other.width() - 4, other.height() / 2), rgb_of(palette.accent));
    QWidget& column = *dialog().findChild<QWidget*>(QStringLiteral("action_column"));
    EXPECT_EQ(column.width(), 214);
    // Sampled in the lower part of the column, while the next line samples the dialog's left
    // margin, which has the window colour.
    EXPECT_EQ(colour_at(column, column.width() / 2, column.height() - 60), rgb_of(palette.surface));
    EXPECT_EQ(colour_at(dialog(), 6, dialog().height() / 2), rgb_of(palette.window));
}

// Characters of a range of an open document: either order; nothing for a range that leaves the
// text or cuts a character, or for a document that is gone.
TEST_F(FindDialogTest, DocumentRangeCharCountCountsCharactersNotBytes) {
    set_text(first, "a\u00e9\u20acb");  // 1 + 2 + 3 + 1 bytes
    struct Case {
        std::size_t start, end, count;
    };
    // The characters take bytes 0..1, 1..3, 3..6 and 6..7. So 1..6 holds two whole characters,
    // 0..2 ends inside the second one and 4..7 starts inside the third, which both give 0, and
    // 0..8 runs past the end at 7.
    const Case cases[] = {
        {0, 7, 4}, {7, 0, 4}, {1, 6, 2}, {3, 3, 0}, {0, 2, 0}, {4, 7, 0}, {0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end);
        EXPECT_EQ(document_range_char_count(state.document_views(), first, c.start, c.end), c.count);
    }
    // An id that no open document has.
    EXPECT_EQ(document_range_char_count(state.document_views(), first + 1000, 0, 1), 0U);
}

TEST_F(FindDialogTest, CtrlFOpensTheWorkingTabsWithTheWordAtTheCaret) {
    set_text(first, "alpha beta alpha");
    // Position 2 is inside the first "alpha" and nothing is selected, so the search text has to
    // come from the word around the caret.
    view(first).SendScintilla(Sci::SCI_GOTOPOS, 2ul);
    view(first).setFocus();
    QTest::keyClick(&view(first), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(state.cells().find_window.peek());
    EXPECT_EQ(status(), "Find open");
    // The cell and the field are checked separately: the cell is what the commands read, the field
    // is what the user sees.
    EXPECT_EQ(cells().find_text.peek(), "alpha");
    EXPECT_EQ(field("find_what_text").text().toStdString(), "alpha");
    EXPECT_EQ(dialog().windowTitle().toStdString(), "Find \u2014 Quillmark");
    auto* tabs = dialog().findChild<QTabBar*>(QStringLiteral("find_dialog_tabs"));
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Find");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Replace");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "Find in Files");
    EXPECT_EQ(tabs->tabText(4).toStdString(), "Mark");
    // A bare total, because no match is current yet; after a Find Next the counter shows place and
    // total instead.
    EXPECT_EQ(label("match_counter"), "2 matches");
    EXPECT_EQ(dialog().size(), QSize(find_dialog_width, find_dialog_height));

    // Options: ●/○ labels, enablement by mode.
    EXPECT_EQ(button("match_case").text().toStdString(), "\u25CB Match case");
    button("match_case").click();
    EXPECT_TRUE(cells().match_case.peek());
    EXPECT_EQ(button("match_case").text().toStdString(), "\u25CF Match case");
    // The mode decides which options apply: regex turns off whole word and backward and allows the
    // dot option. Extended, further down, gives backward back, takes the dot option away and keeps
    // whole word off.
    button("regex").click();
    EXPECT_FALSE(button("whole_word").isEnabled());
    EXPECT_FALSE(button("backward_direction").isEnabled());
    EXPECT_TRUE(button("dot_matches_newline").isEnabled());
    button("extended").click();
    EXPECT_FALSE(button("whole_word").isEnabled());
    EXPECT_TRUE(button("backward_direction").isEnabled());
    EXPECT_FALSE(button("dot_matches_newline").isEnabled());

    // Ctrl+H switches the same window to Replace.
    QWidget* before = &dialog();
    open_find_dialog(state, FindDialogTab::replace);
    EXPECT_EQ(&dialog(), before);
    EXPECT_EQ(status(), "Replace open");
    EXPECT_EQ(dialog().windowTitle().toStdString(), "Replace \u2014 Quillmark");
    EXPECT_TRUE(button("Replace: Replace All").isVisible());
    EXPECT_FALSE(button("Find: Count").isVisible());

    // Escape in a field closes the dialog.
    field("find_what_text").setFocus();
    QTest::keyClick(&field("find_what_text"), Qt::Key_Escape);
    EXPECT_FALSE(state.cells().find_window.peek());
    EXPECT_FALSE(cells().dialog_open.peek());
    // The status names the tab that was showing when the dialog closed, here Replace, not the one
    // it was first opened on.
    EXPECT_EQ(status(), "Replace hidden");
}

TEST_F(FindDialogTest, FindNextCountAndTheCounter) {
    // Ten dots, "ab" at 10..12, eight dots, "ab" at 20..22: the positions expected below.
    set_text(first, "..........ab........ab....");
    view(first).SendScintilla(Sci::SCI_GOTOPOS, 0ul);
    open_find_dialog(state, FindDialogTab::find);
    // Goes through the field and not the cell, so it also covers the way from typed text to the
    // cell and on to the counter.
    field("find_what_text").setText(QStringLiteral("ab"));
    EXPECT_EQ(cells().find_text.peek(), "ab");
    EXPECT_EQ(label("match_counter"), "2 matches");
    button("Find: Find Next").click();
    EXPECT_EQ(status(), "Match 1 of 2");
    EXPECT_EQ(selection(first), (std::pair{10l, 12l}));
    EXPECT_EQ(label("match_counter"), "1/2");
    // Ctrl+Enter in the field runs the primary action.
    QTest::keyClick(&field("find_what_text"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(status(), "Match 2 of 2");
    EXPECT_EQ(selection(first), (std::pair{20l, 22l}));
    // Moving the caret does not change where Find continues; wrap around comes back to the first.
    view(first).SendScintilla(Sci::SCI_GOTOPOS, 0ul);
    // Nothing follows the current match at 20..22, so the search wraps to 10..12.
    find_in_document(state, SearchDirection::forward, false);
    EXPECT_EQ(selection(first), (std::pair{10l, 12l}));
    // Wrap around starts on, so this click turns it off. The first search after it moves from
    // 10..12 to 20..22, and the second finds nothing beyond and does not come back.
    button("wrap_around").click();
    find_in_document(state, SearchDirection::forward, false);
    find_in_document(state, SearchDirection::forward, false);
    EXPECT_EQ(status(), "No matches");
    // Count covers the whole document and does not depend on the place reached or on wrap around.
    button("Find: Count").click();
    EXPECT_EQ(status(), "Count: 2 matches");
    // The Find what history remembers the text once.
    EXPECT_EQ(cells().find_history.peek(), std::vector<std::string>{"ab"});
    EXPECT_EQ(state.handles.settings.settings.search_history.find, std::vector<std::string>{"ab"});

    // An empty Find what.
    field("find_what_text").setText(QString());
    // With nothing to search for the counter shows a dash, not a count of zero.
    EXPECT_EQ(label("match_counter"), "\u2014");
    button("Find: Find Next").click();
    EXPECT_EQ(status(), "Enter text to find");
}

TEST_F(FindDialogTest, RefusedFieldTextIsRestored) {
    open_find_dialog(state, FindDialogTab::find);
    field("find_what_text").setText(QStringLiteral("ok"));
    // Inserts straight into the field's document, past the paste check, so the field briefly holds
    // text that the cell refuses. The cell keeps the last accepted "ok".
    field("find_what_text").SendScintilla(Sci::SCI_INSERTTEXT, 1ul, "\r");
    EXPECT_EQ(status(), "Find what contains a lone carriage return; use LF, CRLF, or the visible \\r escape");
    EXPECT_EQ(cells().find_text.peek(), "ok");
    // The field is put back by deferred work, so this must run before the comparison. Scintilla
    // does not let a document be changed from within its own modification notification.
    run_deferred();
    EXPECT_EQ(field("find_what_text").text().toStdString(), "ok");
    // A paste that would hold a lone CR is refused and changes nothing.
    QApplication::clipboard()->setText(QStringLiteral("x\ry"));
    field("find_what_text").setFocus();
    // Unlike the direct insert above, a refused paste never reaches the field, so no deferred
    // restore has to run before the next paste.
    QTest::keyClick(&field("find_what_text"), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(status(), "Find what contains a lone carriage return; use LF, CRLF, or the visible \\r escape");
    EXPECT_EQ(cells().find_text.peek(), "ok");
    // A pasted CRLF stays as it is.
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2"));
    QTest::keyClick(&field("find_what_text"), Qt::Key_V, Qt::ControlModifier);
    // The paste lands behind the "ok" that was put back, and the line break keeps both its bytes.
    EXPECT_EQ(cells().find_text.peek(), "ok1\r\n2");
}

// The history lists: the keys of an open list, one list open at a time, the list over what lies
// below its field, the history button's keys, and the placeholders of empty fields.
TEST_F(FindDialogTest, HistoryListsKeysAndPlaceholders) {
    cells().find_history.set({"c", "b", "a"});
    // An empty text is a real entry of the replacement history, since replacing with nothing is a
    // valid replacement. The list has to show it in some readable way.
    cells().replace_history.set({"", "r"});
    cells().find_text.set("b");
    open_find_dialog(state, FindDialogTab::replace);
    auto* find_list = dialog().findChild<QListWidget*>(QStringLiteral("find_history_list"));
    auto* replace_list = dialog().findChild<QListWidget*>(QStringLiteral("replace_history_list"));
    ASSERT_TRUE(find_list && replace_list);
    QsciScintilla& find = field("find_what_text");
    QsciScintilla& replace = field("replace_with_text");
    auto* placeholder = dialog().findChild<QLabel*>(QStringLiteral("replace_with_placeholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text().toStdString(), "Replacement");
    EXPECT_FALSE(dialog().findChild<QLabel*>(QStringLiteral("find_what_placeholder"))->isVisible());

    find.setFocus();
    QTest::keyClick(&find, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(find_list->isVisible());
    EXPECT_EQ(find_list->currentRow(), 1);  // the entry equal to the field's text
    auto* find_field = dialog().findChild<QWidget*>(QStringLiteral("find_what_field"));
    // The list is placed in the dialog's own coordinates, 86 pixels below the top of the field's
    // row, so it lies over the rows beneath and does not push them down.
    EXPECT_EQ(find_list->geometry().topLeft(), find_field->mapTo(&dialog(), QPoint(0, 86)));
    // The height follows the number of entries: 3 * 27 + 2 = 83 pixels for three.
    EXPECT_EQ(find_list->height(), 3 * 27 + 2);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    };
    // From row 1: Up goes to 0 and a second Up stays there, Down goes to 1, Shift+Down also moves,
    // to 2, and a last Down stays at 2. The ends do not wrap, and the keys go to the text field,
    // which keeps the focus while its list is open.
    const Step steps[] = {{Qt::Key_Up, {}, 0},
                          {Qt::Key_Up, {}, 0},
                          {Qt::Key_Down, {}, 1},
                          {Qt::Key_Down, Qt::ShiftModifier, 2},
                          {Qt::Key_Down, {}, 2}};
    for (const Step& step : steps) {
        QTest::keyClick(&find, step.key, step.modifiers);
        EXPECT_EQ(find_list->currentRow(), step.row);
    }
    // Enter with Shift is the text area's: a line break, the list staying open.
    QTest::keyClick(&find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(find_list->isVisible());
    EXPECT_EQ(cells().find_text.peek(), "b\n");
    // Plain Enter takes the current row, 2, which is "a". It replaces the whole field text,
    // including the line break just typed.
    QTest::keyClick(&find, Qt::Key_Return);
    EXPECT_FALSE(find_list->isVisible());
    EXPECT_EQ(cells().find_text.peek(), "a");

    // Opening one list closes the other; an empty replacement is listed by name.
    QTest::keyClick(&find, Qt::Key_Down, Qt::AltModifier);
    // The Find what list is still open at this point, so that opening the other one has something
    // to close.
    replace.setFocus();
    QTest::keyClick(&replace, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(replace_list->isVisible());
    EXPECT_FALSE(find_list->isVisible());
    EXPECT_EQ(replace_list->item(0)->text().toStdString(), "(empty replacement)");
    QTest::keyClick(&replace, Qt::Key_Escape);
    EXPECT_FALSE(replace_list->isVisible());
    EXPECT_TRUE(state.cells().find_window.peek());  // Escape closed the list, not the dialog

    // The history button opens and closes its list, and takes the list keys while it has the focus.
    auto* button = dialog().findChild<QPushButton*>(QStringLiteral("find_history_button"));
    button->click();
    EXPECT_TRUE(find_list->isVisible());
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(find_list->isVisible());

    // Paste needs insert mode.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    // In overwrite mode the paste is refused with a message and the text stays empty. The same key
    // press works again once insert mode is back.
    replace.setOverwriteMode(true);
    replace.setFocus();
    QTest::keyClick(&replace, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(status(), "Search fields require insert mode");
    EXPECT_EQ(cells().replace_text.peek(), "");
    replace.setOverwriteMode(false);
    QTest::keyClick(&replace, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cells().replace_text.peek(), "x");
    // The placeholder belongs to an empty field and goes as soon as there is text.
    EXPECT_FALSE(placeholder->isVisible());
}

TEST_F(FindDialogTest, ReplaceAndReplaceAllAreOneUndoStepEach) {
    set_text(first, "keep\nfoo one\nfoo two\nkeep");
    // Bookmarks are kept as byte offsets of line starts. The lines take 5, 8 and 8 bytes with
    // their breaks, so the last "keep" starts at 21.
    state.document_views().find(first)->styling.bookmarks = {0, 21};  // the two "keep" lines
    open_find_dialog(state, FindDialogTab::replace);
    // Sets the cells and not the fields; the commands read their query from the cells.
    cells().find_text.set("foo");
    cells().replace_text.set("bar");
    // Replace without a current match selects the first one.
    button("Replace: Replace").click();
    EXPECT_EQ(selection(first), (std::pair{5l, 8l}));
    EXPECT_EQ(text(first), "keep\nfoo one\nfoo two\nkeep");
    // Now that 5..8 is the current match, the same button replaces it.
    button("Replace: Replace").click();
    EXPECT_EQ(status(), "Replaced 1 match");
    EXPECT_EQ(text(first), "keep\nbar one\nfoo two\nkeep");
    // One "foo" is left, so Replace All reports a single match as well.
    button("Replace: Replace All").click();
    EXPECT_EQ(status(), "Replaced 1 match");
    EXPECT_EQ(text(first), "keep\nbar one\nbar two\nkeep");
    // The lines outside the replaced span keep their bookmarks.
    EXPECT_EQ(state.document_views().find(first)->styling.bookmarks, (std::set<std::size_t>{0, 21}));
    // A single undo takes back Replace All and leaves the earlier single Replace in place, which
    // shows that they are separate steps.
    view(first).undo();
    state.document_views().buffer(first)->end_edit_step();
    EXPECT_EQ(text(first), "keep\nbar one\nfoo two\nkeep");
    cells().find_text.set("zzz");
    button("Replace: Replace All").click();
    EXPECT_EQ(status(), "No matches to replace");
    // The same replacement was used several times and is listed once.
    EXPECT_EQ(cells().replace_history.peek(), (std::vector<std::string>{"bar"}));
}

TEST_F(FindDialogTest, ReplaceAllInSelectionKeepsTheNewScope) {
    set_text(first, "ab ab ab ab");
    // Selects 3..8, the second and third "ab". The selection is made before the dialog opens, so
    // that there is a scope to remember.
    view(first).SendScintilla(Sci::SCI_SETSEL, 3ul, 8l);
    open_find_dialog(state, FindDialogTab::replace);
    cells().find_text.set("ab");
    cells().replace_text.set("xyz");
    cells().in_selection.set(true);
    button("Replace: Replace All").click();
    EXPECT_EQ(status(), "Replaced 2 matches in selection");
    EXPECT_EQ(text(first), "ab xyz xyz ab");
    // Each of the two replacements adds one byte, so the scope 3..8 becomes 3..10 and the
    // selection shows the new range.
    EXPECT_EQ(selection(first), (std::pair{3l, 10l}));
    // Lets the work that follows the edit finish before the next replacement relies on the
    // remembered scope.
    run_deferred();
    // A second Replace All in selection works on the replaced text.
    cells().find_text.set("xyz");
    cells().replace_text.set("Q");
    button("Replace: Replace All").click();
    EXPECT_EQ(text(first), "ab Q Q ab");
    // An edit since the scope was remembered refuses.
    set_text(first, "changed");
    button("Replace: Replace All").click();
    // "changed" has no match for the query either, but the answer is about the scope: a stale
    // scope is refused before the lack of matches is reported.
    EXPECT_EQ(status(), "Selection changed \u2014 select text and reopen Replace");
}

TEST_F(FindDialogTest, ReplaceAllInOpenDocuments) {
    set_text(first, "x x");
    const DocumentId second = new_document("none");
    const DocumentId locked = new_document("x x x");
    // Set after the text is in place, because the helper edits through the view.
    state.handles.document_store.find_document_entry(locked)->read_only = true;
    open_find_dialog(state, FindDialogTab::replace);
    cells().find_text.set("x");
    cells().replace_text.set("y");
    dialogs->answer = QuestionAnswer::no;
    button("Replace: Replace All in All Opened Documents").click();
    EXPECT_EQ(status(), "Replace All cancelled");
    EXPECT_EQ(text(first), "x x");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Replace All in All Opened Documents");
    // The question counts what would really change: the two matches of the first document. The
    // document without a match and the read-only one with three are left out.
    EXPECT_EQ(dialogs->questions[0].text, "Replace 2 matches in 1 open document?");

    // A document edited while the question is open: nothing changes anywhere.
    dialogs->answer = QuestionAnswer::yes;
    // Runs while the question is shown, after the matches were counted. The Yes that follows was
    // given for another text, so the whole command is called off and not just this document.
    dialogs->during = [&] { set_text(first, "x x x"); };
    button("Replace: Replace All in All Opened Documents").click();
    EXPECT_EQ(status(), "Replace All cancelled: an open document changed while the question was shown");
    EXPECT_EQ(text(first), "x x x");

    // Without this the next click would edit the document during its question again and be
    // cancelled too.
    dialogs->during = nullptr;
    button("Replace: Replace All in All Opened Documents").click();
    // The first document now has three matches, from the edit made during the last question. The
    // read-only one appears here, in the result, although the question did not mention it.
    EXPECT_EQ(status(), "Replace All: 3 matches replaced in 1 document; skipped 3 matches in 1 read-only document");
    EXPECT_EQ(text(first), "y y y");
    EXPECT_EQ(text(second), "none");
    EXPECT_EQ(text(locked), "x x x");
}

TEST_F(FindDialogTest, MarkBookmarksAndCopiesMarkedLines) {
    set_text(first, "a\nfoo\nb\nfoo bar\nc");
    open_find_dialog(state, FindDialogTab::mark);
    cells().find_text.set("foo");
    // The bookmark option starts on, so marking also bookmarks the two lines with a match.
    button("Mark: Mark All").click();
    EXPECT_EQ(status(), "Marked 2 matches and bookmarked matching lines");
    button("Mark: Copy Marked Text").click();
    EXPECT_EQ(status(), "Copied 2 marked lines");
    // Whole lines are copied, "foo bar" and not just its "foo", joined by a line break with none
    // after the last.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "foo\nfoo bar");
    button("Mark: Clear all marks").click();
    button("Mark: Copy Marked Text").click();
    EXPECT_EQ(status(), "No marked lines to copy");
}

TEST_F(FindDialogTest, SelectionSearchesAndTheSearchMenu) {
    set_text(first, "cat dog cat dog cat");
    // Position 1 is inside the first "cat". Ctrl+F3 makes that word the stored query and moves on
    // to the next one at 8..11.
    view(first).SendScintilla(Sci::SCI_GOTOPOS, 1ul);
    view(first).setFocus();
    QTest::keyClick(&view(first), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(cells().find_text.peek(), "cat");
    EXPECT_EQ(status(), "Match 2 of 3");
    EXPECT_EQ(selection(first), (std::pair{8l, 11l}));
    // Volatile: the next Find Next still continues from the persistent match.
    view(first).SendScintilla(Sci::SCI_SETSEL, 4ul, 7l);
    // The last argument asks for the volatile kind. It goes from "dog" at 4..7 to the one at
    // 12..15, the second of two, and leaves the stored query "cat" alone.
    search_selected_text(state, state, SearchDirection::forward, true);
    EXPECT_EQ(status(), "Volatile match 2 of 2 \u2014 persistent Find query unchanged");
    EXPECT_EQ(cells().find_text.peek(), "cat");
    // F3 goes on with "cat" from 8..11 to 16..19, the third of three.
    QTest::keyClick(&view(first), Qt::Key_F3);
    EXPECT_EQ(status(), "Match 3 of 3");
    QTest::keyClick(&view(first), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(status(), "Match 2 of 3");

    QMenu* search = nullptr;
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Search")) search = menu;
    }
    ASSERT_NE(search, nullptr);
    const auto rows = [](QMenu& menu) {
        // Sent by hand so that anything the menu refreshes on opening is up to date without a
        // popup being shown.
        emit menu.aboutToShow();
        QStringList labels;
        for (QAction* action : menu.actions()) labels << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return labels;
    };
    // Every chord of the menu is fixed, written into its label; the bookmark rows show the chords
    // in force.
    const QStringList labels = rows(*search);
    EXPECT_EQ(labels,
              (QStringList{"Find\u2026    Ctrl+F", "Find in Files\u2026    Ctrl+Shift+F",
                           "Incremental Search    Ctrl+Alt+I", "Find Next    F3", "Find Previous    Shift+F3", "—",
                           "Select and Find Next    Ctrl+F3", "Select and Find Previous    Ctrl+Shift+F3",
                           "Find (Volatile) Next    Ctrl+Alt+F3", "Find (Volatile) Previous    Ctrl+Alt+Shift+F3", "—",
                           "Replace\u2026    Ctrl+H", "Go To\u2026    Ctrl+G", "Go to Matching Brace    Ctrl+B",
                           "Select Matched Brace Pair    Ctrl+Alt+B", "—", "Bookmark"}));
    // Bookmark is the last row, and its action carries the submenu.
    QMenu* bookmarks = search->actions().back()->menu();
    ASSERT_NE(bookmarks, nullptr);
    EXPECT_EQ(rows(*bookmarks), (QStringList{"Toggle Bookmark    Ctrl+F2", "Next Bookmark    F2",
                                             "Previous Bookmark    Shift+F2", "Clear All Bookmarks"}));
}

TEST_F(FindDialogTest, LargeDocumentsAreSearchedOnTheWorker) {
    // With a limit of 0 even this text of 19 bytes goes to the worker, so a test needs no large
    // document.
    find_session(state).async_limit = 0;
    set_text(first, "one two one two one");
    open_find_dialog(state, FindDialogTab::find);
    const std::string before = label("match_counter");
    // No event is handled between this and the next check, so an answer of the worker cannot slip
    // in however fast it is.
    cells().find_text.set("one");
    // The counter keeps its text until the worker answers.
    EXPECT_EQ(label("match_counter"), before);
    // qWaitFor runs the event loop while it waits, which the worker's answer needs to arrive. The
    // ten seconds are an upper bound and not a delay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return label("match_counter") == "3 matches"; }, 10'000));
    find_in_document(state, SearchDirection::forward, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Match 1 of 3"; }, 10'000));
    EXPECT_EQ(selection(first), (std::pair{0l, 3l}));
    // A result for a text edited in the meantime is dropped.
    find_in_document(state, SearchDirection::forward, false);
    // The edit follows the request with no event handled between them, so the answer is sure to
    // belong to the older text.
    set_text(first, "one");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Search result dropped: the document changed"; }, 10'000));
}

TEST_F(FindDialogTest, LaterFindsOnTheWorkerKeepTheTruePlaceUntilTheTextChanges) {
    find_session(state).async_limit = 0;
    set_text(first, "one two one two one");
    cells().find_text.set("one");
    // One call of find_in_document with what it must lead to; `restart` is passed on as its third
    // argument.
    struct Press {
        SearchDirection direction;
        bool restart;
        std::string status;
        std::pair<long, long> selection;
    };
    // Plays the presses in order, each one starting from where the last ended. A failed ASSERT
    // leaves this lambda but not the test around it.
    const auto run = [&](const std::vector<Press>& presses) {
        for (const Press& press : presses) {
            // A marker that no search reports. Without it the wait below could not tell a new
            // answer from an old status with the same text.
            state.cells().status_text.set("-");
            find_in_document(state, press.direction, press.restart);
            ASSERT_TRUE(QTest::qWaitFor([&] { return status() != "-"; }, 10'000));
            EXPECT_EQ(status(), press.status);
            EXPECT_EQ(selection(first), press.selection) << press.status;
        }
    };
    const auto forward = SearchDirection::forward, backward = SearchDirection::backward;
    // "one" stands at 0, 8 and 16. Going backward from the first wraps to the third, which the
    // search must number as 3 and not as 1, though it is the first match it meets on that way.
    run({{forward, false, "Match 1 of 3", {0, 3}},
         {backward, false, "Match 3 of 3", {16, 19}},
         {backward, false, "Match 2 of 3", {8, 11}},
         {forward, false, "Match 3 of 3", {16, 19}},
         {forward, true, "Match 1 of 3", {0, 3}}});
    // A new revision is counted again: the places of the old text are not reused.
    set_text(first, "one one two one two one");
    // The new text has "one" at 0, 4, 12 and 20. Totals left from the old text would still say 3,
    // and 12..15 would have no place at all.
    run({{forward, true, "Match 1 of 4", {0, 3}},
         {backward, false, "Match 4 of 4", {20, 23}},
         {backward, false, "Match 3 of 4", {12, 15}}});
}

// With the dialog open, each Find Next on the worker shows its place in the counter as the match
// is revealed, from the count that found it; after an edit the counter is a fresh tally again.
TEST_F(FindDialogTest, FindNextAnswersTheCounterFromTheMatchItFound) {
    find_session(state).async_limit = 0;
    set_text(first, "one two one two one");
    open_find_dialog(state, FindDialogTab::find);
    cells().find_text.set("one");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("match_counter") == "3 matches"; }, 10'000));
    // The yardstick: counts the whole text anew on the test's own thread, from the dialog's
    // present values and the last match, without using anything kept from earlier counts. Both
    // layers of the query result are dereferenced, so the query has to be valid and not empty.
    const auto fresh_tally = [&] {
        const auto query = **build_find_query(find_dialog_values(find_cells(state)));
        const auto last = cells().last_search_match.peek();
        std::optional<SearchMatch> current;
        if (last) current = SearchMatch{last->start, last->end};
        return match_counter_text(
            tally_matches(query, TextSource(state.document_views().buffer(first)->rope()), current));
    };
    // Waits for the find itself by way of the status marker, and not for the counter, so the
    // checks after it see the counter as it stands when the match is shown.
    const auto press = [&] {
        state.cells().status_text.set("-");
        find_in_document(state, SearchDirection::forward, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() != "-"; }, 10'000));
    };
    // The fourth press wraps from the last match to the first.
    for (const char* expected : {"1/3", "2/3", "3/3", "1/3"}) {
        press();
        // Already there when the match shows: no count of the document is waited for.
        EXPECT_EQ(label("match_counter"), expected);
        EXPECT_EQ(label("match_counter"), fresh_tally());
    }
    set_text(first, "two one one two one one");
    // Compared with a fresh count and not with a fixed text, as the expected form depends on
    // whether a last match is still kept after the edit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label("match_counter") == fresh_tally(); }, 10'000));
    // The text has four matches, so five presses visit each of them and wrap at least once.
    for (int i = 0; i < 5; ++i) {
        press();
        EXPECT_EQ(label("match_counter"), fresh_tally());
    }
}

// The counter places the current match from the checkpoints of the last count of the query in
// the revision: right away, and with the figures a fresh count gives, through edits that move,
// add and remove matches, ranges that are no match, a changed option and Find Next.
TEST_F(FindDialogTest, TheCounterFromTheLastCountEqualsAFreshCountAfterEdits) {
    find_session(state).async_limit = 0;
    std::string start;
    for (int i = 0; i < 40; ++i) start += i % 3 == 0 ? "One \u00e9two one\n" : "one two\n";
    set_text(first, start);
    open_find_dialog(state, FindDialogTab::find);
    cells().find_text.set("one");
    const auto rope = [&] { return state.document_views().buffer(first)->rope(); };
    const auto fresh_tally = [&] {
        const auto query = **build_find_query(find_dialog_values(find_cells(state)));
        const auto last = cells().last_search_match.peek();
        std::optional<SearchMatch> current;
        if (last) current = SearchMatch{last->start, last->end};
        return match_counter_text(tally_matches(query, TextSource(rope()), current));
    };
    // Waits until the counter agrees with a full count. It has to come before place_all, which
    // expects the count of the present text and query to be finished.
    const auto settled = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return label("match_counter") == fresh_tally(); }, 10'000))
            << label("match_counter") << " against " << fresh_tally();
    };
    // Every match in turn and a range beside each, placed at once from the count just made.
    const auto place_all = [&] {
        const auto query = **build_find_query(find_dialog_values(find_cells(state)));
        std::vector<SearchMatch> matches;
        // Returning true asks for the next match; the list thus gets all of them.
        visit_all_matches(query, TextSource(rope()), [&](SearchMatch match) {
            matches.push_back(match);
            return true;
        });
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(matches.empty());
        for (const SearchMatch& match : matches) {
            // The second range is the match moved on by one byte, which is no match itself. Each
            // line ends in a line break, so end + 1 still lies within the text.
            for (const SearchMatch range : {match, SearchMatch{match.start + 1, match.end + 1}}) {
                cells().last_search_match.set(LastSearchMatch{first, range.start, range.end});
                // Checked straight after the cell is set, with no event handled between, so the
                // figure cannot come from a new count on the worker.
                EXPECT_EQ(label("match_counter"), fresh_tally()) << range.start;
            }
        }
    };
    // Removes, then inserts, at the same byte position and closes the undo step. With `removed` at
    // 0 the first call changes nothing.
    const auto edit = [&](std::size_t position, std::size_t removed, const char* inserted) {
        view(first).SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(position),
                                  static_cast<long>(removed));
        view(first).SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(position), inserted);
        state.document_views().buffer(first)->end_edit_step();
    };
    settled();
    place_all();
    edit(0, 0, "one one ");  // two matches before all others
    settled();
    place_all();
    // The text now has 412 bytes. The first line break from 206 on is at 209, so bytes 210..222
    // go: the whole line "one two" with its break, and "One " from the start of the next line.
    // That takes out two matches, and those behind move forward by 12.
    edit(rope().to_string().find('\n', rope().size() / 2) + 1, 12, "");  // matches cut and removed mid-text
    settled();
    place_all();
    // The query changes while the text stays the same. The lines beginning with "One" lose a
    // match, so the earlier count no longer fits and a new one has to arrive first.
    cells().match_case.set(true);
    settled();
    place_all();
    // Clears the range left by place_all, so that Find Next starts without a current match.
    cells().last_search_match.set(std::nullopt);
    for (int i = 0; i < 4; ++i) {
        state.cells().status_text.set("-");
        find_in_document(state, SearchDirection::forward, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status() != "-"; }, 10'000));
        EXPECT_EQ(label("match_counter"), fresh_tally());
    }
}

TEST_F(FindDialogTest, TransparencyFollowsTheFocus) {
    open_find_dialog(state, FindDialogTab::find);
    // Sets the cell that stands for the focus, so the test does not depend on the window system
    // really moving it.
    cells().dialog_focused.set(false);
    EXPECT_NEAR(dialog().windowOpacity(), 150 / 255.0, 0.01);
    // 150 / 255 is 0.588, shown as 59 percent.
    EXPECT_EQ(label("opacity_label"), "59% opacity");
    cells().dialog_focused.set(true);
    EXPECT_NEAR(dialog().windowOpacity(), 1.0, 0.01);
    // The dialog still counts as focused here, so its being see-through comes from the mode
    // "always" alone.
    button("transparency_always").click();
    EXPECT_NEAR(dialog().windowOpacity(), 150 / 255.0, 0.01);
    EXPECT_EQ(state.handles.settings.settings.search_transparency.mode, SearchTransparencyMode::always);
    button("transparency").click();
    // Switching transparency off makes the dialog opaque even though the mode chosen before was
    // "always".
    EXPECT_NEAR(dialog().windowOpacity(), 1.0, 0.01);
}

TEST_F(FindDialogTest, IncrementalSearchAppliesOnlyCurrentResults) {
    set_text(first, "find me, find you, find us");
    // The matches are at 0, 9 and 19. The search starts from the caret at 5, so the first one
    // found is the second of three.
    view(first).SendScintilla(Sci::SCI_GOTOPOS, 5ul);
    view(first).setFocus();
    QTest::keyClick(&view(first), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(cells().incremental_open.peek());
    EXPECT_EQ(status(), "Incremental Search open");
    auto* bar = window.findChild<QToolBar*>(QStringLiteral("incremental_search_toolbar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    cells().incremental_text.set("fin");
    // Both requests are made before any event is handled. Just the answer for "find" may be
    // applied; one for "fin" arriving later would be out of date.
    cells().incremental_text.set("find");  // supersedes the first request
    EXPECT_TRUE(QTest::qWaitFor([&] { return cells().incremental_status.peek() == "Match 2 of 3"; }, 10'000));
    EXPECT_EQ(selection(first), (std::pair{9l, 13l}));
    // A step among results that are still valid moves at once, so no wait is needed before the
    // check.
    step_incremental_search_match(state, SearchDirection::forward);
    EXPECT_EQ(cells().incremental_status.peek(), "Match 3 of 3");
    step_incremental_search_match(state, SearchDirection::forward);  // wraps
    EXPECT_EQ(cells().incremental_status.peek(), "Match 1 of 3");
    // After an edit a step searches again instead of moving.
    set_text(first, "find find");
    // The matches are now at 0 and 5. Starting again from 5 gives the second of two; a search from
    // the top would give the first.
    step_incremental_search_match(state, SearchDirection::forward);
    // Searched again from where the bar started.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cells().incremental_count.peek() == "2 / 2"; }, 10'000));
    // A query without matches: a step finds nothing and says so without a count.
    cells().incremental_text.set("zzz");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cells().incremental_status.peek() == "No matches"; }, 10'000));
    for (const SearchDirection direction : {SearchDirection::forward, SearchDirection::backward}) {
        step_incremental_search_match(state, direction);
        EXPECT_EQ(cells().incremental_status.peek(), "No matches");
        EXPECT_EQ(status(), "Incremental Search \u2014 No matches");
    }
    close_incremental_search(state);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(status(), "Incremental Search closed");
}

TEST_F(FindDialogTest, SelectingAWordHighlightsItsOtherWholeWordOccurrences) {
    set_text(first, "alpha beta ALPHA alphabet\nalpha");
    // Fetched anew at each call, so a test sees the highlights as they are at that moment. They
    // are grouped by line, so at(0) holds those of the first line.
    const auto spans = [&] { return state.document_views().find(first)->styling.syntax.smart_highlight_spans(); };
    view(first).SendScintilla(Sci::SCI_SETSEL, 0ul, 5l);
    // Raised by hand to announce the changed selection, which is what makes the highlights be
    // worked out again.
    state.cells().caret_revision.update([](std::uint64_t& value) { ++value; });
    ASSERT_EQ(spans().size(), 2u);
    ASSERT_EQ(spans().at(0).size(), 1u);  // ALPHA, not the selection itself nor alphabet
    // The other "alpha" differs in case and still counts, at byte 11; "alphabet" is left out
    // because it is a longer word.
    EXPECT_EQ(spans().at(0)[0].start, 11u);
    EXPECT_EQ(spans().at(1).size(), 1u);
    // Switching smart highlighting off clears them without a selection change.
    state.handles.settings.settings.highlighting.smart_enabled = false;
    // The setting was written directly, which nobody is told about; raising the revision makes the
    // highlighter look at it again.
    state.cells().settings_revision.update([](std::uint64_t& value) { ++value; });
    EXPECT_TRUE(spans().empty());
}

// Every value of the dialog as a fresh start has it, and how its options read: the folder
// options and the transparency come from the settings, everything else has its start value.
TEST(FindDialogStart, EveryValueHasItsStartValue) {
    // Has its own window instead of the fixture's, because the settings must be in place before
    // the window is built from them.
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    Settings& settings = launch.profile.profile.settings;
    settings.file_search = {"build;.git", true, false};
    settings.search_transparency = {false, SearchTransparencyMode::always, 120};
    // The launch state is moved into the window, so `settings`, which refers into it, must not be
    // used from here on.
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    const FindSignals& cells = find_cells(state);
    // The error_code form gives an empty path on failure and does not throw.
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    const auto on = [](bool value) { return std::string(value ? "on" : "off"); };
    // Each row pairs what was read with what is expected, and both carry the name of the value, so
    // a failed comparison prints which one it was.
    const std::pair<std::string, std::string> values[][2] = {
        {{"tab", std::string(find_dialog_tab_label(cells.tab.peek()))}, {"tab", "Find"}},
        {{"find_text", cells.find_text.peek()}, {"find_text", ""}},
        {{"replace_text", cells.replace_text.peek()}, {"replace_text", ""}},
        {{"search_mode", std::string(search_mode_name(cells.search_mode.peek()))}, {"search_mode", "normal"}},
        {{"match_case", on(cells.match_case.peek())}, {"match_case", "off"}},
        {{"whole_word", on(cells.whole_word.peek())}, {"whole_word", "off"}},
        {{"wrap_around", on(cells.wrap_around.peek())}, {"wrap_around", "on"}},
        {{"backward_direction", on(cells.backward_direction.peek())}, {"backward_direction", "off"}},
        {{"dot_matches_newline", on(cells.dot_matches_newline.peek())}, {"dot_matches_newline", "off"}},
        {{"in_selection", on(cells.in_selection.peek())}, {"in_selection", "off"}},
        {{"bookmark_line", on(cells.bookmark_line.peek())}, {"bookmark_line", "on"}},
        {{"replace_scope", on(cells.replace_scope.peek().has_value())}, {"replace_scope", "off"}},
        {{"last_search_match", on(cells.last_search_match.peek().has_value())}, {"last_search_match", "off"}},
        {{"search_directory", cells.search_directory.peek()}, {"search_directory", current}},
        {{"search_filters", cells.search_filters.peek()},
         {"search_filters", "*.txt;*.md;*.rs;*.toml;*.json;*.py;*.js;*.xml;*.yaml;*.yml;*.log"}},
        {{"search_excluded_folders", cells.search_excluded_folders.peek()}, {"search_excluded_folders", "build;.git"}},
        {{"respect_gitignore", on(cells.respect_gitignore.peek())}, {"respect_gitignore", "on"}},
        {{"skip_binary_files", on(cells.skip_binary_files.peek())}, {"skip_binary_files", "off"}},
        {{"search_subfolders", on(cells.search_subfolders.peek())}, {"search_subfolders", "on"}},
        {{"project_panel_choices", on(cells.project_panel_choices.peek()[0]) +
                                       on(cells.project_panel_choices.peek()[1]) +
                                       on(cells.project_panel_choices.peek()[2])},
         {"project_panel_choices", "ononon"}},
        {{"file_search_status", cells.file_search_status.peek()}, {"file_search_status", "Not running"}},
        {{"transparency", on(cells.transparency.peek().enabled) +
                              std::to_string(static_cast<int>(cells.transparency.peek().mode)) +
                              std::to_string(cells.transparency.peek().alpha)},
         {"transparency", "off1120"}},
    };
    // The transparency row is three values in one text: "off" for disabled, 1 for the mode
    // "always" and 120 for the alpha.
    for (const auto& [got, expected] : values) EXPECT_EQ(got, expected);

    // The options as the dialog draws them, on every tab that shows them.
    open_find_dialog(state, FindDialogTab::find_in_files);
    QWidget& dialog = *state.cells().find_window.peek().data();
    // Found by name, also where the open tab hides them: the project panel option is not part of
    // Find in Files. It is drawn with an empty circle and (0) although its stored choice starts
    // on, so its label does not depend on that choice alone.
    const std::pair<const char*, const char*> labels[] = {
        {"whole_word", "\u25CB Match whole word only"},
        {"match_case", "\u25CB Match case"},
        {"normal", "\u25CF Normal"},
        {"extended", "\u25CB Extended"},
        {"regex", "\u25CB Regular expression"},
        {"dot_matches_newline", "\u25CB . matches newline"},
        {"search_subfolders", "\u25CF In all subfolders"},
        {"respect_gitignore", "\u25CF Respect nested .gitignore"},
        {"skip_binary_files", "\u25CB Skip binary files"},
        {"transparency", "\u25CB Transparency"},
        {"transparency_on_losing_focus", "\u25CB On losing focus"},
        {"transparency_always", "\u25CF Always"},
        {"project_panel_1", "\u25CB Project Panel 1 (0)"},
    };
    for (const auto& [name, text] : labels) {
        auto* option = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(option, nullptr) << name;
        EXPECT_EQ(option->text().toStdString(), text) << name;
    }
    open_find_dialog(state, FindDialogTab::mark);
    for (const auto& [name, text] :
         {std::pair{"wrap_around", "\u25CF Wrap around"}, std::pair{"bookmark_line", "\u25CF Bookmark line"}}) {
        EXPECT_EQ(dialog.findChild<QPushButton*>(QString::fromLatin1(name))->text().toStdString(), text) << name;
    }
    open_find_dialog(state, FindDialogTab::find);
    for (const auto& [name, text] : {std::pair{"backward_direction", "\u25CB Backward direction"},
                                     std::pair{"in_selection", "\u25CB In selection"}}) {
        EXPECT_EQ(dialog.findChild<QPushButton*>(QString::fromLatin1(name))->text().toStdString(), text) << name;
    }
    // There is no fixture here to close the dialog, so the test does it before the window goes.
    dialog.close();
}

// Overtype is a modal editing mode: a selection made in it is not searched for, highlighted or
// taken by Incremental Search.
TEST_F(FindDialogTest, OvertypeModeKeepsSelectionsOutOfTheSearches) {
    set_text(first, "alpha beta alpha");
    const auto spans = [&] { return state.document_views().find(first)->styling.syntax.smart_highlight_spans(); };
    view(first).SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
    view(first).SendScintilla(Sci::SCI_SETSEL, 0ul, 5l);
    // The selection of "alpha" is announced as in the highlighting test; with insert mode on it
    // would highlight the other "alpha".
    state.cells().caret_revision.update([](std::uint64_t& value) { ++value; });
    EXPECT_TRUE(spans().empty());
    search_selected_text(state, state, SearchDirection::forward, true);
    EXPECT_EQ(status(), "Selection search requires insert mode");
    // The refused search leaves the selection as it was instead of moving to the second "alpha".
    EXPECT_EQ(selection(first), (std::pair{0l, 5l}));
    open_incremental_search(state);
    // The bar opens, but with an empty field, as the selected word is not taken over.
    EXPECT_EQ(cells().incremental_text.peek(), "");
    EXPECT_EQ(cells().incremental_status.peek(), "Type to search");
    close_incremental_search(state);

    view(first).SendScintilla(Sci::SCI_SETOVERTYPE, 0ul);
    // Back in insert mode the selection made earlier is still there, so announcing it is enough:
    // the second "alpha", at 11..16, is highlighted and then found.
    state.cells().caret_revision.update([](std::uint64_t& value) { ++value; });
    ASSERT_EQ(spans().size(), 1u);
    EXPECT_EQ(spans().at(0)[0].start, 11u);
    search_selected_text(state, state, SearchDirection::forward, true);
    EXPECT_EQ(selection(first), (std::pair{11l, 16l}));
}

// The Exclude folders text and the two folder options, typed and chosen in the dialog, are stored
// in the settings file by every way of closing it, though no search ran.
TEST(FindDialogClose, StoresTheFolderFiltersWhateverClosesIt) {
    // Declared before the window and therefore destroyed after it, so the directory object is
    // there for as long as the window may write its settings.
    const quillmark::testing::ScratchDir profile;
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings_path = profile / "settings.json";
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    // The button's object name ends in the number of its enum value.
    QWidget* toolbar_find = window.root_view().toolbar->findChild<QWidget*>(
        QStringLiteral("toolbar_button_%1").arg(static_cast<int>(ToolbarButton::find)));
    ASSERT_NE(toolbar_find, nullptr);

    // One way of closing the dialog. `how` also goes into the typed folder text, and `status` is
    // what the status bar must say afterwards; it names the tab that was showing.
    struct Case {
        const char* how;
        std::function<void(QWidget& dialog)> close;
        const char* status = "Find in Files hidden";
    };
    const std::vector<Case> cases = {
        {"Close button",
         [](QWidget& dialog) {
             QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("find_dialog_close")), Qt::LeftButton);
         }},
        {"title bar",
         [](QWidget& dialog) {
             // What the window system sends when its close button is pressed.
             QCloseEvent close;
             // Sent to the native window handle and not to the widget, so the close takes the
             // route through Qt's window layer.
             QApplication::sendEvent(dialog.windowHandle(), &close);
         }},
        {"toolbar Find button",
         [&](QWidget&) {
             // Makes Find the current tab first, so that the toolbar's Find button hides the
             // dialog. The filters are thus stored even when the tab they were typed on is no
             // longer the one showing.
             switch_find_dialog_tab(state, FindDialogTab::find);
             QTest::mouseClick(toolbar_find, Qt::LeftButton);
         },
         "Find hidden"},
        {"Escape",
         [](QWidget& dialog) {
             auto* field = dialog.findChild<QsciScintilla*>(QStringLiteral("find_what_text"));
             field->setFocus();
             QTest::keyClick(field, Qt::Key_Escape);
         }},
    };
    // Followed by hand through the rounds: the cases share one window, and each round flips the
    // options that the round before has stored.
    bool gitignore = state.handles.settings.settings.file_search.respect_gitignore;
    bool skip_binary = state.handles.settings.settings.file_search.skip_binary_files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        open_find_dialog(state, FindDialogTab::find_in_files);
        QWidget* dialog = state.cells().find_window.peek().data();
        ASSERT_NE(dialog, nullptr);
        auto* excluded = dialog->findChild<QLineEdit*>(QStringLiteral("search_excluded_folders"));
        excluded->clear();
        // Differs in each round, so neither the settings nor the file can pass with what an
        // earlier way of closing has stored.
        const std::string typed = std::string(".git;build;") + c.how;
        QTest::keyClicks(excluded, QString::fromStdString(typed));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("respect_gitignore")), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("skip_binary_files")), Qt::LeftButton);
        gitignore = !gitignore;
        skip_binary = !skip_binary;
        c.close(*dialog);
        // A close may be completed by the event loop, so the test waits until the dialog is gone
        // before it looks at the settings.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.cells().find_window.peek(); }, 5000));
        const FileSearchPreferences expected{typed, gitignore, skip_binary};
        EXPECT_EQ(state.handles.settings.settings.file_search, expected);
        // The file is written apart from the settings in memory, so the pending writes must be
        // finished before it is read.
        wait_for_settings_writes(state);
        // Read back from disk, which shows that the values were written and not just kept in
        // memory.
        const auto stored = load_settings(profile / "settings.json");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->file_search, expected);
        EXPECT_EQ(state.cells().status_text.peek(), c.status);
    }
}

}  // namespace
}  // namespace quillmark::app
