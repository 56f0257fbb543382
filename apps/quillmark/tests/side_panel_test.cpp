// The side panel on a real main window, offscreen: page switching and start-up, the persisted
// Function List and Document Map toggles, the Function List's rows, caret highlight and jumps
// (into collapsed folds), the Document Map's pixels, pointer and peek, the tool-window opener and
// Always on Top.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "panels/document_map_panel.hpp"
#include "panels/function_list_panel.hpp"
#include "panels/side_panel.hpp"
#include "panels/view_openers.hpp"
#include "quillmark/panels/function_list.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/tool_window.hpp"
#include "window_core/state_helpers.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;
using T = SidePanelTab;

std::string numbered_text(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + (i < count ? "\n" : "");
    return text;
}

class SidePanelTest : public ::testing::Test {
protected:
    // What `adjust` changes goes in while the window is being constructed, so it takes part in
    // start-up. The body then shows the window because the tests compare isVisible(), which is
    // false for a child of a hidden window.
    explicit SidePanelTest(const std::function<void(Settings&)>& adjust = {})
        : window(main_window_config({}, Theme::light), launch(adjust)), state(window.state()) {
        window.resize(1000, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        id = *state.handles.document_store.active_id();
    }

    LaunchState launch(const std::function<void(Settings&)>& adjust) {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        // Calling an empty std::function throws, so the default argument has to be skipped here.
        if (adjust) adjust(launch.profile.profile.settings);
        launch.profile.profile.settings_path = (folder.path() + "/settings.json").toStdString();
        return launch;
    }

    // Searches the window's descendants by type and object name and gives null when none matches.
    // The callers dereference the result unchecked, so renaming an object breaks them at run time.
    template <class W = QWidget>
    W* find(const char* name) {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // The number in the name is the enum's value, so reordering SidePanelTab changes which button
    // and page these two helpers look for.
    QPushButton* tab_button(T tab) { return find<QPushButton>(("side_tab_" + std::to_string(int(tab))).c_str()); }
    QWidget* page_host(T tab) { return find(("side_page_" + std::to_string(int(tab))).c_str()); }
    std::string status() { return state.cells().status_text.peek(); }
    std::string label(const char* name) { return find<QLabel>(name)->text().toStdString(); }
    // A label inside one panel (both pages have an empty-state card).
    std::string label_in(const char* panel, const char* name) {
        return find(panel)->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    }
    EditorView& view() { return *state.document_views().view(id, SplitPane::primary); }
    DocumentStyling& styling() { return state.document_views().find(id)->styling; }
    const Rope& rope() { return state.document_views().buffer(id)->rope(); }
    // SCI_SETTEXT reads up to the first null byte, so the text must not contain one.
    void set_text(const std::string& text) {
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    // An outline as the syntax worker delivers it.
    void give_outline(std::vector<OutlineSymbol> outline) {
        // Raising the trigger is what makes the list rebuild its rows. Changing the outline alone
        // leaves the old rows standing.
        styling().requests.outline = std::move(outline);
        state.cells().editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
    }
    // The writes are waited for first, as the file may otherwise still hold an earlier state. A
    // file that cannot be opened gives an empty string, so a search in it finds nothing.
    std::string settings_file() {
        wait_for_settings_writes(state);
        QFile file(folder.path() + "/settings.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // Keep the order of these members. The window's initialiser calls launch(), which reads the
    // folder's path, and `state` refers into the window; destruction runs the other way round, so
    // the folder outlives the window.
    QTemporaryDir folder;
    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST_F(SidePanelTest, PagesSwitchAndHidingOneSelectsTheNextShown) {
    AppSignals& cells = state.cells();
    QWidget* dock = find("right_dock");
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(tab_button(T::preview)->isVisible());

    ASSERT_TRUE(set_function_list_visible(state, true));
    ASSERT_TRUE(set_document_map_visible(state, true));
    EXPECT_TRUE(dock->isVisible());
    // Showing a page also selects it, so Map, shown second, is in front and the Function List's
    // page is hidden although its panel counts as shown.
    EXPECT_EQ(cells.side_panel_page.peek(), T::map);
    EXPECT_TRUE(page_host(T::map)->isVisible());
    EXPECT_FALSE(page_host(T::functions)->isVisible());

    QTest::mouseClick(tab_button(T::functions), Qt::LeftButton);
    EXPECT_EQ(status(), "Functions panel");
    EXPECT_TRUE(tab_button(T::functions)->isChecked());
    EXPECT_FALSE(tab_button(T::map)->isChecked());
    EXPECT_TRUE(page_host(T::functions)->isVisible());

    // A page another panel builds later joins the cycle: Map selected, hiding it selects Clipboard.
    auto* clips = new QLabel(QStringLiteral("clips"));
    // The widget goes in first, then the cell marks the page as shown, then the layout update
    // brings it to the front.
    install_side_panel_page(state, T::clipboard, *clips);
    cells.clipboard_history_shown.set(true);
    update_panel_layout(state, T::clipboard, true);
    EXPECT_TRUE(clips->isVisible());
    QTest::mouseClick(tab_button(T::map), Qt::LeftButton);
    ASSERT_TRUE(set_document_map_visible(state, false));
    // Functions is shown too at this point, so landing on Clipboard means the search goes on from
    // the hidden page instead of falling back to Functions.
    EXPECT_EQ(cells.side_panel_page.peek(), T::clipboard);
    // Hiding a page that is not selected changes nothing; hiding the last keeps the selection.
    ASSERT_TRUE(set_function_list_visible(state, false));
    EXPECT_EQ(cells.side_panel_page.peek(), T::clipboard);
    cells.clipboard_history_shown.set(false);
    update_panel_layout(state, T::clipboard, false);
    EXPECT_EQ(cells.side_panel_page.peek(), T::clipboard);
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(SidePanelTest, BottomSwitchShowsOnlyShownPanels) {
    AppSignals& cells = state.cells();
    auto* results = find<QPushButton>("bottom_tab_0");
    auto* output = find<QPushButton>("bottom_tab_1");
    cells.search_results_shown.set(true);
    update_bottom_panel_page(cells, BottomPanelTab::results, true);
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(output->isVisible());
    EXPECT_TRUE(results->isChecked());
    EXPECT_TRUE(bottom_panel_page_host(state, BottomPanelTab::results)->isVisible());
    cells.command_output_shown.set(true);
    update_bottom_panel_page(cells, BottomPanelTab::output, true);
    EXPECT_TRUE(bottom_panel_page_host(state, BottomPanelTab::output)->isVisible());
    EXPECT_FALSE(bottom_panel_page_host(state, BottomPanelTab::results)->isVisible());
    // Both panels are shown by now; the click changes which one is in front and leaves both shown.
    QTest::mouseClick(results, Qt::LeftButton);
    EXPECT_EQ(status(), "Results panel");
    EXPECT_TRUE(bottom_panel_page_host(state, BottomPanelTab::results)->isVisible());
    EXPECT_FALSE(output->isChecked());
}

TEST_F(SidePanelTest, CloseButtonsStoreTheChoiceOrLeaveTheRefusal) {
    ASSERT_TRUE(set_function_list_visible(state, true));
    QTest::mouseClick(find<QPushButton>("function_list_close"), Qt::LeftButton);
    EXPECT_FALSE(state.cells().function_list_shown.peek());
    EXPECT_EQ(status(), "Function List hidden");
    // Two values were stored, first true and then false. The pattern includes the value, so a file
    // still holding the first one fails.
    EXPECT_NE(settings_file().find("\"function_list_visible\": false"), std::string::npos);
    // Pressed again it hides nothing more and reports again.
    state.cells().status_text.set("x");
    // The "x" has replaced the text of the first close, so the check below passes only if this
    // call reports again.
    close_function_list(state);
    EXPECT_EQ(status(), "Function List hidden");

    // A refused write is never reported as done; the page still hides for this run.
    ASSERT_TRUE(set_document_map_visible(state, true));
    // With this flag raised by hand, settings writes are refused. The click below still hides the
    // page, but the status has to give the refusal instead of "hidden".
    state.handles.profile.change_in_progress = true;
    QTest::mouseClick(find<QPushButton>("document_map_close"), Qt::LeftButton);
    EXPECT_FALSE(state.cells().document_map_shown.peek());
    EXPECT_EQ(status(), "A profile change is in progress; this settings change was not saved");
    toggle_always_on_top(state);
    EXPECT_EQ(status(), "A profile change is in progress; this settings change was not saved");
}

// Two inputs decide for each page, the stored choice and the bit carried in the panel state, and a
// page starts shown only when both are true. In the first case Functions has the choice without
// the bit and Map the bit without the choice, so neither is shown and Documents is selected.
struct StartCase {
    bool stored_functions, carry_functions, stored_map, carry_map;
    bool functions_shown, map_shown;
    T selected;
};

class SidePanelStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(SidePanelStartTest, StoredValueAndPanelStateBothDecide) {
    const StartCase c = GetParam();
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    MultiInstancePreferences& stored = launch.profile.profile.settings.multi_instance;
    stored.function_list_visible = c.stored_functions;
    stored.panel_state.function_list = c.carry_functions;
    stored.document_map_visible = c.stored_map;
    stored.panel_state.document_map = c.carry_map;
    // This window is not shown: the cells already have their start-up values when the constructor
    // returns.
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    AppSignals& cells = window.state().cells();
    EXPECT_EQ(cells.function_list_shown.peek(), c.functions_shown);
    EXPECT_EQ(cells.document_map_shown.peek(), c.map_shown);
    EXPECT_EQ(cells.side_panel_page.peek(), c.selected);
    // The stored choice is kept until the user toggles the page.
    EXPECT_EQ(window.state().handles.settings.settings.multi_instance.function_list_visible, c.stored_functions);
}

INSTANTIATE_TEST_SUITE_P(Cases, SidePanelStartTest,
                         ::testing::Values(StartCase{true, false, false, true, false, false, T::documents},
                                           StartCase{true, true, false, true, true, false, T::functions},
                                           StartCase{false, true, true, true, false, true, T::map},
                                           StartCase{true, true, true, true, true, true, T::functions}));

class FunctionListTest : public SidePanelTest {
protected:
    FunctionListTest() {
        set_text(numbered_text(40));
        (void)set_function_list_visible(state, true);
    }
    OutlineSymbol symbol(std::string name, std::size_t line, OutlineSymbolKind kind) {
        const std::size_t start = rope().line_start(line);
        return OutlineSymbol{std::move(name), start, start + 4, line, 0, kind};
    }
    QListView* rows() { return find<QListView>("function_list_rows"); }
    std::vector<std::string> row_names() {
        std::vector<std::string> names;
        for (int i = 0; i < rows()->model()->rowCount(); ++i) {
            names.push_back(rows()->model()->index(i, 0).data().toString().toStdString());
        }
        return names;
    }
};

TEST_F(FunctionListTest, RowsFilterOrderAndEmptyStates) {
    EXPECT_EQ(label("empty_state_title"), "No symbols in this document");
    EXPECT_EQ(label("function_list_count"), "0 symbols");
    give_outline({symbol("parse_header", 2, OutlineSymbolKind::method), symbol("Parser", 1, OutlineSymbolKind::class_),
                  symbol("main", 20, OutlineSymbolKind::function)});
    EXPECT_TRUE(rows()->isVisible());
    EXPECT_EQ(row_names(), (std::vector<std::string>{"parse_header", "Parser", "main"}));
    EXPECT_EQ(label("function_list_count"), "3 symbols");
    EXPECT_EQ(label("function_list_document"), "new 1");

    // Outer spaces and case are ignored, so this filters by "pars", which two names contain and
    // "main" does not.
    find<QLineEdit>("function_list_filter")->setText(QStringLiteral(" PARS "));
    EXPECT_EQ(row_names(), (std::vector<std::string>{"parse_header", "Parser"}));
    EXPECT_EQ(label("function_list_count"), "2 of 3 symbols");
    state.cells().function_list_order.set(FunctionListOrder::a_z);
    // In lower case both names begin with "parse", and then '_' (95) comes before 'r' (114). A
    // case-sensitive comparison would put Parser first, as 'P' is 80 and 'p' is 112.
    EXPECT_EQ(row_names(), (std::vector<std::string>{"parse_header", "Parser"}));
    state.cells().function_list_order.set(FunctionListOrder::kind);
    EXPECT_EQ(row_names(), (std::vector<std::string>{"Parser", "parse_header"}));

    find<QLineEdit>("function_list_filter")->setText(QStringLiteral("zzz"));
    EXPECT_FALSE(rows()->isVisible());
    EXPECT_EQ(label("empty_state_title"), "No matching symbols");
    // The card's button clears the filter, which brings the rows back without a new outline.
    QTest::mouseClick(find<QPushButton>("empty_state_button"), Qt::LeftButton);
    EXPECT_TRUE(find<QLineEdit>("function_list_filter")->text().isEmpty());
    EXPECT_TRUE(rows()->isVisible());
    state.cells().function_list_order.set(FunctionListOrder::line);

    // A symbol that vanished after the rows were built: drawn unavailable, its click refused.
    styling().requests.outline.resize(1);
    // The outline shrank from three symbols to one without the trigger being raised, so the model
    // still has a row 2. Its text is looked up in the outline when asked for, and the lookup has
    // to cope with an index past the end.
    EXPECT_EQ(rows()->model()->index(2, 0).data().toString().toStdString(), "Unavailable");
    function_list_jump(state, 2);
    EXPECT_EQ(status(), "Symbol is no longer available");
}

TEST_F(FunctionListTest, CaretHighlightAndJumpIntoACollapsedFold) {
    give_outline({symbol("Parser", 1, OutlineSymbolKind::class_), symbol("parse", 5, OutlineSymbolKind::method)});
    view().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(rope().line_start(6) + 2));
    state.cells().caret_revision.update([](std::uint64_t& r) { ++r; });
    EXPECT_EQ(label("function_list_position"), "Method · line 6");
    state.cells().function_list_follow.set(false);
    EXPECT_EQ(label("function_list_position"), "Line order");
    state.cells().function_list_follow.set(true);

    // Lines 2–10 fold away behind line 1; the symbol on line 6 is hidden.
    SyntaxAnalysis analysis;
    analysis.folds.push_back(FoldRegion{rope().line_start(1), rope().line_start(9), 1, 9});
    styling().syntax.apply_syntax_results(TextSource(rope()), analysis, {});
    (void)styling().syntax.collapse_all_folds();
    refresh_document_layout(state, id);
    // The collapse changes the styling's fold state and the layout refresh carries it into the
    // editor. Without a line that is really hidden here, the jump below would prove nothing.
    ASSERT_EQ(view().SendScintilla(Sci::SCI_GETLINEVISIBLE, 5ul), 0);

    const QRect second = rows()->visualRect(rows()->model()->index(1, 0));
    // visualRect gives viewport coordinates, and an item view takes its mouse events at the
    // viewport, so the click goes there and not to the list itself.
    QTest::mouseClick(rows()->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_NE(view().SendScintilla(Sci::SCI_GETLINEVISIBLE, 5ul), 0);
    // The jump selects the symbol's range and leaves the caret at its end: 35 to 39 in this text.
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONSTART), long(rope().line_start(5)));
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), long(rope().line_start(5) + 4));
    EXPECT_EQ(status(), "Method parse — line 6");
}

TEST_F(SidePanelTest, RealAnalysisFillsTheList) {
    set_text("class Parser:\n    def parse_header(self):\n        pass\n\ndef main():\n    pass\n");
    set_active_document_language(state, state, LanguageId::python);
    (void)set_function_list_visible(state, true);
    auto* list = find<QListView>("function_list_rows");
    // The outline comes from the analysis itself and arrives later, so the test polls for the
    // three symbols, Parser, parse_header and main, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 3; }, 10000));
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("parse_header"));
}

class DocumentMapTest : public SidePanelTest {
protected:
    // Peeking is switched on before the window is built, which the peeked-tab test relies on.
    DocumentMapTest() : SidePanelTest([](Settings& s) { s.misc.peek_on_document_map = true; }) {
        (void)set_document_map_visible(state, true);
        map = find<DocumentMap>("document_map");
    }
    DocumentMap* map = nullptr;
};

TEST_F(DocumentMapTest, StatesBarsAndFrame) {
    EXPECT_EQ(label("document_map_subtitle"), "Empty document");
    EXPECT_EQ(label_in("document_map_panel", "empty_state_title"), "Document map is empty");
    std::string text;
    // Each pass ends its line, so 100 passes give 101 lines, the last one empty. Lines with an odd
    // zero-based index hold 80 characters and those with an even one hold none.
    for (int i = 0; i < 100; ++i) text += (i % 2 ? std::string(80, 'x') : std::string()) + "\n";
    set_text(text);
    state.cells().editor_state_trigger.update([](std::uint64_t& r) { ++r; });
    EXPECT_EQ(label("document_map_subtitle"), "101 lines — click or drag to navigate");
    ASSERT_TRUE(map->isVisible());
    // The size makes the sums whole: 404 pixels over 101 lines is 4 a line, and 168 pixels less 4
    // at either side leaves 160, one for each column.
    map->resize(168, 404);
    const QImage image = map->grab().toImage();
    const DocumentMapColours colours = document_map_colours(make_ui_palette(Theme::light));
    // Far below the frame: odd lines have bars from x = 4, even lines none.
    const auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    const QColor background(colours.background.r, colours.background.g, colours.background.b);
    const int bar_y = static_cast<int>(61.0 / 101 * 404 + 1);
    EXPECT_NE(at(10, bar_y), background);
    EXPECT_EQ(at(140, bar_y), background);  // 80 of 160 columns end at x = 84
    EXPECT_EQ(at(10, 400), background);     // line 100 is empty
    // The frame over the first lines is drawn in its stroke colour at the top-left.
    EXPECT_NE(at(0, 1), background);
}

TEST_F(DocumentMapTest, PressDragReleaseAndCaptureLoss) {
    set_text(numbered_text(400));
    state.cells().editor_state_trigger.update([](std::uint64_t& r) { ++r; });
    map->resize(120, 400);
    const long before = view().SendScintilla(Sci::SCI_GETCURRENTPOS);
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(50, 200));
    EXPECT_EQ(status(), "Document map — line 201");
    EXPECT_TRUE(map->dragging());
    // No button causes a move, hence NoButton; the buttons held during it come next, and the drag
    // goes on while the left one is among them.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 399.9), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(map, &move);
    EXPECT_EQ(status(), "Document map — line 400");
    // The release navigates once more, to its own position, before the drag ends.
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(50, 0));
    EXPECT_EQ(status(), "Document map — line 1");
    EXPECT_FALSE(map->dragging());
    // The editor scrolled; the caret stayed.
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), before);

    // The press is lost elsewhere: the next move ends the drag without navigating.
    QTest::mousePress(map, Qt::LeftButton, {}, QPoint(50, 100));
    state.cells().status_text.set("x");
    // A move without a held button is how the map learns that the release went elsewhere.
    QMouseEvent lost(QEvent::MouseMove, QPointF(50, 300), QPointF(), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(map, &lost);
    EXPECT_FALSE(map->dragging());
    EXPECT_EQ(status(), "x");
    // The button comes up later: the drag is over already, so nothing moves.
    QTest::mouseRelease(map, Qt::LeftButton, {}, QPoint(50, 300));
    EXPECT_EQ(status(), "x");
}

TEST_F(DocumentMapTest, LargeTextIsMappedOffTheWindowThread) {
    std::string text;
    while (text.size() <= document_map_background_bytes) text += "    some text of a line\n";
    set_text(text);
    const std::uint64_t lines = rope().line_count();
    // An empty model counts as one line, so the line count tells the old model from the new one.
    map->set_model(DocumentMapModel{});
    state.cells().editor_state_trigger.update([](std::uint64_t& r) { ++r; });
    // The pass runs elsewhere: the previous model stays until the new one arrives.
    EXPECT_EQ(map->model().line_count, 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->model().line_count == lines; }, 60000));
    // The background pass has to give the same model as a direct call on the same text.
    EXPECT_EQ(map->model(), document_map_model(TextSource(rope())));
}

TEST_F(DocumentMapTest, PeekedTabShowsItsDocumentUntilItCloses) {
    set_text(numbered_text(10));
    const auto other = new_untitled_document(state);
    ASSERT_TRUE(other.has_value());
    // The first document is made active again so that the active and the peeked one differ: 10
    // lines against none.
    activate_document_tab(state, id);
    state.cells().editor_state_trigger.update([](std::uint64_t& r) { ++r; });
    EXPECT_EQ(label("document_map_subtitle"), "10 lines — click or drag to navigate");
    state.cells().peeked_tab.set(PaneDocument{*other, SplitPane::primary});
    EXPECT_EQ(label("document_map_subtitle"), "Empty document");
    // Closing the peeked document ends the peek; a peek that names a closed document maps nothing.
    remove_document_from_window(state, *other);
    EXPECT_EQ(label("document_map_subtitle"), "10 lines — click or drag to navigate");
    state.cells().peeked_tab.set(PaneDocument{*other, SplitPane::primary});
    // The first document is still active, yet the map does not fall back to it while the peek
    // names a document that is gone.
    EXPECT_EQ(label("document_map_subtitle"), "No active document");
    EXPECT_EQ(label_in("document_map_panel", "empty_state_title"), "No active document");
    state.cells().peeked_tab.set(std::nullopt);
    EXPECT_EQ(label("document_map_subtitle"), "10 lines — click or drag to navigate");
}

TEST_F(SidePanelTest, ToolWindowOpensOnceComesForwardAndClosesOnlyItself) {
    WindowSignal& cell = state.cells().about_window;
    int built = 0;
    // `window` here is the tool window and hides the fixture's member. The callback fills a new
    // window, so the count tells how many were made.
    const auto build = [&](QWidget& window) {
        ++built;
        new QLineEdit(&window);
    };
    QWidget* first = open_tool_window(state, &cell, ToolWindow::about, build);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About Quillmark"));
    EXPECT_EQ(first->size(), QSize(620, 300));
    EXPECT_EQ(first->parentWidget(), &window);
    first->showMinimized();
    // The cell still holds the first window, so that one is restored from its minimised state and
    // handed back without another build.
    EXPECT_EQ(open_tool_window(state, &cell, ToolWindow::about, build), first);
    EXPECT_EQ(built, 1);
    EXPECT_FALSE(first->isMinimized());

    // A close of an older window leaves the newer window's cell alone.
    QPointer<QWidget> older = first;
    auto* newer = new QWidget(&window, Qt::Window);
    cell.set(QPointer<QWidget>(newer));
    older->close();
    // A closing window may clear the cell only when the cell still points to it; otherwise the
    // newer window would be lost and a second one could be opened.
    EXPECT_EQ(cell.peek().data(), newer);
    cell.set(QPointer<QWidget>());
    delete newer;

    QWidget* again = open_tool_window(state, &cell, ToolWindow::about, build);
    EXPECT_EQ(built, 2);
    again->close();
    EXPECT_TRUE(cell.peek().isNull());
    // Closing hides the window at once, but its deletion waits for the event loop, which qWaitFor
    // runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return older.isNull(); }, 5000));
}

TEST_F(SidePanelTest, AlwaysOnTopTwiceAndPostIt) {
    toggle_always_on_top(state);
    EXPECT_EQ(status(), "Always on top enabled");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(state.handles.settings.settings.interface.always_on_top);
    toggle_always_on_top(state);
    EXPECT_EQ(status(), "Always on top disabled");
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(state.handles.settings.settings.interface.always_on_top);

    state.cells().window_mode.set(WindowMode::post_it);
    // Two toggles switch the setting on and off again. The window flag has to follow the setting
    // and the mode together, so it stays set while the setting ends up off.
    toggle_always_on_top(state);
    toggle_always_on_top(state);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));  // Post-It keeps it above
    EXPECT_FALSE(state.cells().always_on_top.peek());
    EXPECT_EQ(status(), "Always on top disabled");
}

}  // namespace
}  // namespace quillmark::app
