// The Edit menu's text commands on a real editor view: each command against a marked text (carets
// "‸", selections «…»), its status text, the selection it leaves and one undo step back; the
// refusals of the frame; line endings, read-only and path copies on real files; the chords; and
// the menu's labels in three states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <ctime>
#include <functional>

#include "commands/menu_items.hpp"
#include "editing/checkpoint_commands.hpp"
#include "editing/clipboard_commands.hpp"
#include "editing/column_editor_window.hpp"
#include "editing/document_edit_commands.hpp"
#include "editing/line_operation_command.hpp"
#include "editing/text_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/edit_outcome.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "menus/edit_menu.hpp"
#include "quillmark/editing/selection_markup.hpp"
#include "quillmark/files/encoding_conversion.hpp"
#include "quillmark/startup/command_line.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// Starts from the default settings rather than a stored profile. An empty list leaves
// launch_targets unset instead of setting an empty one, and the window then comes up with one
// document of its own, which is what EditWindow waits for.
LaunchState launch_with(std::vector<std::filesystem::path> files) {
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    if (!files.empty()) launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// A real main window with shortcuts for the tests. The constructor returns once the launch
// documents have arrived, and the helpers then work on the one document that was active at that
// moment.
class EditWindow {
public:
    // The initialisers run in the order the members are declared, not in the order written here.
    // files.size() is therefore read before std::move empties the vector, and state is bound after
    // the window that owns it exists.
    explicit EditWindow(std::vector<std::filesystem::path> files = {})
        : expected_documents(files.empty() ? 1 : files.size()),
          window(main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light),
                 launch_with(std::move(files))),
          state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Chords sent with QTest::keyClick reach Qt's shortcut handling only in an active window,
        // so showing the window is not enough.
        QApplication::setActiveWindow(&window);
        // Documents may arrive through the event loop after the window is shown, so the count is
        // polled for up to ten seconds. It is an EXPECT because gtest's ASSERT macros return from
        // the function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.documents().size() == expected_documents; }, 10'000));
        // The id is kept for the life of the window. When a test opens further documents, view(),
        // text() and undo's checks through text() still look at this first one, whichever document
        // is active.
        id = *state.handles.document_store.active_id();
    }

    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    // Reads the buffer's rope, not the widget. Text that a test puts in through the widget is
    // therefore also checked to have reached the buffer.
    std::string text() { return state.document_views().buffer(id)->rope().to_string(); }
    std::string status() { return state.cells().status_text.peek(); }
    // Replaces the whole text and then sets the selection, in that order, because the offsets of
    // the parsed selection refer to the new text. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    void set_marked(std::string_view marked) {
        const auto parsed = parse_selection_markup(marked);
        ASSERT_TRUE(parsed) << marked;
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, parsed->text.c_str());
        // Closes the step that SCI_SETTEXT made. Without this the command under test could join
        // the same step, and one undo would go back past the marked text to whatever stood there
        // before.
        state.document_views().buffer(id)->end_edit_step();
        set_editor_selection(view(), parsed->selection);
    }
    // The inverse of set_marked: text and selection come back as one string, so a single
    // comparison catches a wrong edit as well as a misplaced caret.
    std::string marked() { return print_selection_markup(text(), editor_selection(view())); }
    // Drops the result. Tests that expect a refusal call run_builtin_editor_command themselves and
    // check the false it returns.
    void undo() { (void)run_builtin_editor_command(state, ShortcutCommand::undo); }

    // Must stay declared above window: its initialiser reads files, which the initialiser of
    // window moves from.
    std::size_t expected_documents;
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

// gtest builds a new fixture for each test, so every TEST_F starts with its own window holding one
// untitled document, and settings changed through w.state in one test do not carry over to the
// next.
class EditCommandsTest : public ::testing::Test {
protected:
    EditWindow w;
};

// One row of a table test: the markup to start from, the command, and the markup and status
// expected afterwards. In the undo test an empty status means that the status is not compared.
struct EditCase {
    const char* name;
    std::function<void(AppState&)> run;
    const char* before;
    const char* after;
    const char* status;
};

// The two bytes of a line operation: 0 or 1 sort ascending or descending by a key, 2 to 8 the others.
constexpr std::uint8_t sort_descending = 1, remove_duplicates = 2, join_lines = 4;
// The second byte of run_line_operation_code. It has the same value as join_lines, but the two
// travel in different arguments and so do not clash.
constexpr std::uint8_t integers_key = 4;

// Two selections in the first case show why the undo matters: if each selection were a step of its
// own, one undo would bring back only one of them and the text comparison would fail.
TEST_F(EditCommandsTest, EachCommandIsOneUndoStepWithItsStatus) {
    // The inputs are chosen to tell near misses apart. Sorted descending as text, 10, 9, 100 would
    // give 9, 100, 10; as integers it gives 100, 10, 9. Joining turns each line break into one
    // space and keeps the indent, so "a" and "  b" end up three spaces apart. Redaction replaces
    // four characters but leaves the line break between them.
    const EditCase cases[] = {
        {"upper", [](AppState& s) { convert_selection_case(s, TextCaseKind::upper); }, "«ab» c «d»", "«AB» c «D»",
         "Converted 2 selections to UPPERCASE"},
        {"proper blend", [](AppState& s) { convert_selection_case(s, TextCaseKind::proper_blend); },
         "«mcDonald and o'neil»", "«McDonald And O'neil»", "Converted 1 selection to Proper Case (blend)"},
        {"integers descending", [](AppState& s) { run_line_operation_code(s, sort_descending, integers_key); },
         "10\n9\n100‸", "100\n10\n9‸", ""},
        {"remove duplicates", [](AppState& s) { run_line_operation_code(s, remove_duplicates, 0); }, "«a\nb\na\nc»",
         "«a\nb\nc»", ""},
        {"join", [](AppState& s) { run_line_operation_code(s, join_lines, 0); }, "«a\n  b\nc»\nd", "«a   b c»\nd", ""},
        {"trim trailing", [](AppState& s) { run_blank_operation(s, BlankOperation::trim_trailing); }, "a  \nb \t‸",
         "a\nb‸", "Trimmed trailing spaces across 2 lines"},
        {"redact", [](AppState& s) { redact_selection(s, RedactionMask::full_block); }, "x «ab\ncd» y", "x «██\n██» y",
         "Redacted 1 selection with Full Block (█)"},
        {"date at carets",
         [](AppState& s) {
             // "%%" stands for a plain percent sign, so the result is "[%]" at any time of day and
             // the expected text can be fixed.
             s.handles.settings.settings.date_time.custom_format = "[%%]";
             (void)insert_date_time(s, DateTimeForm::custom, true);
         },
         "a‸b‸c", "a[%]‸b[%]‸c", "Inserted custom date/time at 2 carets"},
    };
    // The cases share one window. Each one starts with set_marked, which replaces the text and the
    // selection the previous case left.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        w.set_marked(c.before);
        const std::string before_text = w.text();
        c.run(w.state);
        EXPECT_EQ(w.marked(), c.after);
        // Line operations have an empty status in the table, which says nothing about the status
        // they set.
        if (*c.status != '\0') {
            EXPECT_EQ(w.status(), c.status);
        }
        // Exactly one undo, compared by text only: the selection after an undo is not part of this
        // check.
        w.undo();
        EXPECT_EQ(w.text(), before_text);
    }
}

TEST_F(EditCommandsTest, SelectionCommandsChangeOnlyTheSelection) {
    // A bare caret in "f‸oo" stands for the word around it. The rectangle runs from offset 2 of
    // the first line to offset 4 of the third, and the status counts columns from one, hence 3–5.
    // Collapsing leaves the caret at the end of the last selection.
    const EditCase cases[] = {
        {"all occurrences", [](AppState& s) { select_all_occurrences(s, OccurrenceScope::all, {}); }, "f‸oo bar FOO",
         "«foo» bar «FOO»", "Selected all 2 occurrences (ignore case, substring)"},
        {"next occurrence",
         [](AppState& s) { select_all_occurrences(s, OccurrenceScope::next, {.match_case = false}); }, "f‸oo bar foo",
         "«foo» bar «foo»", "Added next occurrence — 2 selected (ignore case, substring)"},
        {"rectangle", [](AppState& s) { make_rectangular_selection(s); }, "ab«cd\nefgh\nijkl»",
         "ab«cd»\nef«gh»\nij«kl»", "Rectangular selection across 3 lines at columns 3–5"},
        {"one caret", [](AppState& s) { collapse_to_one_caret(s); }, "«ab» «cd»", "ab cd‸", "Collapsed to one caret"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        w.set_marked(c.before);
        const std::string before_text = w.text();
        c.run(w.state);
        EXPECT_EQ(w.marked(), c.after);
        EXPECT_EQ(w.status(), c.status);
        // The marked comparison already covers the text after the command; this one ties it to the
        // text before, so a selection command that edits is caught even if the table is wrong.
        EXPECT_EQ(w.text(), before_text);
    }
}

// Undo and redo move the history's cursor; the editor's own undo steps follow it, typed and
// deleted runs as one step each, as the editor keeps them.
TEST_F(EditCommandsTest, UndoAndRedoWalkTheDocumentHistory) {
    // Held by reference, so the later checks see the entry as each command leaves it. The test
    // opens and closes no document while it is in use.
    const DocumentEntry& entry = *w.state.handles.document_store.find_document_entry(w.id);
    // A new document has a single revision with the cursor on it, so there is nothing to move to
    // in either direction.
    EXPECT_FALSE(run_builtin_editor_command(w.state, ShortcutCommand::undo));
    EXPECT_EQ(w.status(), "Undo is not available");
    EXPECT_FALSE(run_builtin_editor_command(w.state, ShortcutCommand::redo));
    EXPECT_EQ(w.status(), "Redo is not available");

    // Without a modifier the keys type lower-case letters. The four insertions make one run and
    // the two backspaces another, and the change of kind separates the steps.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_D}) QTest::keyClick(&w.view(), key);
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    EXPECT_EQ(w.text(), "ab");
    EXPECT_EQ(entry.history.revision_count(), 3u);  // the empty text, the typing, the deleting
    w.undo();
    EXPECT_EQ(w.text(), "abcd");
    EXPECT_EQ(w.status(), "Undo");
    w.undo();
    EXPECT_EQ(w.text(), "");
    // Two undos lead back to the revision the document started with, so it counts as unchanged
    // again although text was typed in between.
    EXPECT_FALSE(entry.dirty);
    EXPECT_EQ(entry.history.cursor(), 0u);
    ASSERT_TRUE(run_builtin_editor_command(w.state, ShortcutCommand::redo));
    EXPECT_EQ(w.text(), "abcd");
    EXPECT_EQ(entry.history.cursor(), 1u);
    EXPECT_EQ(entry.history.revision_count(), 3u);  // undo and redo record nothing

    // Monitoring refuses undo although there are revisions to move to.
    w.state.handles.document_store.find_document_entry(w.id)->monitoring = true;
    EXPECT_FALSE(run_builtin_editor_command(w.state, ShortcutCommand::undo));
    EXPECT_EQ(w.status(), "Undo is not available");
    w.state.handles.document_store.find_document_entry(w.id)->monitoring = false;

    // A converted encoding is a revision without an editor step: Undo puts the encoding back.
    convert_active_document_encoding(file_commands(w.state).host(), TextEncoding::utf16_le);
    // The conversion was made at "abcd", the state the redo above left.
    EXPECT_EQ(entry.encoding, TextEncoding::utf16_le);
    w.undo();
    EXPECT_EQ(entry.encoding, TextEncoding::utf8);
    // The text must stay. If undoing this revision also took a step in the editor, the typing
    // would be undone with it and the text would be empty.
    EXPECT_EQ(w.text(), "abcd");
}

// Restoring a checkpoint is one undo step; one undo brings the edited text back and records no
// revision; restoring the text the document already has records nothing.
TEST_F(EditCommandsTest, RestoredCheckpointsUndoInOneStep) {
    const DocumentEntry& entry = *w.state.handles.document_store.find_document_entry(w.id);
    w.set_marked("good‸");
    // The checkpoint holds "good"; the x typed next is the edit that restoring has to take away
    // and undo has to bring back.
    ASSERT_TRUE(create_named_checkpoint(w.state, w.id, "Known good"));
    QTest::keyClick(&w.view(), Qt::Key_X);
    EXPECT_EQ(w.text(), "goodx");
    restore_checkpoint_command(w.state, "Known good");
    EXPECT_EQ(w.text(), "good");
    EXPECT_EQ(w.status(), "Restored checkpoint 'Known good'");
    // Counted after the restore, so the two later comparisons show that neither undo nor a second
    // restore adds a revision.
    const std::size_t revisions = entry.history.revision_count();
    w.undo();
    EXPECT_EQ(w.text(), "goodx");
    EXPECT_EQ(entry.history.revision_count(), revisions);
    ASSERT_TRUE(run_builtin_editor_command(w.state, ShortcutCommand::redo));
    EXPECT_EQ(w.text(), "good");
    // The text is already "good" here. The status still reports a restore, but no revision is
    // made, so the undo below goes straight back to "goodx" instead of stopping at an identical
    // "good".
    restore_checkpoint_command(w.state, "Known good");
    EXPECT_EQ(w.status(), "Restored checkpoint 'Known good'");
    EXPECT_EQ(entry.history.revision_count(), revisions);
    w.undo();
    EXPECT_EQ(w.text(), "goodx");
}

// When the editor's own steps do not lead to the history's revision, the history starts again
// from the text they left, and the undo reports that it was not available.
TEST_F(EditCommandsTest, AnUndoThatMissesTheHistoryResetsIt) {
    QTest::keyClick(&w.view(), Qt::Key_A);
    QTest::keyClick(&w.view(), Qt::Key_Space);
    QTest::keyClick(&w.view(), Qt::Key_B);
    // Empties the editor's own undo list behind the history's back. The history still has
    // revisions to go back to, but the editor no longer has the steps that lead there.
    w.state.document_views().buffer(w.id)->owner().SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    EXPECT_FALSE(run_builtin_editor_command(w.state, ShortcutCommand::undo));
    EXPECT_EQ(w.status(), "Undo is not available");
    const DocumentEntry& entry = *w.state.handles.document_store.find_document_entry(w.id);
    // One revision is left: the text the failed undo ended on. The typed text itself is kept.
    EXPECT_EQ(entry.history.revision_count(), 1u);
    EXPECT_EQ(w.text(), "a b");
    // Starting the history again does not make the document count as saved: "a b" still differs
    // from what the document started with.
    EXPECT_TRUE(entry.dirty);
    // Refused for a simpler reason than the first time: the new history has nothing before its
    // only revision.
    EXPECT_FALSE(run_builtin_editor_command(w.state, ShortcutCommand::undo));
}

// A redaction changes the text but keeps the shape of the rectangle, so the record made by
// make_rectangular_selection has to survive it for a later column edit.
TEST_F(EditCommandsTest, RedactionKeepsTheRectangleForTheColumnEditor) {
    w.set_marked("ab«cd\nefgh»");
    make_rectangular_selection(w.state);
    ASSERT_TRUE(edit_command_state(w.state).rectangular_selection);
    redact_selection(w.state, RedactionMask::black_circle);
    // The mask has one character for each one replaced, so both rows keep their width of two and
    // the rectangle still fits.
    EXPECT_EQ(w.marked(), "ab«●●»\nef«●●»");
    const auto& record = edit_command_state(w.state).rectangular_selection;
    ASSERT_TRUE(record);
    // The record is current only while its stamp matches this trigger. The redaction itself
    // changed the editor's state, so the record must carry the value from after the edit.
    EXPECT_EQ(record->stamp, w.state.cells().editor_state_trigger.peek());
    EXPECT_TRUE(record->previous_regions);
    // Any other selection makes the record stale: the next redaction drops it.
    w.set_marked("«x»");
    redact_selection(w.state, RedactionMask::full_block);
    EXPECT_FALSE(edit_command_state(w.state).rectangular_selection);
}

// Each refusal is set up so that only one reason can apply, since a command reports a single
// reason in the status.
TEST_F(EditCommandsTest, RefusalsLeaveTheDocumentAsItWas) {
    w.set_marked("ab‸");
    convert_selection_case(w.state, TextCaseKind::upper);
    EXPECT_EQ(w.status(), "Select text to convert first");

    w.set_marked("«ab»");
    // Text is selected here, so the refusals below come from overtype mode and not from an empty
    // selection.
    w.view().SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
    convert_selection_case(w.state, TextCaseKind::upper);
    EXPECT_EQ(w.status(), "Case conversion requires insert mode");
    run_line_operation_code(w.state, join_lines, 0);
    EXPECT_EQ(w.status(), "Line operations require insert mode");
    // Back to insert mode, or the later commands could be refused for overtype before the reason
    // under test is reached.
    w.view().SendScintilla(Sci::SCI_SETOVERTYPE, 0ul);

    // "%Q" is not a valid directive. The format is checked when the command runs, and nothing is
    // inserted in part.
    w.state.handles.settings.settings.date_time.custom_format = "%Q";
    EXPECT_FALSE(insert_date_time(w.state, DateTimeForm::custom, true));
    EXPECT_EQ(w.status(),
              "Could not insert custom date/time: The date/time format contains an invalid or incomplete directive");

    set_read_only_for_all(w.state, true);
    EXPECT_EQ(w.status(), "Applied read-only for 1 document");
    // "ab" is still selected from above, so read-only is the only thing in the way of this
    // redaction.
    redact_selection(w.state, RedactionMask::full_block);
    EXPECT_EQ(w.status(), "Read-only mode blocked that edit");
    // Selecting is not editing.
    collapse_to_one_caret(w.state);
    EXPECT_EQ(w.status(), "Collapsed to one caret");
    set_read_only_for_all(w.state, false);
    EXPECT_EQ(w.status(), "Removed read-only for 1 document");
    // Checked once at the end, so a change slipped in by one of the refused commands in between
    // would show here.
    EXPECT_EQ(w.text(), "ab");
}

// The all-documents commands count what they changed, leave monitored documents read-only on
// removal and note a read-only launch.
TEST_F(EditCommandsTest, ReadOnlyForAllDocumentsCountsAndNotes) {
    // With the document the window opened itself this makes three.
    new_document_command(w.state);
    new_document_command(w.state);
    std::vector<DocumentEntry>& documents = w.state.handles.document_store.documents();
    ASSERT_EQ(documents.size(), 3u);
    // Already read-only before the command runs, so applying it to all changes only the other two.
    documents[0].read_only = true;
    set_read_only_for_all(w.state, true);
    EXPECT_EQ(w.status(), "Applied read-only for 2 documents");
    documents[1].monitoring = true;
    set_read_only_for_all(w.state, false);
    // Documents 0 and 2 are released; document 1 is monitored, is counted apart and keeps its
    // flag, as the next check confirms.
    EXPECT_EQ(w.status(), "Removed read-only for 2 documents; 1 monitored document stayed read-only");
    EXPECT_TRUE(documents[1].read_only);
    documents[1].monitoring = false;
    // The policy concerns documents opened later. The commands below change the flags of the open
    // documents but not the policy, which is why the note comes back on each removal, even one
    // that changes nothing.
    w.state.handles.read_only_policy = ReadOnlyPolicy::read_only_by_default;
    set_read_only_for_all(w.state, true);
    // Two again: document 1 is still read-only from the removal that skipped it.
    EXPECT_EQ(w.status(), "Applied read-only for 2 documents");
    set_read_only_for_all(w.state, false);
    // All three this time, because document 1 is no longer monitored.
    EXPECT_EQ(w.status(), "Removed read-only for 3 documents; newly opened documents will still start read-only");
    set_read_only_for_all(w.state, false);
    EXPECT_EQ(w.status(), "Removed read-only for 0 documents; newly opened documents will still start read-only");
}

TEST_F(EditCommandsTest, CommentsFollowTheDocumentLanguageAndTheirFixedChords) {
    // The language must be set before the command runs, as it decides the marker: "# " for Python.
    set_active_document_language(w.state, w.state, LanguageId::python);
    w.set_marked("«a = 1\n  b = 2»");
    run_comment_command(w.state, CommentCommandKind::toggle_line);
    // The marker goes after the indent of each line, so the second line becomes "  # b = 2" and
    // not "#   b = 2".
    EXPECT_EQ(w.text(), "# a = 1\n  # b = 2");
    EXPECT_EQ(w.status(), "Toggle Single Line Comment across 2 lines");
    w.view().setFocus();
    // The same toggle through its chord. It has to find both lines still selected, and it takes
    // away the marker with its space, which gives back the exact starting text.
    QTest::keyClick(&w.view(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(w.text(), "a = 1\n  b = 2");
    // Nothing is commented any more, so uncommenting reports that it had no work instead of
    // failing.
    QTest::keyClick(&w.view(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.status(), "Single Line Uncomment — no changes needed");
}

TEST_F(EditCommandsTest, ChordsOfCaseAndDateCommands) {
    w.set_marked("«abc»");
    w.view().setFocus();
    QTest::keyClick(&w.view(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.text(), "ABC");
    // Date/time commands have no chord until one is bound.
    auto& texts = w.state.handles.settings.settings.shortcuts.texts;
    texts[static_cast<std::size_t>(ShortcutCommand::insert_date_time_custom)] = "Ctrl+Alt+D";
    // The shortcut table was written in place, so the revision is raised by hand to tell whatever
    // follows the settings that they changed.
    w.state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    w.state.handles.settings.settings.date_time.custom_format = "%Y";
    w.set_marked("‸");
    // Builds the expected year separately from the command under test, in local time. tm_year
    // counts from 1900, so 1900 is added.
    const auto year_now = [] {
        const std::time_t now = std::time(nullptr);
        std::tm parts{};
        localtime_r(&now, &parts);
        return std::to_string(parts.tm_year + 1900);
    };
    const std::string before = year_now();
    QTest::keyClick(&w.view(), Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
    const std::string after = year_now();
    // The year is taken before and after the key press, and either one will do, so a run across
    // New Year's midnight does not fail.
    EXPECT_TRUE(w.text() == before || w.text() == after) << w.text();
}

// Uses TEST and its own EditWindow instead of the fixture, because the file must be written before
// the window is launched with it.
TEST(EditFileCommandsTest, LineEndingsAndPathCopiesOfAFile) {
    quillmark::testing::ScratchDir dir;
    // Resolves symbolic links in the scratch directory's path, so that the directory compared at
    // the end has the same spelling as the one the document reports.
    const auto path = std::filesystem::canonical(dir.write("notes.txt", "one\ntwo\n"));
    EditWindow w({path});
    convert_line_endings(w.state, LineEnding::cr_lf);
    EXPECT_EQ(w.status(), "Converted line endings to CRLF");
    const DocumentEntry* entry = w.state.handles.document_store.find_document_entry(w.id);
    EXPECT_EQ(entry->line_ending, LineEnding::cr_lf);
    EXPECT_TRUE(entry->dirty);
    // The conversion changes the document's line ending, not the text in the buffer, which keeps
    // "\n" between its lines.
    EXPECT_EQ(w.text(), "one\ntwo\n");
    convert_line_endings(w.state, LineEnding::cr_lf);
    EXPECT_EQ(w.status(), "Document already uses CRLF line endings");
    // The conversion is a revision of the history of its own.
    ASSERT_NE(entry->history.current_revision(), nullptr);
    EXPECT_EQ(entry->history.current_revision()->snapshot.line_ending, LineEnding::cr_lf);
    // The loaded file and the conversion. The second conversion to the same ending was turned down
    // and added nothing.
    EXPECT_EQ(entry->history.revision_count(), 2u);

    // Undo and Redo take the conversion back and forth like any edit, a typed edit before it too.
    w.undo();
    EXPECT_EQ(entry->line_ending, LineEnding::lf);
    // Back at the ending the file was loaded with, the document is unchanged again; the redo below
    // makes it dirty once more.
    EXPECT_FALSE(entry->dirty);
    (void)run_builtin_editor_command(w.state, ShortcutCommand::redo);
    EXPECT_EQ(entry->line_ending, LineEnding::cr_lf);
    EXPECT_TRUE(entry->dirty);
    w.undo();
    // The caret of a freshly opened file is at the start, so the x lands before "one". This puts a
    // typed edit and a conversion next to each other in the history.
    QTest::keyClick(&w.view(), Qt::Key_X);
    convert_line_endings(w.state, LineEnding::cr);
    // Undo through the chord this time. It must take back only the conversion: the ending is LF
    // again, but the x stays until the next undo.
    QTest::keyClick(&w.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(entry->line_ending, LineEnding::lf);
    EXPECT_EQ(w.text(), "xone\ntwo\n");
    w.undo();
    EXPECT_EQ(w.text(), "one\ntwo\n");
    EXPECT_EQ(entry->line_ending, LineEnding::lf);
    EXPECT_FALSE(entry->dirty);

    EXPECT_TRUE(copy_active_document_path(w.state, PathCopyKind::file_name, true));
    EXPECT_EQ(w.status(), "Copied file name: notes.txt");
    // The status only claims a copy; this reads the clipboard to see that the name alone was
    // written, without its directory.
    EXPECT_EQ(w.state.clipboard->clipboard->read_text().value(), std::optional<std::string>("notes.txt"));
    EXPECT_TRUE(copy_active_document_path(w.state, PathCopyKind::directory, true));
    EXPECT_EQ(w.status(), "Copied directory path: " + path.parent_path().string());
}

TEST(EditUntitledTest, PathCopyOfAnUntitledDocumentAsksForASave) {
    EditWindow w;
    // A document that has never been saved has no path, so the command returns false and asks for
    // a save.
    EXPECT_FALSE(copy_active_document_path(w.state, PathCopyKind::full_path, true));
    EXPECT_EQ(w.status(), "Save the active document before copying its full file path");
}

// The menu as text: one line per item, submenus indented, "(off)" after a disabled item.
void dump_menu(QMenu& menu, std::string& out, int depth = 0) {
    // Works on the actions as they are and goes into submenus depth first, so a submenu's items
    // follow its title, two spaces deeper. Nothing is opened or triggered.
    for (QAction* action : menu.actions()) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (action->isSeparator()) {
            // Checked before the label is read, because a separator has no label of its own to
            // print.
            out += "—\n";
            continue;
        }
        QString label = action->text();
        // Qt writes a literal ampersand in a label as "&&". Folding it gives the text the user
        // sees, as in "Ignore Case & Whole Word".
        label.replace(QStringLiteral("&&"), QStringLiteral("&"));
        out += label.toStdString();
        if (!action->isEnabled()) out += " (off)";
        out += "\n";
        if (action->menu()) dump_menu(*action->menu(), out, depth + 1);
    }
}

// The Edit menu in its present state as text. Call it again after a change of state; an earlier
// dump does not follow.
std::string edit_menu_text(EditWindow& w) {
    QMenu* edit = menu_titled(w.window.root_view().menus, "Edit");
    // Qt emits this signal before it shows a menu. Emitting it by hand lets the menu update its
    // items without a popup. It is not emitted for the submenus, so their items must be ready by
    // then too.
    emit edit->aboutToShow();
    std::string out;
    dump_menu(*edit, out);
    return out;
}

// Cuts the dump from the title first up to, but not including, the title last, which is looked for
// only after first. If either is missing the result is empty, so the comparison fails with a
// readable difference instead of substr throwing.
std::string section(const std::string& dump, std::string_view first, std::string_view last) {
    const auto start = dump.find(first);
    const auto end = dump.find(last, start);
    return start == std::string::npos || end == std::string::npos ? std::string() : dump.substr(start, end - start);
}

TEST_F(EditCommandsTest, TheMenuInThreeStates) {
    // A new document (CR LF by default) with the default chords.
    EXPECT_EQ(edit_menu_text(w), R"(Undo    Ctrl+Z
Redo    Ctrl+Y
Checkpoints
  Create Named Checkpoint…
  List Checkpoints
  Restore Checkpoint
    No checkpoints (off)
  Remove Checkpoint
    No checkpoints (off)
—
Cut    Ctrl+X
Copy    Ctrl+C
Paste    Ctrl+V
Paste Special
  Copy Binary Content
  Cut Binary Content
  Paste Binary Content
  —
  Paste HTML as Sanitized Markup
  Paste RTF as Plain Text
Select all    Ctrl+A
—
Insert Date/Time
  Short    YYYY-MM-DD HH:MM
  Long    weekday, month, date and time
  ISO 8601    local offset
  Custom format
  —
  Configure formats…
Copy to Clipboard
  Current Full File path to Clipboard
  Current Filename to Clipboard
  Current Dir. Path to Clipboard
Convert Case To
  UPPERCASE    Ctrl+Shift+U
  lowercase    Ctrl+U
  Proper Case    Alt+U
  Proper Case (blend)    Alt+Shift+U
  Sentence case    Ctrl+Alt+U
  Sentence case (blend)    Ctrl+Alt+Shift+U
  iNVERT cASE
  ranDOm CasE
Redact Selection
  Full Block (█)
  Black Circle (●)
Line Operations
  Duplicate Current Line    Ctrl+D
  Remove Duplicate Lines
  Remove Consecutive Duplicate Lines
  Split Lines    Ctrl+I
  Join Lines    Ctrl+J
  Move Up Current Line    Alt+ArrowUp
  Move Down Current Line    Alt+ArrowDown
  Delete Current Line    Ctrl+Shift+L
  Remove Empty Lines
  Remove Empty Lines (Containing Blank Characters)
  Insert Blank Line Above Current    Ctrl+Alt+Enter
  Insert Blank Line Below Current    Ctrl+Alt+Shift+Enter
  Reverse Line Order
  Randomize Line Order
  —
  Sort Lines Lexicographically Ascending
  Sort Lines Lex. Ascending Ignoring Case
  Sort Lines By Filename Ascending
  Sort Lines In Locale Order Ascending
  Sort Lines As Integers Ascending
  Sort Lines As Decimals (Comma) Ascending
  Sort Lines As Decimals (Dot) Ascending
  Sort Lines By Length Ascending
  —
  Sort Lines Lexicographically Descending
  Sort Lines Lex. Descending Ignoring Case
  Sort Lines By Filename Descending
  Sort Lines In Locale Order Descending
  Sort Lines As Integers Descending
  Sort Lines As Decimals (Comma) Descending
  Sort Lines As Decimals (Dot) Descending
  Sort Lines By Length Descending
Comment/Uncomment
  Toggle Single Line Comment    Ctrl+Q
  Single Line Comment    Ctrl+K
  Single Line Uncomment    Ctrl+Shift+K
  Block Comment    Ctrl+Shift+Q
  Block Uncomment
Auto-Completion
  Function Completion    Ctrl+Space
  Word Completion    Ctrl+Enter
  Function Parameters Hint    Ctrl+Shift+Space
  Path Completion    Ctrl+Alt+Space
EOL Conversion
  Windows (CR LF) (off)
  Unix (LF)
  Macintosh (CR)
Blank Operations
  Trim Trailing Space
  Trim Leading Space
  Trim Leading and Trailing Space
  EOL to Space
  Trim both and EOL to Space
  —
  TAB to Space
  Space to TAB (All)
  Space to TAB (Leading)
On Selection
  Open File
  Open Containing Folder in Explorer
  —
  Search on Internet
  Change Search Engine…
—
Multi-select All
  Ignore Case & Whole Word
  Match Case Only
  Match Whole Word Only
  Match Case & Whole Word
Multi-select Next
  Ignore Case & Whole Word
  Match Case Only
  Match Whole Word Only
  Match Case & Whole Word
Undo the Latest Added Multi-Select
Skip Current & Go to Next Multi-Select
—
Column Editor…    Alt+C
Add caret above    Ctrl+Alt+Up
Add caret below    Ctrl+Alt+Down
Make rectangular selection
Collapse to one caret
—
   Character Panel
   Clipboard History
—
Read-Only on Current Document
Apply Read-Only to All Documents
Remove Read-Only from All Documents
)");

    // An LF document: rebinding UPPERCASE shows at once; reverse date order swaps Short and Long,
    // whose labels stay as they are whatever the formats; read-only is marked.
    convert_line_endings(w.state, LineEnding::lf);
    // The table is indexed by the command's enum value. Unlike the chord test, this one does not
    // raise settings_revision, so the label must come from the table at the time the menu is
    // shown.
    w.state.handles.settings.settings.shortcuts.texts[static_cast<std::size_t>(ShortcutCommand::uppercase)] =
        "Ctrl+Alt+Shift+F9";
    w.state.handles.settings.settings.date_time.reverse_default_order = true;
    w.state.handles.settings.settings.date_time.short_format = "%d.%m.%Y um %H.%M";
    set_read_only_for_all(w.state, true);
    const std::string dump = edit_menu_text(w);
    EXPECT_EQ(section(dump, "Insert Date/Time", "Copy to Clipboard"), R"(Insert Date/Time
  Long    weekday, month, date and time
  Short    YYYY-MM-DD HH:MM
  ISO 8601    local offset
  Custom format
  —
  Configure formats…
)");
    // The indent and the line break are part of the search, so the whole line has to match and a
    // leftover of the old chord would be noticed.
    EXPECT_NE(dump.find("  UPPERCASE    Ctrl+Alt+Shift+F9\n"), std::string::npos);
    EXPECT_NE(dump.find("\n\u2713 Read-Only on Current Document\n"), std::string::npos);
    // The disabled item has moved from Windows to Unix: the ending that cannot be chosen is the
    // one the document already has.
    EXPECT_NE(dump.find("  Windows (CR LF)\n  Unix (LF) (off)\n  Macintosh (CR)\n"), std::string::npos);

    // No document at all: every line ending is offered.
    w.state.handles.settings.settings.date_time.reverse_default_order = false;
    set_read_only_for_all(w.state, false);
    // The store alone forgets the document: the window would open a new untitled one instead.
    (void)w.state.handles.document_store.remove_document_entry(w.id);
    // An ASSERT, because the last comparison means nothing if some document is still active. No
    // helper that looks up w.id is used after this.
    ASSERT_FALSE(w.state.handles.document_store.active_id());
    EXPECT_EQ(section(edit_menu_text(w), "EOL Conversion", "Blank Operations"), R"(EOL Conversion
  Windows (CR LF)
  Unix (LF)
  Macintosh (CR)
)");
}

TEST_F(EditCommandsTest, MenuItemsRunTheirCommands) {
    QMenu* edit = menu_titled(w.window.root_view().menus, "Edit");
    emit edit->aboutToShow();
    // Finds an item by its visible label and looks at one menu level only, so a submenu has to be
    // found first and then searched itself.
    const auto find = [](QMenu& menu, const QString& label) -> QAction* {
        for (QAction* action : menu.actions())
            if (testing::menu_item_label(*action) == label) return action;
        return nullptr;
    };
    QAction* lines = find(*edit, "Line Operations");
    ASSERT_NE(lines, nullptr);
    QAction* sort = find(*lines->menu(), "Sort Lines As Integers Descending");
    ASSERT_NE(sort, nullptr);
    // Set after the items were looked up, so triggering one must act on the text of that moment.
    // As text, descending order would be 2, 10, 1; the integer sort gives 10, 2, 1.
    w.set_marked("2\n10\n1‸");
    sort->trigger();
    EXPECT_EQ(w.text(), "10\n2\n1");
    QAction* ending = find(*find(*edit, "EOL Conversion")->menu(), "Macintosh (CR)");
    ending->trigger();
    // A new document starts with CR LF, so this is a real conversion and not the "already uses"
    // answer.
    EXPECT_EQ(w.status(), "Converted line endings to CR");
}

// The two multi-select submenus: every item runs its mode with its pair of options.
TEST_F(EditCommandsTest, MultiSelectSubmenusRunTheirModeWithTheirOptions) {
    QMenu* edit = menu_titled(w.window.root_view().menus, "Edit");
    emit edit->aboutToShow();
    // Compares the part of the label before a tab, where Qt menus put the shortcut text, with "&&"
    // folded to "&", so the table can use plain labels.
    const auto find = [](QMenu& menu, const QString& label) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text().section('\t', 0, 0).replace(QStringLiteral("&&"), QStringLiteral("&")) == label)
                return action;
        return nullptr;
    };
    struct Row {
        const char* submenu;
        const char* item;
        const char* after;
        const char* status;
    };
    // "foo" occurs four times: as a word, as "Foo", inside "foobar" and at the end. Matching case
    // drops "Foo", whole word drops "foobar", and both together leave two. "Ignore Case & Whole
    // Word" ignores both, so it also selects inside "foobar". Next stops at the first later
    // occurrence that its options allow.
    const Row rows[] = {
        {"Multi-select All", "Ignore Case & Whole Word", "«foo» bar «Foo» «foo»bar «foo»",
         "Selected all 4 occurrences (ignore case, substring)"},
        {"Multi-select All", "Match Case Only", "«foo» bar Foo «foo»bar «foo»",
         "Selected all 3 occurrences (match case)"},
        {"Multi-select All", "Match Whole Word Only", "«foo» bar «Foo» foobar «foo»",
         "Selected all 3 occurrences (ignore case, whole word)"},
        {"Multi-select All", "Match Case & Whole Word", "«foo» bar Foo foobar «foo»",
         "Selected all 2 occurrences (match case, whole word)"},
        {"Multi-select Next", "Ignore Case & Whole Word", "«foo» bar «Foo» foobar foo",
         "Added next occurrence \u2014 2 selected (ignore case, substring)"},
        {"Multi-select Next", "Match Case Only", "«foo» bar Foo «foo»bar foo",
         "Added next occurrence \u2014 2 selected (match case)"},
        {"Multi-select Next", "Match Whole Word Only", "«foo» bar «Foo» foobar foo",
         "Added next occurrence \u2014 2 selected (ignore case, whole word)"},
        {"Multi-select Next", "Match Case & Whole Word", "«foo» bar Foo foobar «foo»",
         "Added next occurrence \u2014 2 selected (match case, whole word)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.submenu) + " > " + row.item);
        // The item labels are the same in both submenus, so the submenu has to be picked by its
        // title first.
        QAction* submenu = find(*edit, QString::fromUtf8(row.submenu));
        ASSERT_NE(submenu, nullptr);
        QAction* item = find(*submenu->menu(), QString::fromUtf8(row.item));
        ASSERT_NE(item, nullptr);
        // Starts each row from a single caret again. The selections of the previous row would
        // otherwise count as already added and shift what Next finds.
        w.set_marked("f‸oo bar Foo foobar foo");
        item->trigger();
        EXPECT_EQ(w.marked(), row.after);
        EXPECT_EQ(w.status(), row.status);
    }
}

TEST_F(EditCommandsTest, ColumnEditorNumbersAndPadsARectangle) {
    ColumnEditorValues& values = edit_command_state(w.state).column_editor;
    values.number_mode = true;
    // The blanks around the number are accepted. The three carets get 1, 2 and 3 in order, and
    // each caret ends up behind its number.
    values.initial = " 1 ";
    w.set_marked("‸a\n‸b\n‸c");
    apply_column_editor(w.state);
    EXPECT_EQ(w.marked(), "1‸a\n2‸b\n3‸c");
    EXPECT_EQ(w.status(), "Column Editor applied to 3 carets or selections");
    w.undo();
    EXPECT_EQ(w.text(), "a\nb\nc");

    // The largest signed 64-bit value. It would fit at the first caret, but the second number
    // would overflow, and the whole sequence is refused before anything is inserted: "a" stays
    // without a number too.
    values.initial = "9223372036854775807";
    w.set_marked("‸a\n‸b");
    apply_column_editor(w.state);
    EXPECT_EQ(w.status(), "The number sequence exceeds the signed 64-bit range");
    // The reason is shown twice, in the status and in the column editor's own message, and the two
    // must agree.
    EXPECT_EQ(values.message.peek(), w.status());
    EXPECT_EQ(w.text(), "a\nb");

    // Lines of 10, 2 and 12 characters, a rectangle over columns 5 to 8.
    values.number_mode = false;
    values.text = "X";
    // The rectangle covers offsets 4 to 7, so "456" is replaced by X in the long lines. "ab" ends
    // at offset 2 and is padded with two spaces to reach offset 4, which gives "ab  X" and the
    // counts in the status.
    w.set_marked("0123«456789\nab\n0123456»789ab");
    make_rectangular_selection(w.state);
    ASSERT_EQ(active_multi_selection_info(w.state, edit_command_state(w.state)), std::optional<std::uint64_t>(4));
    apply_column_editor(w.state);
    EXPECT_EQ(w.text(), "0123X789\nab  X\n0123X789ab");
    EXPECT_EQ(w.status(), "Column Editor applied to 3 rectangular targets; padded 1 short line with 2 spaces");
    // Unlike a redaction, this edit uses up the rectangle: its columns now hold other text, so the
    // record is dropped.
    EXPECT_FALSE(edit_command_state(w.state).rectangular_selection);
}

TEST_F(EditCommandsTest, ColumnEditorWindowFromAltC) {
    w.set_marked("‸a\n‸b");
    w.view().setFocus();
    QTest::keyClick(&w.view(), Qt::Key_C, Qt::AltModifier);
    // The cell holds a guarded pointer to the window, filled when the chord opens it. The plain
    // pointer taken here may be used only until the window closes at the end of the test.
    QWidget* window = w.state.cells().column_editor_window.peek().data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Column / Multi-Selection Editor"));
    EXPECT_EQ(window->size(), QSize(600, 545));
    const auto* message = window->findChild<QLabel*>(QStringLiteral("column_editor_message"));
    EXPECT_EQ(message->text(),
              QStringLiteral("Text replaces each selection; numbers follow selection order. Alt+C reopens."));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("column_editor_targets"))->text(), QStringLiteral("2 targets"));

    auto* initial = window->findChild<QLineEdit*>(QStringLiteral("column_editor_initial"));
    initial->setFocus();
    // Selects what the field already holds, so the typed text replaces it instead of being added
    // to it.
    initial->selectAll();
    // Hexadecimal is not accepted. The failed Enter leaves the document unchanged and the window
    // open, with the reason in its message line.
    QTest::keyClicks(initial, "0x10");
    QTest::keyClick(initial, Qt::Key_Return);
    EXPECT_EQ(message->text(), QStringLiteral("Initial number must be a signed 64-bit integer"));
    EXPECT_EQ(w.text(), "a\nb");

    // A mode button says what the mode does; then Enter in the text field applies and closes the window.
    const auto click_mode = [&](const char* label) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text().endsWith(QString::fromUtf8(label))) button->click();
        }
    };
    // Both labels together, so that each check shows the mark on the active mode and its absence
    // from the other.
    const auto mode_labels = [&] {
        return std::pair{window->findChild<QPushButton*>(QStringLiteral("column_editor_text_mode"))->text(),
                         window->findChild<QPushButton*>(QStringLiteral("column_editor_number_mode"))->text()};
    };
    click_mode("Number to insert");
    EXPECT_EQ(message->text(), QStringLiteral("Numbers follow active selection order."));
    EXPECT_EQ(mode_labels(), std::pair(QStringLiteral("Text to insert"), QStringLiteral("●  Number to insert")));
    click_mode("Text to insert");
    EXPECT_EQ(message->text(), QStringLiteral("Text replaces selections and inserts at carets."));
    EXPECT_EQ(mode_labels(), std::pair(QStringLiteral("●  Text to insert"), QStringLiteral("Number to insert")));
    auto* text = window->findChild<QLineEdit*>(QStringLiteral("column_editor_text"));
    text->setFocus();
    QTest::keyClicks(text, "- ");
    QTest::keyClick(text, Qt::Key_Return);
    // The text went in at both carets, so the selection in the editor was kept while the focus was
    // in the window's fields.
    EXPECT_EQ(w.text(), "- a\n- b");
    // The window goes away through the event loop, so its pointer is polled and not expected to be
    // null at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.state.cells().column_editor_window.peek().isNull(); }, 5'000));
}

TEST_F(EditCommandsTest, CheckpointsAreNamedListedRestoredAndRemoved) {
    w.set_marked("good‸");
    // A null status marks a name that must be accepted but whose message is not compared; here
    // that is the 96-byte name, exactly at the limit. One byte more is refused.
    const struct {
        std::string name;
        const char* status;
    } names[] = {
        {"  Known good  ", "Created checkpoint 'Known good'"},
        {"   ", "Checkpoint name cannot be empty"},
        {std::string(96, 'a'), nullptr},
        {std::string(97, 'a'), "Checkpoint name must be at most 96 UTF-8 bytes"},
        {"nightly", "Created checkpoint 'nightly'"},
        {"Known good", "Created checkpoint 'Known good'"},
    };
    for (const auto& [name, status] : names) {
        SCOPED_TRACE(name);
        const bool made = create_named_checkpoint(w.state, w.id, name);
        // Derives the expected result from the table: success if no status is given or if it
        // begins with "Created".
        EXPECT_EQ(made, status == nullptr || std::string_view(status).starts_with("Created"));
        if (status != nullptr) {
            EXPECT_EQ(w.status(), status);
        }
    }
    list_checkpoints_command(w.state);
    // "Known good" was made first and then again after "nightly". The list has it once and at the
    // end, so a repeated name replaces the earlier checkpoint and takes the newest place.
    EXPECT_EQ(w.status(), "Checkpoints: " + std::string(96, 'a') + ", nightly, Known good");

    w.set_marked("edited‸");
    restore_checkpoint_command(w.state, "Known good");
    EXPECT_EQ(w.status(), "Restored checkpoint 'Known good'");
    EXPECT_EQ(w.text(), "good");
    w.undo();
    EXPECT_EQ(w.text(), "edited");

    // Restoring changes the text and is therefore blocked, while removing a checkpoint leaves the
    // text alone and still works on a read-only document.
    set_read_only_for_all(w.state, true);
    restore_checkpoint_command(w.state, "nightly");
    EXPECT_EQ(w.status(), "Read-only mode blocked that edit");
    remove_checkpoint_command(w.state, "nightly");
    EXPECT_EQ(w.status(), "Removed checkpoint 'nightly'");
    // The name is gone by now. Removing it again is reported in the status and does nothing else.
    remove_checkpoint_command(w.state, "nightly");
    EXPECT_EQ(w.status(), "The selected checkpoint is no longer available");
}

TEST_F(EditCommandsTest, CheckpointNamingWindow) {
    create_checkpoint_command(w.state);
    QWidget* window = edit_command_state(w.state).checkpoint_window.peek().data();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Create named checkpoint"));
    EXPECT_EQ(window->size(), QSize(460, 190));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("checkpoint_heading"))->text(),
              QStringLiteral("Create named checkpoint"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("checkpoint_limit"))->text(),
              QStringLiteral("Name (up to 96 UTF-8 bytes)"));
    auto* name = window->findChild<QLineEdit*>(QStringLiteral("checkpoint_name"));
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Known good"));
    EXPECT_EQ(name->width(), 420);
    // The button is found by its text, and the ASSERT below keeps the clicks from going through a
    // null pointer.
    QPushButton* create = nullptr;
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Create")) create = button;
    ASSERT_NE(create, nullptr);
    // The field takes all 97 characters; the limit is applied when Create is clicked, not while
    // typing.
    QTest::keyClicks(name, QString(97, 'x'));
    // Enter is not a way out of the dialog: only its buttons act.
    const std::string before = w.status();
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(w.status(), before);
    create->click();
    EXPECT_EQ(w.status(), "Checkpoint name must be at most 96 UTF-8 bytes");
    // The refusal left the window open, so the name can be corrected in place. setText replaces
    // the long name, and the blanks around the new one are trimmed.
    name->setText(QStringLiteral("  Known good  "));
    create->click();
    EXPECT_EQ(w.status(), "Created checkpoint 'Known good'");
    // Only a successful Create closes the window. It is deleted through the event loop, so the
    // test waits for the pointer to become null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit_command_state(w.state).checkpoint_window.peek().isNull(); }, 5'000));
}

}  // namespace
}  // namespace quillmark::app
