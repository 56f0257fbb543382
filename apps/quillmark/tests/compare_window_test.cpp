// Compare and Diff on a real main window, offscreen: the comparison comes back from the worker,
// the cards, source row and unified text follow it, stepping wraps, and copying asks, refuses
// or replaces the destination's changed span as one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "compare/compare_window.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "files/file_commands.hpp"
#include "quillmark/panels/compare.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// Expected text of the message line once a comparison has arrived and nothing else has been
// reported.
constexpr const char* hint = "Click difference cards to select them. Both columns share one vertical scroll position.";
// Expected both as a notice, when a compared document changes or closes, and as the refusal when a
// copy is tried in that state.
constexpr const char* stale_line = "One of the documents changed. Refresh before applying changes.";

// Each test gets a fresh main window whose first document, left, holds the five lines a to e. A
// test adds its other documents with new_document, calls open(), then drives the compare window by
// button text and object name. Comparisons arrive later, so an action that starts one needs
// click_and_wait, while a refused action starts none and needs plain click.
class CompareWindowTest : public ::testing::Test {
protected:
    CompareWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // The raw pointer is taken before the move because file_commands owns the dialogs from
        // then on. It stays valid only while that service is not replaced.
        auto scripted = std::make_unique<testing::ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        left = *state.handles.document_store.active_id();
        set_text(left, "a\nb\nc\nd\ne\n");
    }
    // This runs before the window member is destroyed, so the compare window closes while the
    // state it was opened on still exists.
    ~CompareWindowTest() override {
        if (compare) compare->close();
    }

    // Static because the constructor calls it while building window, before the other members are
    // initialised.
    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    EditorView& view(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    std::string text(DocumentId id) { return state.document_views().buffer(id)->rope().to_string(); }
    // Replaces the whole text and then ends the edit step, so that this set-up text and a later
    // copy do not share one undo step. The value goes through c_str(), so it must not contain a
    // NUL.
    void set_text(DocumentId id, const std::string& value) {
        view(id).SendScintilla(Sci::SCI_SETTEXT, 0ul, value.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    DocumentId new_document(const std::string& value) {
        const DocumentId id = *new_untitled_document(state);
        set_text(id, value);
        return id;
    }

    // Opens the window with the left document active and waits for the first comparison.
    void open() {
        // Tests create their other documents before calling this, so left is activated explicitly
        // to make it the left side of the comparison.
        activate_document_in_pane(state, SplitPane::primary, left);
        compare = open_compare_window(state);
        // A fatal assertion in a helper returns only from the helper. The test body goes on, which
        // is why the status text is printed here as the reason.
        ASSERT_NE(compare, nullptr) << state.cells().status_text.peek();
        wait_for_results(1);
    }
    // The count is a running total of the results applied for this state, not the number still to
    // come: 1 is the comparison made on opening, 2 the one after it. Events are processed while
    // waiting, so the result can be delivered.
    void wait_for_results(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return compare_windows(state).applied_results >= count; }, 30000));
    }
    // Clicks the first button with exactly this text and returns at once. The text is read as
    // UTF-8 because some labels contain arrows. When nothing matches, the test is marked as failed
    // but continues.
    void click(const char* text) {
        for (QPushButton* button : compare->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(text)) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text;
    }
    // Clicks a button and waits for the comparison it asks for.
    void click_and_wait(const char* text) {
        // Read before the click: a result applied during the click itself would otherwise be
        // counted in the starting value, and the wait would then be for one result too many.
        const std::size_t before = compare_windows(state).applied_results;
        click(text);
        wait_for_results(before + 1);
    }
    std::string label(const char* name) {
        return compare->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    }
    std::string message() { return label("compare_message"); }
    std::vector<QWidget*> cards() {
        std::vector<QWidget*> found;
        for (QWidget* card : compare->findChildren<QWidget*>(QStringLiteral("compare_card"))) found.push_back(card);
        // Child order need not be the order of the differences, so the cards are sorted by their
        // index property. This is what lets tests write cards()[2] for the third difference.
        std::ranges::sort(found, {}, [](QWidget* card) { return card->property("difference_index").toULongLong(); });
        return found;
    }
    // Each card as "INDEX BADGE left-cell | right-cell", and whether its border is marked.
    std::vector<std::string> card_texts() {
        std::vector<std::string> texts;
        for (QWidget* card : cards()) {
            const auto cells = card->findChildren<QLabel*>(QStringLiteral("compare_cell"));
            // The line numbers are part of the cell text, not of the badge. Badge "MOVED" with
            // cells "2\nb" and "2\n" gives "MOVED 2\nb | 2\n": the side without the line shows a
            // number and an empty second row.
            std::string line = card->findChild<QLabel*>(QStringLiteral("compare_badge"))->text().toStdString() + " " +
                               cells.at(0)->text().toStdString() + " | " + cells.at(1)->text().toStdString();
            if (card->property("marked").toBool()) line += " *";
            texts.push_back(line);
        }
        return texts;
    }
    std::vector<std::string> sources() {
        std::vector<std::string> names;
        for (QPushButton* b : compare->findChildren<QPushButton*>(QStringLiteral("compare_source_button")))
            names.push_back(b->text().toStdString());
        return names;
    }
    void click_card(std::size_t index) { QTest::mouseClick(cards().at(index), Qt::LeftButton); }

    // The window must be declared before state, which is a reference bound to window.state().
    // Members are initialised in this order.
    MainWindow window;
    AppState& state;
    testing::ScriptedDialogs* dialogs = nullptr;
    DocumentId left = 0;
    // A QPointer turns null when the widget is deleted, so the destructor can tell whether there
    // is still a window to close.
    QPointer<QWidget> compare;
};

TEST_F(CompareWindowTest, OpeningNeedsAnotherDocumentAndShowsTheWorkersComparison) {
    // Only the initial document exists at this point, so there is nothing to compare it with.
    EXPECT_EQ(open_compare_window(state), nullptr);
    EXPECT_EQ(state.cells().status_text.peek(), "Open another document before starting Compare and Diff");

    const DocumentId right = new_document("a\nc\nd\nX\ne\nb\n");
    (void)new_document("third\n");
    open();
    EXPECT_EQ(compare->windowTitle().toStdString(), "Compare and Diff");
    EXPECT_EQ(compare->size(), QSize(1180, 780));
    EXPECT_EQ(label("compare_summary"), "new 1 ↔ new 2 · 3 differences");
    EXPECT_EQ(message(), hint);
    // The moved line "b" shows on both of its cards; the current card (0) is marked.
    EXPECT_EQ(card_texts(),
              (std::vector<std::string>{"MOVED 2\nb | 2\n *", "INSERTED 5\n | 4\nX", "MOVED 6\n | 6\nb"}));
    // Every other open document is offered, the left one never.
    EXPECT_EQ(sources(), (std::vector<std::string>{"new 2", "new 3"}));

    click("Unified");
    auto* unified = compare->findChild<QPlainTextEdit*>(QStringLiteral("compare_unified"));
    EXPECT_TRUE(unified->isVisible());
    // The expected text comes from the same model and formatter, so this checks that the view
    // shows their output for these two documents, not the format itself.
    const auto model = build_compare_model(state.handles.document_store, left, right);
    EXPECT_EQ(unified->toPlainText().toStdString(), unified_compare_text(*model));
    click("Side by side");
    EXPECT_FALSE(unified->isVisible());
}

TEST_F(CompareWindowTest, SteppingWrapsAndCardsToggleTheirSelection) {
    (void)new_document("a\nB\nc\nD\ne\nF\n");
    open();
    ASSERT_EQ(cards().size(), 3u);
    // Card 0 is current after opening, so stepping back wraps to card 2, and the step forward
    // below wraps to card 0 again.
    click("Previous difference");
    EXPECT_TRUE(cards()[2]->property("marked").toBool());
    EXPECT_FALSE(cards()[0]->property("marked").toBool());
    click("Next difference");
    EXPECT_TRUE(cards()[0]->property("marked").toBool());
    // A click selects and makes current; a second click unselects but the card stays current.
    click_card(1);
    click_card(1);
    EXPECT_TRUE(cards()[1]->property("marked").toBool());
    // Card 1 is still marked as current but no longer selected. Copying goes by the selection, so
    // it stops before any question is asked.
    click("Copy selected →");
    EXPECT_EQ(message(), "Select one or more differences first");
    EXPECT_TRUE(dialogs->questions.empty());
}

TEST_F(CompareWindowTest, CopyToTheRightAsksAndIsOneUndoableEdit) {
    const DocumentId right = new_document("a\nB\nc\nD\ne\n");
    open();
    click_card(0);

    dialogs->answers.push_back(QuestionAnswer::no);
    // A plain click, since a declined copy starts no new comparison to wait for.
    click("Copy selected →");
    ASSERT_EQ(dialogs->questions.size(), 1u);
    EXPECT_EQ(dialogs->questions[0].title, "Replace text in another document?");
    EXPECT_EQ(dialogs->questions[0].text,
              "Apply 1 selected change to new 2? The edit is local and can be undone once.");
    EXPECT_EQ(dialogs->questions[0].buttons, QuestionButtons::yes_no);
    EXPECT_EQ(dialogs->questions[0].icon, MessageLevel::warning);
    ASSERT_EQ(dialogs->question_owners.size(), 1u);
    EXPECT_EQ(dialogs->question_owners[0]->windowTitle(), QStringLiteral("Compare and Diff"));
    EXPECT_EQ(message(), "Copy cancelled");
    EXPECT_EQ(text(right), "a\nB\nc\nD\ne\n");

    dialogs->answers.push_back(QuestionAnswer::yes);
    click_and_wait("Copy selected →");
    EXPECT_EQ(text(right), "a\nb\nc\nD\ne\n");
    EXPECT_EQ(message(), "Applied 1 change as one undoable edit");
    EXPECT_EQ(card_texts(), (std::vector<std::string>{"MODIFIED 4\nd | 4\nD *"}));

    // One undo restores the old text; the window sees the change and refuses until Refresh.
    view(right).SendScintilla(Sci::SCI_UNDO);
    state.document_views().buffer(right)->end_edit_step();
    EXPECT_EQ(text(right), "a\nB\nc\nD\ne\n");
    // The notice is waited for rather than read at once, as it need not be there when the undo
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return message() == stale_line; }, 5000)) << message();
    // A card is clicked first so that the refusal comes from the changed document and not from an
    // empty selection.
    click_card(0);
    click("Copy selected →");
    EXPECT_EQ(message(), stale_line);
    click_and_wait("Refresh");
    EXPECT_EQ(message(), "Comparison refreshed");
    EXPECT_EQ(cards().size(), 2u);

    // Both differences at once: the texts carry the plural.
    click("Select all");
    dialogs->answers.push_back(QuestionAnswer::yes);
    click_and_wait("Copy selected →");
    EXPECT_EQ(dialogs->questions.back().text,
              "Apply 2 selected changes to new 2? The edit is local and can be undone once.");
    EXPECT_EQ(message(), "Applied 2 changes as one undoable edit");
    EXPECT_EQ(text(right), text(left));
    EXPECT_EQ(label("compare_summary"), "new 1 ↔ new 2 · 0 differences");
}

TEST_F(CompareWindowTest, CopyToTheLeftNeverAsksAndRefusesReadOnlyAndClosedDocuments) {
    const DocumentId right = new_document("a\nb\nc\nd\ne\nf\n");
    open();
    click_card(0);
    // The flag is set on the document entry directly. The card stays selected through the refusal,
    // so the copy below works without clicking it again.
    state.handles.document_store.find_document_entry(left)->read_only = true;
    click("← Copy selected");
    EXPECT_EQ(message(), "Destination document is read-only");
    EXPECT_EQ(state.cells().status_text.peek(), "Read-only mode blocked that edit");
    state.handles.document_store.find_document_entry(left)->read_only = false;

    click_and_wait("← Copy selected");
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_EQ(text(left), "a\nb\nc\nd\ne\nf\n");

    // After the copy both texts are equal and there are no cards. This edit would produce some if
    // it were compared, so the zero below shows that Refresh brought in no new result.
    set_text(right, "a\nb\n");
    remove_document_from_window(state, right);
    EXPECT_EQ(message(), stale_line);
    click("Refresh");
    EXPECT_EQ(message(), stale_line);
    EXPECT_EQ(cards().size(), 0u);
    EXPECT_EQ(sources(), std::vector<std::string>{});
}

TEST_F(CompareWindowTest, ChoosingAnotherTabComparesWithIt) {
    (void)new_document("a\nb\nc\nd\ne\n");
    (void)new_document("z\n");
    open();
    EXPECT_EQ(cards().size(), 0u);
    for (QPushButton* b : compare->findChildren<QPushButton*>(QStringLiteral("compare_source_button"))) {
        if (b->text() == "new 3") b->click();
    }
    // The first result was the comparison with new 2, whose text equals the left one. The second
    // belongs to the tab just chosen.
    wait_for_results(2);
    EXPECT_EQ(message(), "Comparison refreshed for the selected tab");
    EXPECT_EQ(label("compare_summary"), "new 1 ↔ new 3 · 1 difference");
}

TEST_F(CompareWindowTest, ARefreshWithADocumentClosedKeepsTheCards) {
    const DocumentId right = new_document("a\nX\nc\nd\ne\n");
    open();
    ASSERT_EQ(cards().size(), 1u);
    remove_document_from_window(state, right);
    click("Refresh");
    // The stale line wins over the message while a compared document is gone.
    EXPECT_EQ(message(), stale_line);
    EXPECT_EQ(cards().size(), 1u);
    click_card(0);
    click("Copy selected →");
    EXPECT_EQ(message(), stale_line);
}

// With more cards than the view holds, each card still gets the height its cells need: the list
// scrolls rather than squeezing the cards until their text is cut off.
TEST_F(CompareWindowTest, ManyCardsKeepTheirCellsWholeHeight) {
    std::string ours, theirs;
    for (int n = 1; n <= 60; ++n) {
        theirs += "line " + std::to_string(n) + "\n";
        ours += (n % 3 == 2 ? "LINE " : "line ") + std::to_string(n) + "\n";
    }
    set_text(left, ours);
    new_document(theirs);
    open();
    ASSERT_EQ(cards().size(), 20u);
    // Lets pending layout work run first, since the heights below are only meaningful once the
    // cards have been laid out.
    QApplication::processEvents();
    for (QWidget* card : cards()) {
        for (QLabel* cell : card->findChildren<QLabel*>(QStringLiteral("compare_cell"))) {
            EXPECT_GE(cell->height(), cell->sizeHint().height())
                << "card " << card->property("difference_index").toULongLong() << ": " << cell->text().toStdString();
        }
    }
}

}  // namespace
}  // namespace quillmark::app
