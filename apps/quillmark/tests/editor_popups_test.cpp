/*
 * Drives the completion list and the parameter tip of a real main window and checks when they
 * show, their size and place, and what closes them. The tests write popup state straight into the
 * signals of the completion commands, so no completion is computed, and then read the resulting
 * frames back from the widget tree. Closing is checked on both sides: the signal must be empty and
 * the frame hidden. A fixture supplies the shown window, its application state and the id of the
 * active document.
 */
#include "editing/editor_popups.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>

#include "editing/completion_commands.hpp"
#include "editing/document_edit_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "shell/main_window.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class EditorPopupsTest : public ::testing::Test {
protected:
    EditorPopupsTest() : window(main_window_config({}, Theme::light), LaunchState{}), state(window.state()) {
        window.resize(900, 600);
        // A Qt child reports isVisible() only while its ancestors are shown, so the visibility
        // checks need the window open first.
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        id = *state.handles.document_store.active_id();
    }

    // Frames in different panes can share an object name, so the one whose parent also contains
    // the pane's editor view is picked. Gives nullptr when the pane has no view or no frame
    // matches.
    QFrame* box(const char* name, SplitPane pane) {
        for (auto* frame : window.findChildren<QFrame*>(QString::fromUtf8(name))) {
            auto* view = state.document_views().view(id, pane);
            if (view && frame->parentWidget()->isAncestorOf(view)) return frame;
        }
        return nullptr;
    }
    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    void open_list(std::size_t items, std::size_t selected = 0) {
        CompletionPopupState popup;
        for (std::size_t i = 0; i < items; ++i) popup.items.push_back("word" + std::to_string(i));
        popup.document_id = id;
        popup.selected = selected;
        completion_commands(state).completion_popup.set(popup);
    }
    void show_tip(std::vector<std::string> signatures) {
        ParameterHintState hint;
        hint.name = "f";
        hint.signatures = std::move(signatures);
        // Counted from zero: 1 is shown as "Argument 2".
        hint.active_parameter = 1;
        completion_commands(state).parameter_hint.set(hint);
    }

    // Must stay declared before state, which the constructor binds to window.state(); members are
    // initialised in declaration order.
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST_F(EditorPopupsTest, BoxesShowTheirSignalSizedByRowsAndLinesBelowTheCaret) {
    QFrame* list = box("completion_box", SplitPane::primary);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
    open_list(20);
    EXPECT_TRUE(list->isVisible());
    // Twenty items give 184 px, eight times the 23 px of the single row below, so the height stops
    // growing with the item count.
    EXPECT_EQ(list->size(), QSize(360, 184));
    open_list(1);
    EXPECT_EQ(list->height(), 23);
    // At the caret's x, 2 px below the caret's line.
    const QPoint editor = view().viewport()->mapTo(list->parentWidget(), QPoint(0, 0));
    // The caret is still at position 0 on the first line, so one line height down is the bottom of
    // its line.
    const long caret_x = view().SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, 0l);
    const long line_height = view().SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul);
    EXPECT_EQ(list->pos(), editor + QPoint(static_cast<int>(caret_x), static_cast<int>(line_height) + 2));

    QFrame* tip = box("parameter_tip", SplitPane::primary);
    ASSERT_NE(tip, nullptr);
    show_tip({"f(a,\nb,\nc,\nd,\ne)", "f()"});
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->size(), QSize(520, 92));
    EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("parameter_tip_counter"))->text(), "1 / 2");
    EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("parameter_tip_argument"))->text(), "Argument 2");

    // A change of the text closes both.
    view().setFocus();
    QTest::keyClicks(&view(), "x");
    EXPECT_FALSE(completion_commands(state).completion_popup.peek().has_value());
    EXPECT_FALSE(completion_commands(state).parameter_hint.peek().has_value());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(tip->isVisible());
}

// A change of a file mode closes both boxes without touching the text, through the port
// from the files and editing commands to the completion area.
TEST_F(EditorPopupsTest, AChangeOfTheReadOnlyModeClosesBothBoxes) {
    open_list(3);
    show_tip({"f(a)"});
    QFrame* list = box("completion_box", SplitPane::primary);
    QFrame* tip = box("parameter_tip", SplitPane::primary);
    ASSERT_TRUE(list != nullptr && tip != nullptr);
    ASSERT_TRUE(list->isVisible() && tip->isVisible());
    set_read_only_for_all(state, true);
    EXPECT_FALSE(completion_commands(state).completion_popup.peek().has_value());
    EXPECT_FALSE(completion_commands(state).parameter_hint.peek().has_value());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(state.handles.document_store.find_document_entry(id)->read_only);
}

TEST_F(EditorPopupsTest, OnlyTheActiveViewShowsTheBoxesAndTheTipSteps) {
    set_split_orientation(state, SplitOrientation::side_by_side);
    ASSERT_TRUE(state.cells().split_layout.peek().is_split());
    open_list(3);
    show_tip({"f(a)", "f(a, b)"});
    int lists = 0;
    for (auto* frame : window.findChildren<QFrame*>(QStringLiteral("completion_box"))) lists += frame->isVisible();
    EXPECT_EQ(lists, 1);
    // With two tips visible, the second would set this back to null and fail the assertion after
    // the loop.
    QFrame* tip = nullptr;
    for (auto* frame : window.findChildren<QFrame*>(QStringLiteral("parameter_tip")))
        if (frame->isVisible()) tip = tip ? nullptr : frame;  // exactly one shows
    ASSERT_NE(tip, nullptr);
    auto* counter = tip->findChild<QLabel*>(QStringLiteral("parameter_tip_counter"));
    // Finds the button by its label, which is decoded from UTF-8 because the arrows and the cross
    // are not ASCII.
    auto press = [&](const char* text) {
        for (auto* button : tip->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text)) button->click();
    };
    press("‹");
    EXPECT_EQ(counter->text(), "1 / 2");  // nothing before the first
    press("›");
    EXPECT_EQ(counter->text(), "2 / 2");
    // Stepping past the last signature stays there instead of wrapping to the first.
    press("›");
    EXPECT_EQ(counter->text(), "2 / 2");
    // The second signature is a single line, hence 56 px against 92 for the five-line one in the
    // first test.
    EXPECT_EQ(tip->height(), 56);
    press("×");
    EXPECT_FALSE(completion_commands(state).parameter_hint.peek().has_value());
    EXPECT_FALSE(tip->isVisible());
}

}  // namespace
}  // namespace quillmark::app
