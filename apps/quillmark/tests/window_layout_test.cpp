// The main window's layout on a real window, offscreen: side docks and panels take their room
// from the editor and never resize the window; the Document Switcher lists every row and keeps
// the selected one in view; the tab bar keeps the active tab in view whichever way it became
// active; the caret's line stays whole in view after Enter, a typed pair and a paste.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <string>

#include "editing/clipboard_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "editor_area/tab_commands.hpp"
#include "plain_window_config.hpp"
#include "shell/main_window.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class WindowLayoutTest : public ::testing::Test {
protected:
    WindowLayoutTest() : window(plain_config(), LaunchState{}), state(window.state()) {
        window.resize(1100, 760);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget* find(const char* name) { return window.findChild<QWidget*>(QString::fromLatin1(name)); }
    // The part of `widget` that `area` shows, in the area's coordinates.
    static QRect shown_in(const QWidget& widget, const QWidget& area) {
        return QRect(widget.mapTo(&area, QPoint(0, 0)), widget.size()) & area.rect();
    }
    static bool wholly_in(const QWidget& widget, const QWidget& area) {
        return area.rect().contains(QRect(widget.mapTo(&area, QPoint(0, 0)), widget.size()));
    }
    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& view() { return *state.document_views().view(active(), SplitPane::primary); }

    MainWindow window;
    AppState& state;
};

TEST_F(WindowLayoutTest, DocksTakeTheirRoomFromTheEditorAndNeverGrowTheWindow) {
    AppSignals& cells = state.cells();
    QWidget* centre = find("centre_column");
    QWidget* left = find("left_dock");
    QWidget* right = find("right_dock");
    QWidget* bottom = find("bottom_dock");
    ASSERT_TRUE(centre && left && right && bottom);
    const QSize size = window.size();
    // Every page of each dock, one after the other, and the Search Results below the editor.
    // Each through its command where the menus have one.
    const auto command = [&](WindowCommand id) { return [this, id] { EXPECT_TRUE(state.commands.run(id)); }; };
    const auto flag = [](Flag& shown) { return [&shown] { shown.set(true); }; };
    const std::pair<const char*, std::function<void()>> pages[] = {
        {"Document List", command(WindowCommand::document_list)},
        {"Function List", command(WindowCommand::function_list)},
        {"Document Map", command(WindowCommand::document_map)},
        {"Markdown Preview", flag(cells.markdown_preview_shown)},
        {"Character Panel", command(WindowCommand::character_panel)},
        {"Clipboard History", command(WindowCommand::clipboard_history)},
        {"Folder as Workspace", flag(cells.workspace_panel_shown)},  // its command asks for a folder
        {"Search Results", flag(cells.search_results_shown)},
    };
    for (const auto& [page, open] : pages) {
        SCOPED_TRACE(page);
        open();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.size(), size);
        EXPECT_LE(window.minimumSize().width(), size.width());
    }
    EXPECT_TRUE(left->isVisible() && right->isVisible() && bottom->isVisible());
    // Both keep their own widths; the editor column takes what they leave of the row.
    EXPECT_EQ(left->width(), cells.left_dock_width.peek());
    EXPECT_EQ(right->width(), cells.right_dock_width.peek());
    EXPECT_EQ(centre->width() + left->width() + right->width() + 12, window.width());
    window.resize(1800, 760);
    QTest::qWaitFor([&] { return centre->width() + left->width() + right->width() + 12 == 1800; }, 10'000);
    ASSERT_EQ(centre->width() + left->width() + right->width() + 12, 1800);
    EXPECT_EQ(left->width(), cells.left_dock_width.peek());
    window.resize(1100, 760);
    QTest::qWaitFor([&] { return centre->width() + left->width() + right->width() + 12 == 1100; }, 10'000);
    ASSERT_EQ(centre->width() + left->width() + right->width() + 12, 1100);
    EXPECT_EQ(window.width(), 1100);

    // A row far wider than the editor inside the bottom dock stays inside it.
    auto* wide = new QLabel(QString(400, QLatin1Char('x')), bottom);
    bottom->layout()->addWidget(wide);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), size);
}

TEST_F(WindowLayoutTest, TheSwitcherListsSixtyDocumentsAndScrollsToTheSelection) {
    for (int i = 1; i < 60; ++i) new_document_command(state);
    EditorView& editor = view();
    editor.setFocus();
    QTest::keyPress(&editor, Qt::Key_Tab, Qt::ControlModifier);
    QWidget* overlay = window.root_view().document_switcher;
    auto* list = overlay->findChild<QScrollArea*>(QStringLiteral("switcher_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(overlay->height(), 72 + 52 * 8);
    EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("switcher_counter"))->text(), QStringLiteral("2 / 60"));
    const auto rows = [&] {
        QList<QWidget*> shown;
        for (QWidget* row : list->widget()->findChildren<QWidget*>(QStringLiteral("switcher_row"))) {
            if (row->parentWidget() == list->widget() && row->isVisibleTo(list->widget())) shown << row;
        }
        std::ranges::sort(shown, {}, [](QWidget* row) { return row->y(); });
        return shown;
    };
    QTest::qWaitFor([&] { return rows().size() == 60U; }, 10'000);
    ASSERT_EQ(rows().size(), 60U);
    // Every row at its own height, the selected one whole in view.
    for (QWidget* row : rows()) EXPECT_GE(row->height(), row->sizeHint().height());
    const auto selected_shown = [&] {
        const auto index = static_cast<qsizetype>(state.cells().document_switch_index.peek());
        return wholly_in(*rows().at(index), *list->viewport());
    };
    ASSERT_TRUE(QTest::qWaitFor(selected_shown, 10'000));
    for (int i = 0; i < 20; ++i) QTest::keyPress(&editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(state.cells().document_switch_index.peek(), 21u);
    ASSERT_TRUE(QTest::qWaitFor(selected_shown, 10'000));
    EXPECT_TRUE(shown_in(*rows().at(0), *list->viewport()).isEmpty()) << "the first rows have scrolled away";
    // Back past the start, to the last row.
    for (int i = 0; i < 22; ++i) QTest::keyPress(&editor, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state.cells().document_switch_index.peek(), 59u);
    ASSERT_TRUE(QTest::qWaitFor(selected_shown, 10'000));
    QTest::keyRelease(&editor, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(WindowLayoutTest, TheTabBarShowsTheActiveTabHoweverItBecameActive) {
    for (int i = 1; i < 63; ++i) new_document_command(state);
    // The one pane shown (the second pane's bar exists, hidden, until the view is split).
    TabBarView* bar = nullptr;
    for (TabBarView* found : window.findChildren<TabBarView*>())
        if (found->isVisible()) bar = found;
    ASSERT_NE(bar, nullptr);
    auto* strip = bar->findChild<QScrollArea*>();
    ASSERT_NE(strip, nullptr);
    const auto active_shown = [&] {
        const TabView* tab = bar->tab(active());
        return tab != nullptr && wholly_in(*tab, *strip->viewport());
    };
    ASSERT_TRUE(QTest::qWaitFor(active_shown, 10'000));
    new_document_command(state);  // Ctrl+N: a tab at the far end
    ASSERT_TRUE(QTest::qWaitFor(active_shown, 10'000));
    const DocumentId first = state.cells().split_layout.peek().view(SplitPane::primary).tabs.front();
    activate_document_tab(state, first);
    ASSERT_TRUE(QTest::qWaitFor(active_shown, 10'000));
    // The editor area narrows when a dock opens: the tab stays in view.
    new_document_command(state);
    ASSERT_TRUE(QTest::qWaitFor(active_shown, 10'000));
    state.cells().function_list_shown.set(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("right_dock")->isVisible(); }, 10'000));
    ASSERT_TRUE(QTest::qWaitFor(active_shown, 10'000));
}

TEST_F(WindowLayoutTest, TheCaretLineShowsWholeAfterEnterATypedPairAndAPaste) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "line " + std::to_string(i) + "\n";
    EditorView& editor = view();
    editor.setFocus();
    editor.SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str());
    const auto caret_line = [&] {
        return editor.SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                    static_cast<unsigned long>(editor.SendScintilla(Sci::SCI_GETCURRENTPOS)));
    };
    // Whole lines shown: the first visible one and as many as fit the text area.
    const auto caret_whole_in_view = [&] {
        const long first = editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
        const long count = editor.SendScintilla(Sci::SCI_LINESONSCREEN);
        return caret_line() >= first && caret_line() < first + count;
    };
    const auto to_last_line_shown = [&] {
        editor.SendScintilla(Sci::SCI_DOCUMENTSTART);
        const long last = editor.SendScintilla(Sci::SCI_LINESONSCREEN) - 1;
        editor.SendScintilla(Sci::SCI_GOTOLINE, static_cast<unsigned long>(last));
        editor.SendScintilla(Sci::SCI_LINEEND);
        EXPECT_EQ(editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE), 0);
        return last;
    };
    struct Step {
        const char* name;
        std::function<void()> keys;
        long lines_down;
    };
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree\n"));
    const Step steps[] = {
        {"Enter", [&] { QTest::keyClick(&editor, Qt::Key_Return); }, 1},
        {"Enter after an opening brace",
         [&] {
             QTest::keyClicks(&editor, QStringLiteral("{"));
             QTest::keyClick(&editor, Qt::Key_Return);
         },
         1},
        {"Paste", [&] { QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier); }, 3},
        {"Paste Special", [&] { (void)paste_special_text(state, "a\nb\nc\nd\n"); }, 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const long last = to_last_line_shown();
        step.keys();
        EXPECT_GE(caret_line(), last + step.lines_down);
        EXPECT_TRUE(caret_whole_in_view())
            << "caret on " << caret_line() << ", first shown " << editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    }
}

}  // namespace
}  // namespace quillmark::app
