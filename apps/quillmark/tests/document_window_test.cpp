// The documents in the main window, driven through its commands and key events: naming, dirty
// state and undo, split views sharing a document, tab moves, pins, drags, closing, and the
// Ctrl+Tab document switcher.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "editor_area/tab_commands.hpp"
#include "files/close_commands.hpp"
#include "plain_window_config.hpp"
#include "quillmark/documents/tab_labels.hpp"
#include "quillmark/ui/main_window_styles.hpp"
#include "shell/main_window.hpp"
#include "widgets/editor_style_adapter.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/tooltip_view.hpp"
#include "window_core/toolbar_bindings.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

void type_text(QWidget& view, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class DocumentWindowTest : public ::testing::Test {
protected:
    DocumentWindowTest() : window(plain_config(), LaunchState{}), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }

    std::string label(DocumentId id) {
        return document_tab_label(state.handles.document_store.documents(), id, FirstLineNames::off);
    }
    const DocumentEntry& entry(DocumentId id) { return *state.handles.document_store.find_document_entry(id); }
    const SplitLayout& layout() { return state.cells().split_layout.peek(); }
    std::string status() { return state.cells().status_text.peek(); }
    EditorView& editor(DocumentId id, SplitPane pane) {
        EditorView* view = state.document_views().view(id, pane);
        EXPECT_NE(view, nullptr);
        return *view;
    }
    DocumentId active() { return *state.handles.document_store.active_id(); }
    DocumentId add_document() {
        new_document_command(state);
        return active();
    }
    TabView* tab_of(DocumentId id) {
        TabView* tab = nullptr;
        for (TabBarView* bar : window.findChildren<TabBarView*>()) tab = tab ? tab : bar->tab(id);
        return tab;
    }
    DocumentId add_file_document(const std::string& name, const std::string& text = {}) {
        const auto id = add_document_entry(state, DocumentContent{Rope(text), std::filesystem::path("/data") / name});
        EXPECT_TRUE(id.has_value());
        return *id;
    }
    QWidget& toolbar_button(ToolbarButton button) {
        auto* widget = window.findChild<QWidget*>(QStringLiteral("toolbar_button_%1").arg(static_cast<int>(button)));
        EXPECT_NE(widget, nullptr);
        return *widget;
    }
    void expect_mirrored(DocumentId id) {
        EditorBuffer& buffer = *state.document_views().buffer(id);
        EXPECT_EQ(buffer.rope().to_string(), editor_text(buffer.owner()));
        EXPECT_EQ(entry(id).text.to_string(), editor_text(buffer.owner()));
    }

    MainWindow window;
    AppState& state;
};

TEST_F(DocumentWindowTest, NewDocumentsAreNumberedAndShownInTheActiveView) {
    ASSERT_EQ(state.handles.document_store.documents().size(), 1u);
    const DocumentId first_document = active();
    EXPECT_EQ(label(active()), "new 1");
    const DocumentId second = add_document();
    const DocumentId third = add_document();
    EXPECT_EQ(label(second), "new 2");
    EXPECT_EQ(label(third), "new 3");
    EXPECT_EQ(status(), "New document");
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{1, 2, 3}));
    EXPECT_EQ(layout().view(SplitPane::primary).active, third);
    EXPECT_EQ(state.cells().tab_history.peek(), (std::vector<DocumentId>{3, 2, 1}));
    // The pane shows the active document's editor.
    auto* stack = state.document_views().pane_stacks[0].data();
    EXPECT_EQ(stack->currentWidget(), &editor(third, SplitPane::primary));
    // Editor views follow the zoom.
    change_editor_zoom(state, ZoomKind::zoom_in);
    change_editor_zoom(state, ZoomKind::zoom_in);
    EXPECT_EQ(editor(third, SplitPane::primary).SendScintilla(Sci::SCI_GETZOOM), 2);
    EXPECT_EQ(editor(first_document, SplitPane::primary).SendScintilla(Sci::SCI_GETZOOM), 2);
}

TEST_F(DocumentWindowTest, TypingMarksModifiedAndUndoingBackReportsTheSavedVersion) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    view.setFocus();
    type_text(view, "hello");
    EXPECT_TRUE(entry(id).dirty);
    EXPECT_EQ(status(), "Modified");
    TabView* tab = nullptr;
    for (TabBarView* bar : window.findChildren<TabBarView*>()) tab = tab ? tab : bar->tab(id);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->findChild<QLabel*>(QStringLiteral("tab_text"))->text().endsWith(QStringLiteral(" *")));
    expect_mirrored(id);

    // The undo key runs the undo command, whose text follows the change handler's.
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor_text(view), "");
    EXPECT_FALSE(entry(id).dirty);
    EXPECT_EQ(status(), "Undo");
    EXPECT_FALSE(tab->findChild<QLabel*>(QStringLiteral("tab_text"))->text().endsWith(QStringLiteral(" *")));

    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::redo));
    EXPECT_EQ(status(), "Redo");
    EXPECT_EQ(editor_text(view), "hello");
    EXPECT_TRUE(entry(id).dirty);
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::redo));
    EXPECT_EQ(status(), "Redo is not available");
    expect_mirrored(id);
}

// While no assistive technology listens, a view's accessible is the plain widget's: the editor
// component's own would count characters from the start of the text on every display update.
TEST_F(DocumentWindowTest, EditorViewsKeepThePlainAccessibleWhileNoneListens) {
    ASSERT_FALSE(QAccessible::isActive());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&editor(active(), SplitPane::primary));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_EQ(accessible->textInterface(), nullptr);
}

// The gutter keeps four digit columns until the highest line number needs more; the current
// line's band hides while a selection is made; wrap symbols sit at the right edge.
TEST_F(DocumentWindowTest, GutterFollowsTheLineCountAndTheBandHidesUnderASelection) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    state.handles.settings.settings.editor.line_number_width = LineNumberWidth::fixed;
    state.handles.settings.settings.editor.show_wrap_symbols = true;
    state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    const int four_columns = view.marginWidth(line_number_margin);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_GETWRAPVISUALFLAGSLOCATION), 0);  // by the border

    const auto append_lines = [&](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i) lines += "line\n";
        state.document_views().buffer(id)->owner().SendScintilla(Sci::SCI_APPENDTEXT, lines.size(), lines.c_str());
        view.viewport()->repaint();
    };
    append_lines(2'000);  // four digits still fit
    EXPECT_EQ(view.marginWidth(line_number_margin), four_columns);
    append_lines(10'000);  // five digits
    EXPECT_GT(view.marginWidth(line_number_margin), four_columns);

    EXPECT_TRUE(view.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE));
    view.SendScintilla(Sci::SCI_SETSEL, 0ul, 3l);
    view.viewport()->repaint();
    EXPECT_FALSE(view.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE));
    view.SendScintilla(Sci::SCI_SETEMPTYSELECTION, 0ul);
    view.viewport()->repaint();
    EXPECT_TRUE(view.SendScintilla(Sci::SCI_GETCARETLINEVISIBLE));
}

// Undo and redo walk the history's revisions. The 257th revision passes the count budget: the
// history collapses to its current revision and the editor's own undo is emptied with it, so
// undo goes back no further than the edits made since.
TEST_F(DocumentWindowTest, ThreeHundredEditGroupsUndoAsFarAsTheHistoryKeeps) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    for (int i = 0; i < 300; ++i) {
        view.beginUndoAction();
        view.SendScintilla(Sci::SCI_APPENDTEXT, 2ul, "ab");
        view.endUndoAction();
        state.document_views().buffer(id)->end_edit_step();
        if (i == 255) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return status() == "History memory limit pruned 256 entries and 0 checkpoints"; }));
        }
    }
    EXPECT_EQ(editor_text(view).size(), 600u);
    EXPECT_EQ(entry(id).history.revision_count(), 45u);
    for (int i = 0; i < 44; ++i) ASSERT_TRUE(run_builtin_editor_command(state, ShortcutCommand::undo)) << i;
    EXPECT_EQ(editor_text(view).size(), 512u);
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::undo));
    EXPECT_EQ(status(), "Undo is not available");
    EXPECT_EQ(view.SendScintilla(Sci::SCI_CANUNDO), 0);
    EXPECT_EQ(editor_text(view).size(), 512u);
    for (int i = 0; i < 44; ++i) ASSERT_TRUE(run_builtin_editor_command(state, ShortcutCommand::redo)) << i;
    EXPECT_EQ(editor_text(view).size(), 600u);
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::redo));
    expect_mirrored(id);
}

TEST_F(DocumentWindowTest, CutCopyPasteAndSelectAll) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::select_all));
    EXPECT_EQ(status(), "Select all is not available");
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::copy));
    EXPECT_EQ(status(), "Copy is not available");
    type_text(view, "one two");
    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::select_all));
    EXPECT_EQ(status(), "Select all");
    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::cut));
    EXPECT_EQ(editor_text(view), "");
    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::paste));
    EXPECT_TRUE(run_builtin_editor_command(state, ShortcutCommand::paste));
    EXPECT_EQ(editor_text(view), "one twoone two");
    EXPECT_FALSE(run_builtin_editor_command(state, ShortcutCommand::find_next));
    EXPECT_EQ(status(), "Find next is not available");
    expect_mirrored(id);
}

TEST_F(DocumentWindowTest, ReplacingTheWholeTextRecordsNoRevision) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    type_text(view, "typed");
    const std::size_t revisions = entry(id).history.revision_count();
    replace_document_text(state, id, HistorySnapshot{Rope("restored\ntext"), TextEncoding::utf8, LineEnding::cr_lf});
    EXPECT_EQ(editor_text(view), "restored\ntext");
    EXPECT_EQ(entry(id).history.revision_count(), revisions);
    EXPECT_EQ(entry(id).line_ending, LineEnding::cr_lf);
    EXPECT_TRUE(entry(id).dirty);  // the history's current revision still differs from the saved one
    expect_mirrored(id);
    // Typing after the restore records again.
    type_text(view, "!");
    EXPECT_EQ(entry(id).history.revision_count(), revisions + 1);
    expect_mirrored(id);
}

TEST_F(DocumentWindowTest, SplitShowsOneDocumentInBothViewsAndEditsMeet) {
    const DocumentId id = active();
    set_split_orientation(state, SplitOrientation::side_by_side);
    EXPECT_EQ(status(), "Opened side-by-side split");
    EXPECT_EQ(layout().view(SplitPane::secondary).active, id);
    EXPECT_EQ(layout().active_view, SplitPane::secondary);
    EditorView& primary = editor(id, SplitPane::primary);
    EditorView& secondary = editor(id, SplitPane::secondary);
    EXPECT_NE(&primary, &secondary);
    EXPECT_EQ(state.document_views().pane_stacks[1]->currentWidget(), &secondary);

    type_text(secondary, "shared");
    EXPECT_EQ(editor_text(primary), "shared");
    primary.SendScintilla(Sci::SCI_DOCUMENTSTART);
    type_text(primary, ">");
    EXPECT_EQ(editor_text(secondary), ">shared");
    expect_mirrored(id);

    // A view whose editor the user focuses becomes the active view.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    secondary.setFocus(Qt::MouseFocusReason);
    primary.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(layout().active_view, SplitPane::primary);
    EXPECT_EQ(status(), "Primary view active");
    secondary.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(layout().active_view, SplitPane::secondary);

    // Closing one view's copy keeps the document open.
    close_tab_in_view(state, SplitPane::secondary, id);
    EXPECT_EQ(status(), "Closed cloned tab view");
    EXPECT_TRUE(layout().view(SplitPane::secondary).tabs.empty());
    EXPECT_NE(state.handles.document_store.find_document_entry(id), nullptr);

    set_split_orientation(state, SplitOrientation::stacked);
    EXPECT_EQ(status(), "Opened stacked split");
    close_split_view(state);
    EXPECT_EQ(status(), "Closed split view");
    EXPECT_FALSE(layout().is_split());
}

// Each pane's content follows the document its layout names: the editor, or a placeholder when
// the pane has no tab or its tab names no open document.
TEST_F(DocumentWindowTest, PaneContentFollowsThePanesActiveDocument) {
    const DocumentId id = active();
    set_split_orientation(state, SplitOrientation::side_by_side);
    close_tab_in_view(state, SplitPane::secondary, id);
    const auto shown_text = [&](SplitPane pane) {
        auto* label =
            qobject_cast<QLabel*>(state.document_views().pane_stacks[static_cast<std::size_t>(pane)]->currentWidget());
        return label ? label->text().toStdString() : std::string("(editor)");
    };
    EXPECT_EQ(shown_text(SplitPane::primary), "(editor)");
    EXPECT_EQ(shown_text(SplitPane::secondary), "No document in this view");

    const DocumentId closed = id + 1000;
    SplitLayout stale = layout();
    stale.view(SplitPane::secondary).tabs = {closed};
    stale.view(SplitPane::secondary).active = closed;
    state.cells().split_layout.set(stale);
    EXPECT_EQ(shown_text(SplitPane::secondary), "The selected document is unavailable");
    EXPECT_EQ(shown_text(SplitPane::primary), "(editor)");
}

TEST_F(DocumentWindowTest, MoveAndCloneToTheOtherViewKeepThePin) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    toggle_tab_pin(state, SplitPane::primary, second);
    EXPECT_EQ(status(), "Pinned tab");
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{second, first}));

    move_tab_to_other_view(state, SplitPane::primary, second);  // not split: nothing
    EXPECT_EQ(status(), "Pinned tab");

    set_split_orientation(state, SplitOrientation::side_by_side);
    move_tab_to_other_view(state, SplitPane::primary, second);
    EXPECT_EQ(status(), "Moved tab to other view");
    EXPECT_TRUE(is_tab_pinned(layout(), SplitPane::secondary, second));
    EXPECT_FALSE(view_has_tab(layout(), SplitPane::primary, second));
    EXPECT_EQ(layout().active_view, SplitPane::secondary);

    clone_tab_to_other_view(state, SplitPane::secondary, second);
    EXPECT_EQ(status(), "Cloned tab to other view");
    EXPECT_TRUE(is_tab_pinned(layout(), SplitPane::secondary, second));
    EXPECT_TRUE(is_tab_pinned(layout(), SplitPane::primary, second));
    EXPECT_EQ(state.handles.document_store.active_id(), second);

    EXPECT_EQ(layout().active_view, SplitPane::primary);
    switch_editor_focus(state);
    EXPECT_EQ(status(), "Focused the secondary view");
}

TEST_F(DocumentWindowTest, DividerAndSynchronisedScrolling) {
    finish_divider_drag(state, 100, 1000);  // not split: nothing
    EXPECT_EQ(state.cells().split_ratio.peek(), 0.5);
    set_split_orientation(state, SplitOrientation::side_by_side);
    for (const auto& [position, ratio] : std::vector<std::pair<double, double>>{{100, 0.2}, {950, 0.8}, {600, 0.6}}) {
        finish_divider_drag(state, position, 1000);
        EXPECT_DOUBLE_EQ(state.cells().split_ratio.peek(), ratio);
    }
    EXPECT_EQ(status(), "Adjusted split divider");

    // Each view shows its own document of 200 lines.
    const DocumentId first = active();
    const DocumentId second = add_document();  // opens in the active (secondary) view
    std::string lines;
    for (int i = 0; i < 200; ++i) lines += "line\n";
    for (const DocumentId id : {first, second}) {
        state.document_views().buffer(id)->owner().SendScintilla(Sci::SCI_APPENDTEXT, lines.size(), lines.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    EditorView& left = editor(first, SplitPane::primary);
    EditorView& right = editor(second, SplitPane::secondary);
    auto first_line = [](EditorView& view) { return view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE); };
    // Scintilla reports a scroll when it paints the view.
    auto scroll = [](EditorView& view, long line) {
        view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, line);
        view.viewport()->repaint();
    };

    state.cells().synchronize_vertical_scrolling.set(false);
    scroll(right, 10);  // the first scroll only records
    scroll(right, 20);
    EXPECT_EQ(first_line(left), 0);

    toggle_synchronized_scrolling(state, ScrollAxis::vertical);
    EXPECT_EQ(status(), "Vertical synchronized scrolling enabled");
    scroll(right, 50);
    EXPECT_EQ(first_line(left), 30);
    scroll(right, 0);
    EXPECT_EQ(first_line(left), 0);  // stops at the top
    // The inactive view's scrolling does not echo back.
    scroll(left, 40);
    EXPECT_EQ(first_line(right), 0);
}

TEST(TabDrop, NearestCentreWinsAndTiesGoLeft) {
    const std::vector<double> widths{100, 100, 100};  // centres 50, 151, 252
    struct Case {
        std::size_t dragged;
        double offset;
        std::size_t expected;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 50, 0}, Case{0, 50.5, 0}, Case{0, 51, 1}, Case{0, 500, 2},
                         Case{2, -101, 1}, Case{2, -151, 1}, Case{2, -151.5, 0}, Case{1, -1000, 0}}) {
        EXPECT_EQ(drop_target_index(widths, c.dragged, c.offset), c.expected) << c.dragged << " " << c.offset;
    }
}

TEST_F(DocumentWindowTest, DraggingRespectsThePinnedGroup) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    const DocumentId third = add_document();
    toggle_tab_pin(state, SplitPane::primary, first);
    set_status_text(state, "");
    // The unpinned third tab dropped on the pinned first tab: refused silently.
    drop_dragged_tab(state, SplitPane::primary, third, -1000);
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{first, second, third}));
    EXPECT_EQ(status(), "");
    drop_dragged_tab(state, SplitPane::primary, third, -120);
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{first, third, second}));
    EXPECT_EQ(status(), "Reordered tabs");

    move_active_tab(state, TabMove::to_start);  // the active tab is third, first of its group
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{first, third, second}));
    move_active_tab(state, TabMove::to_end);
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{first, second, third}));
    set_tab_color(state, third, 2);
    EXPECT_EQ(status(), "Applied apply color 3");
    set_tab_color(state, third, no_tab_color);
    EXPECT_EQ(status(), "Removed tab color");
}

TEST_F(DocumentWindowTest, ClosingTheLastTabLeavesOneNewDocument) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    close_active_tab(state);
    EXPECT_EQ(status(), "Document closed");
    EXPECT_EQ(active(), first);
    EXPECT_EQ(state.document_views().find(second), nullptr);
    close_active_tab(state);
    ASSERT_EQ(state.handles.document_store.documents().size(), 1u);
    EXPECT_NE(active(), first);
    EXPECT_EQ(label(active()), "new 3");
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{active()}));
    EXPECT_EQ(state.cells().tab_history.peek(), (std::vector<DocumentId>{active()}));
}

TEST_F(DocumentWindowTest, TabClicksActivateAndClose) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    const DocumentId third = add_document();
    auto tab_of = [&](DocumentId id) {
        TabView* tab = nullptr;
        for (TabBarView* bar : window.findChildren<TabBarView*>()) tab = tab ? tab : bar->tab(id);
        return tab;
    };
    ASSERT_NE(tab_of(first), nullptr);
    QTest::mouseClick(tab_of(first), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(active(), first);
    QTest::mouseClick(tab_of(second), Qt::MiddleButton, {}, QPoint(20, 10));
    EXPECT_EQ(state.handles.document_store.find_document_entry(second), nullptr);
    QTest::mouseClick(tab_of(third)->findChild<QToolButton*>(QStringLiteral("tab_close")), Qt::LeftButton);
    EXPECT_EQ(state.handles.document_store.find_document_entry(third), nullptr);
    QCoreApplication::processEvents();  // the closed tabs' widgets go on the next turn
    const DocumentId fourth = add_document();
    // Dragging the first tab 130 pixels right drops it after its neighbour.
    QTest::mousePress(tab_of(first), Qt::LeftButton, {}, QPoint(20, 10));
    QTest::mouseRelease(tab_of(first), Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(layout().view(SplitPane::primary).tabs, (std::vector<DocumentId>{fourth, first}));
    EXPECT_EQ(status(), "Reordered tabs");
    EXPECT_EQ(tab_of(second), nullptr);
}

TEST_F(DocumentWindowTest, HoveringAnInactiveTabPeeksAtItsText) {
    const DocumentId first = active();
    state.document_views().buffer(first)->owner().SendScintilla(Sci::SCI_APPENDTEXT, 5ul, "peek\n");
    state.document_views().buffer(first)->end_edit_step();
    const DocumentId second = add_document();
    TabView* tab = nullptr;
    for (TabBarView* bar : window.findChildren<TabBarView*>()) tab = tab ? tab : bar->tab(first);
    ASSERT_NE(tab, nullptr);
    auto hover = [&](TabView* target) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(target, &enter);
    };
    QWidget* peek = window.root_view().tab_peek;
    hover(tab);  // both peek preferences off
    EXPECT_FALSE(state.cells().peeked_tab.peek().has_value());

    state.handles.settings.settings.misc.peek_on_tab = true;
    hover(tab);
    EXPECT_EQ(state.cells().peeked_tab.peek(), (PaneDocument{first, SplitPane::primary}));
    EXPECT_TRUE(peek->isVisible());
    EXPECT_EQ(peek->findChild<QLabel*>(QStringLiteral("tab_peek_name"))->text(), QStringLiteral("new 1"));
    EXPECT_EQ(peek->findChild<QLabel*>(QStringLiteral("tab_peek_text"))->text(), QStringLiteral("peek\n"));
    // The popup goes where the placement rule puts it: 2 px under the hovered tab, wherever the
    // menu bar and toolbar leave the root view.
    QWidget* root = peek->parentWidget();
    const QRect tab_area(tab->mapTo(root, QPoint(0, 0)), tab->size());
    const PopupPoint at =
        tab_peek_position({static_cast<float>(tab_area.left()), static_cast<float>(tab_area.top()),
                           static_cast<float>(tab_area.right() + 1), static_cast<float>(tab_area.bottom() + 1)},
                          static_cast<float>(root->width()), static_cast<float>(root->height()));
    EXPECT_EQ(peek->geometry(), QRect(static_cast<int>(at.x), static_cast<int>(at.y), 218, 235));
    EXPECT_EQ(peek->mapTo(&window, QPoint(0, 0)).y(), tab->mapTo(&window, QPoint(0, tab->height())).y() + 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tab, &leave);
    EXPECT_FALSE(state.cells().peeked_tab.peek().has_value());
    EXPECT_FALSE(peek->isVisible());

    TabView* active_tab = nullptr;
    for (TabBarView* bar : window.findChildren<TabBarView*>()) active_tab = active_tab ? active_tab : bar->tab(second);
    hover(active_tab);  // the active tab never peeks
    EXPECT_FALSE(state.cells().peeked_tab.peek().has_value());
}

TEST_F(DocumentWindowTest, NavigationAndActivation) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    navigate_tabs_in_active_pane(state, TabNavigation::next);
    EXPECT_EQ(active(), first);
    EXPECT_EQ(status(), "Ready");
    set_status_text(state, "");
    activate_document_tab(state, first);  // already in front: nothing visible
    EXPECT_EQ(status(), "");
    navigate_tabs_in_active_pane(state, TabNavigation::previous);
    EXPECT_EQ(active(), second);
    navigate_tabs_in_active_pane(state, TabNavigation::by_index, 8);  // "9th Tab" of two: nothing
    EXPECT_EQ(active(), second);
}

TEST_F(DocumentWindowTest, CtrlTabSwitchesInMostRecentOrder) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    const DocumentId third = add_document();
    activate_document_tab(state, first);  // history: first, third, second
    EditorView& view = editor(first, SplitPane::primary);
    view.setFocus();
    QTest::keyPress(&view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(state.cells().document_switcher_open.peek());
    EXPECT_EQ(state.cells().document_switch_order.peek(), (std::vector<DocumentId>{first, third, second}));
    EXPECT_EQ(state.cells().document_switch_index.peek(), 1u);
    QWidget* overlay = window.root_view().document_switcher;
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("switcher_counter"))->text(), QStringLiteral("2 / 3"));
    EXPECT_EQ(overlay->height(), 72 + 52 * 3);
    QTest::keyPress(&view, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(state.cells().document_switch_index.peek(), 2u);
    EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("switcher_counter"))->text(), QStringLiteral("3 / 3"));
    QTest::keyRelease(&view, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(state.cells().document_switcher_open.peek());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(active(), second);
    EXPECT_EQ(status(), "Document switched");
    EXPECT_EQ(editor_text(view), "");  // no tab reached the editor

    QTest::keyPress(&view, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(state.cells().document_switcher_open.peek());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(state.cells().document_switcher_open.peek());
    EXPECT_EQ(status(), "Document switch cancelled");
    EXPECT_EQ(active(), second);
}

// Switcher rows show a badge, a "● " mark while modified and the shown path; the mark follows a
// save without the rows being rebuilt, and a click on a row switches to it.
TEST_F(DocumentWindowTest, SwitcherRowsTellNameStateAndPlace) {
    const DocumentId untitled = active();
    const DocumentId file = add_file_document("notes.txt", "text");
    EditorView& view = editor(file, SplitPane::primary);
    view.setFocus();
    type_text(view, QStringLiteral("x"));
    ASSERT_TRUE(entry(file).dirty);
    QTest::keyPress(&view, Qt::Key_Tab, Qt::ControlModifier);
    QWidget* overlay = window.root_view().document_switcher;
    const auto rows = overlay->findChildren<QWidget*>(QStringLiteral("switcher_row"));
    ASSERT_EQ(rows.size(), 2);
    const auto text_of = [](QWidget* row, const char* name) {
        return row->findChild<QLabel*>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text_of(rows[0], "switcher_badge"), QStringLiteral("1"));
    EXPECT_EQ(text_of(rows[0], "switcher_name"), QStringLiteral("● notes.txt"));
    EXPECT_EQ(text_of(rows[0], "switcher_location"), QStringLiteral("/data/notes.txt"));
    EXPECT_EQ(text_of(rows[1], "switcher_name"), QStringLiteral("new 1"));
    EXPECT_EQ(text_of(rows[1], "switcher_location"), QStringLiteral("Unsaved document"));

    // The selected row's look follows the selection as Tab moves it, Ctrl still held.
    const auto selected_row = [&] { return static_cast<int>(state.cells().document_switch_index.peek()); };
    const int first = selected_row();
    const QString selected_look = rows[first]->styleSheet();
    const QString plain_look = rows[1 - first]->styleSheet();
    EXPECT_NE(selected_look, plain_look);
    QTest::keyPress(&view, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(selected_row(), 1 - first);
    EXPECT_EQ(rows[1 - first]->styleSheet(), selected_look);
    EXPECT_EQ(rows[first]->styleSheet(), plain_look);

    // The document is saved while the switcher is open: the same row drops its mark.
    (void)state.handles.document_store.set_document_dirty(file, false);
    state.cells().editor_revision.update([](std::uint64_t& revision) { ++revision; });
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->findChildren<QWidget*>(QStringLiteral("switcher_row")).first(), rows[0]);
    EXPECT_EQ(text_of(rows[0], "switcher_name"), QStringLiteral("notes.txt"));

    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_FALSE(state.cells().document_switcher_open.peek());
    EXPECT_EQ(active(), untitled);
    EXPECT_EQ(status(), "Document switched");
}

// The caret's line and the last line, zero-based, of the active editor; none without one.
TEST_F(DocumentWindowTest, CaretLineAndLastLineOfTheActiveEditor) {
    const DocumentId file = add_file_document("lines.txt", "one\ntwo\nthree\n");
    editor(file, SplitPane::primary).setCursorPosition(1, 2);
    const auto lines = active_caret_line_and_last_line(state);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(lines->caret_line, 1);
    EXPECT_EQ(lines->last_line, 3);  // the empty line after the final break counts
    while (const auto id = state.handles.document_store.active_id())
        (void)state.handles.document_store.remove_document_entry(*id);
    EXPECT_FALSE(active_caret_line_and_last_line(state).has_value());
}

// The tab tooltip is computed as it opens: it follows the document's path and tells when the
// document has gone.
TEST_F(DocumentWindowTest, TabTooltipFollowsTheDocument) {
    const DocumentId file = add_file_document("a.txt");
    TabView* tab = tab_of(file);
    ASSERT_NE(tab, nullptr);
    // What the tooltip shows each time it opens: a bare text view (no tooltip text look).
    const auto tooltip = [&] {
        const std::unique_ptr<QWidget> view = build_tooltip_view(*tab);
        auto* text = dynamic_cast<PlainLabel*>(view.get());
        EXPECT_TRUE(text != nullptr && text->styleSheet().isEmpty());
        return text ? text->text().toStdString() : std::string("no tooltip");
    };
    EXPECT_EQ(tooltip(), "Title: a.txt\nPath: /data/a.txt");
    state.handles.document_store.find_document_entry(file)->path = std::filesystem::path("/data/b.txt");
    EXPECT_EQ(tooltip(), "Title: b.txt\nPath: /data/b.txt");
    (void)state.handles.document_store.remove_document_entry(file);
    EXPECT_EQ(tooltip(), "Document is no longer open");
}

// A click on a tab hands the keyboard to the editor that comes forward: the next keys type there.
TEST_F(DocumentWindowTest, TypingAfterATabClickReachesTheClickedDocument) {
    const DocumentId first = active();
    const DocumentId second = add_document();
    QApplication::setActiveWindow(&window);
    editor(second, SplitPane::primary).setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor(second, SplitPane::primary).hasFocus(); }, 5000));
    QTest::mouseClick(tab_of(first), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(active(), first);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, &editor(first, SplitPane::primary));
    type_text(*focused, QStringLiteral("word"));
    EXPECT_EQ(entry(first).text.to_string(), "word");
    EXPECT_EQ(entry(second).text.to_string(), "");
}

// A tab's context menu leaves the keyboard with the editor: closing the menu, the next keys still type.
TEST_F(DocumentWindowTest, TabContextMenuLeavesTheKeyboardWithTheEditor) {
    const DocumentId first = active();
    QApplication::setActiveWindow(&window);
    editor(first, SplitPane::primary).setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor(first, SplitPane::primary).hasFocus(); }, 5000));
    bool menu_shown = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menu_shown = true;
            popup->close();
        }
    });
    QTest::mouseClick(tab_of(first), Qt::RightButton, {}, QPoint(20, 10));
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(20, 10), tab_of(first)->mapToGlobal(QPoint(20, 10)));
    if (!menu_shown) QApplication::sendEvent(tab_of(first), &menu_event);
    EXPECT_TRUE(menu_shown);
    // The offscreen platform does not hand activation back to the window when a popup closes.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 5000));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, &editor(first, SplitPane::primary));
    type_text(*focused, QStringLiteral("word"));
    EXPECT_EQ(entry(first).text.to_string(), "word");
}

// Ctrl+wheel zooms through the window's zoom: its range, its texts and the toolbar follow.
TEST_F(DocumentWindowTest, CtrlWheelZoomsThroughTheWindowZoom) {
    EditorView& view = editor(active(), SplitPane::primary);
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(20, 20);
        QWheelEvent event(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    QWidget& restore = toolbar_button(ToolbarButton::zoom_restore);
    EXPECT_FALSE(restore.isEnabled());
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 1);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_GETZOOM), 1);
    EXPECT_EQ(status(), "Editor zoom synchronized");
    EXPECT_TRUE(restore.isEnabled());
    // A fine-grained wheel zooms once its movement makes up a notch.
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 1);
    wheel(60, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 2);
    wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 0);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_GETZOOM), 0);
    EXPECT_EQ(status(), "Default zoom restored (100%)");
    // Down to the lowest step, where the wheel reports the limit.
    for (int i = 0; i < 12; ++i) wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), min_zoom_step);
    EXPECT_EQ(status(), "Zoom limit reached");
    EXPECT_FALSE(toolbar_button(ToolbarButton::zoom_out).isEnabled());
    change_editor_zoom(state, ZoomKind::restore);
    EXPECT_EQ(status(), "Default zoom restored (100%)");
    // Without Ctrl the wheel scrolls and leaves the zoom alone.
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(state.cells().editor_zoom.peek(), 0);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_GETZOOM), 0);
}

// Cut and Copy follow the selection (Cut only while the document is writable); Undo and Redo are
// always enabled and report in the status bar when there is nothing to move to.
TEST_F(DocumentWindowTest, ToolbarFollowsTheSelectionAndKeepsUndoAndRedoEnabled) {
    const DocumentId id = active();
    EditorView& view = editor(id, SplitPane::primary);
    QWidget& undo = toolbar_button(ToolbarButton::undo);
    QWidget& redo = toolbar_button(ToolbarButton::redo);
    QWidget& cut = toolbar_button(ToolbarButton::cut);
    QWidget& copy = toolbar_button(ToolbarButton::copy);
    const auto states = [&] {
        QCoreApplication::processEvents();
        return std::array<bool, 4>{undo.isEnabled(), redo.isEnabled(), cut.isEnabled(), copy.isEnabled()};
    };
    const auto wait_for = [&](std::array<bool, 4> expected) {
        return QTest::qWaitFor([&] { return states() == expected; }, 5000);
    };
    EXPECT_TRUE(wait_for({true, true, false, false}));
    type_text(view, QStringLiteral("hello"));
    EXPECT_TRUE(wait_for({true, true, false, false}));
    view.SendScintilla(Sci::SCI_SETSEL, 0ul, 3l);
    EXPECT_TRUE(wait_for({true, true, true, true}));
    ASSERT_TRUE(run_builtin_editor_command(state, ShortcutCommand::undo));
    EXPECT_TRUE(wait_for({true, true, false, false}));
    // A multi-caret selection in which only the second region spans text enables Cut and Copy.
    type_text(view, QStringLiteral("hello"));
    view.SendScintilla(Sci::SCI_SETSELECTION, 1ul, 1l);
    view.SendScintilla(Sci::SCI_ADDSELECTION, 4ul, 2l);
    EXPECT_TRUE(wait_for({true, true, true, true}));
    // Another document brings its own state; a read-only one with a selection allows Copy only.
    const DocumentId other = add_file_document("other.txt", "text");
    EXPECT_TRUE(wait_for({true, true, false, false}));
    state.handles.document_store.find_document_entry(other)->read_only = true;
    editor(other, SplitPane::primary).SendScintilla(Sci::SCI_SELECTALL);
    EXPECT_TRUE(wait_for({true, true, false, true}));
}

// Labels are shown whole in the tab's own font, on the active tab too; only the maximum label
// length cuts them.
TEST_F(DocumentWindowTest, TabLabelsAreCutOnlyByTheirMaximumLength) {
    const std::vector<DocumentId> ids = {add_file_document("README.md"), add_file_document("CHANGELOG.md"),
                                         add_file_document("a-rather-long-file-name-for-a-tab.txt"),
                                         add_file_document(std::string(200, 'x') + ".txt")};
    QCoreApplication::processEvents();
    for (const DocumentId id : ids) {
        TabView* tab = tab_of(id);
        ASSERT_NE(tab, nullptr);
        tab->layout()->activate();
        auto* text = tab->findChild<QLabel*>(QStringLiteral("tab_text"));
        EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()))
            << text->text().toStdString() << (id == active() ? " (active)" : "");
        EXPECT_LE(tab->width(), 1100);
    }
    EXPECT_EQ(tab_of(ids.back())->findChild<QLabel*>(QStringLiteral("tab_text"))->text().size(), 40);
}

// An empty document has no horizontal scroll range; a long line brings one.
TEST_F(DocumentWindowTest, HorizontalScrollingFollowsTheWidestLine) {
    EditorView& view = editor(active(), SplitPane::primary);
    view.viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    type_text(view, QString(400, QLatin1Char('w')));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.horizontalScrollBar()->isVisible(); }, 5000));
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
}

// Switching word wrap on or off keeps the reader's place: the first visible line stays (as far as
// the caret allows) and a caret in view stays in view; a caret scrolled away is not fetched.
TEST_F(DocumentWindowTest, WordWrapKeepsTheViewsPlace) {
    std::string text;
    for (int line = 0; line < 400; ++line) text += std::to_string(line) + " " + std::string(300, 'w') + " end\n";
    const DocumentId id = add_file_document("long.txt", text);
    EditorView& view = editor(id, SplitPane::primary);
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            view.viewport()->repaint();
            QCoreApplication::processEvents();
        }
    };
    const auto top_line = [&] {
        return view.SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE));
    };
    const auto caret_in_view = [&] {
        const long line = view.SendScintilla(Sci::SCI_LINEFROMPOSITION, view.SendScintilla(Sci::SCI_GETCURRENTPOS));
        const long row = view.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, line);
        const long top = view.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
        return row >= top && row < top + view.SendScintilla(Sci::SCI_LINESONSCREEN);
    };
    // The caret up to 30 lines below the top line, and in view whatever the font size.
    settle();
    const long caret_line = 175 + std::min(30L, view.SendScintilla(Sci::SCI_LINESONSCREEN) / 2);
    view.SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(caret_line));
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 175ul);
    settle();
    ASSERT_TRUE(caret_in_view());

    toggle_word_wrap(state);
    settle();
    ASSERT_EQ(view.wrapMode(), QsciScintilla::WrapWord);
    ASSERT_GT(view.SendScintilla(Sci::SCI_WRAPCOUNT, 180ul), 1);
    EXPECT_TRUE(caret_in_view());
    EXPECT_GE(top_line(), 175);
    EXPECT_LE(top_line(), caret_line);

    // Off again: the line at the top stays at the top.
    const long wrapped_top = top_line();
    toggle_word_wrap(state);
    settle();
    EXPECT_EQ(top_line(), wrapped_top);
    EXPECT_TRUE(caret_in_view());

    // Scrolled away from the caret: the view stays where the reader is.
    view.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 300ul);
    settle();
    toggle_word_wrap(state);
    settle();
    EXPECT_EQ(top_line(), 300);
    toggle_word_wrap(state);
    settle();
    EXPECT_EQ(top_line(), 300);
}

// A settings change (a save adds to the recent files) restyles the window without showing its
// hidden bars for a moment: the window is never laid out around them, so the tab bar stays under
// the pointer and a click right after a save still lands on its tab.
TEST_F(DocumentWindowTest, RestylingNeverMovesTheTabBar) {
    const DocumentId id = active();
    QCoreApplication::processEvents();
    const auto where = [&] { return tab_of(id)->mapTo(&window, QPoint(0, 0)); };
    const auto bump = [&] { state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; }); };
    const QPoint before = where();
    bump();
    EXPECT_EQ(where(), before);  // checked before the event loop could lay anything out again
    set_window_mode(state, WindowMode::full_screen);
    QCoreApplication::processEvents();
    const QPoint full_screen = where();
    bump();
    EXPECT_EQ(where(), full_screen);
}

}  // namespace
}  // namespace quillmark::app
