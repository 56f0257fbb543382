// The Search Results panel on a real window: Find All and Mark All fill it, keys and the mouse walk
// and open its rows, a hit whose text changed is reported stale, a file hit opens its file, and
// Clear and the close button hide it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <filesystem>
#include <string>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "rendered_text.hpp"
#include "search/find_window_commands.hpp"
#include "search/search_results_panel.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

class SearchResultsWindowTest : public ::testing::Test {
protected:
    SearchResultsWindowTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(900, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        first = *state.handles.document_store.active_id();
    }
    ~SearchResultsWindowTest() override {
        if (QWidget* dialog = state.cells().find_window.peek().data()) dialog->close();
    }
    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }
    EditorView& view(DocumentId id) { return *state.document_views().view(id, SplitPane::primary); }
    void set_text(DocumentId id, const std::string& value) {
        view(id).SendScintilla(Sci::SCI_SETTEXT, 0ul, value.c_str());
        state.document_views().buffer(id)->end_edit_step();
    }
    std::string status() { return state.cells().status_text.peek(); }
    SearchResultsPanelModel& model() { return search_results_model(state); }
    QListView& list() { return *window.findChild<QListView*>(QStringLiteral("search_results_list")); }
    std::string label(const char* name) {
        return window.findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    }
    QPushButton& button(const char* name) { return *window.findChild<QPushButton*>(QString::fromLatin1(name)); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&list(), k, modifiers); }
    QPoint row_point(int row) { return list().visualRect(list().model()->index(row, 0)).center(); }

    MainWindow window;
    AppState& state;
    DocumentId first = 0;
};

TEST_F(SearchResultsWindowTest, FindAllFillsThePanelAndKeysWalkAndOpenIt) {
    set_text(first, "foo one\nbar foo\n");
    const DocumentId second = *new_untitled_document(state);
    set_text(second, "x\nfoo\n");
    find_cells(state).find_text.set("foo");
    find_all_in_documents(state, true);
    EXPECT_EQ(status(), "Found 3 matches");
    ASSERT_TRUE(state.cells().search_results_shown.peek());
    EXPECT_TRUE(list().isVisible());
    EXPECT_EQ(label("search_results_title"), "Find All \u2014 3 matches in 2 of 2 open documents");
    EXPECT_EQ(label("search_results_summary"), "3 matches in 2 documents");
    EXPECT_EQ(label("search_results_navigation"), "Use arrow keys to navigate Search Results");
    ASSERT_EQ(list().model()->rowCount(), 5);
    const std::string first_name = model().results.groups[0].label;

    list().setFocus();
    key(Qt::Key_Down);
    EXPECT_EQ(label("search_results_navigation"), "1 selected. document " + first_name + ", row 1 of 5");
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(label("search_results_navigation"), "1 selected. result at line 2, column 5, row 3 of 5");
    key(Qt::Key_Return);
    EXPECT_EQ(status(), first_name + ":2:5");
    EXPECT_EQ(view(first).SendScintilla(Sci::SCI_GETSELECTIONSTART), 12);
    EXPECT_EQ(view(first).SendScintilla(Sci::SCI_GETSELECTIONEND), 15);

    // Left goes to the header, Left again collapses it, Right expands it again.
    key(Qt::Key_Left);
    EXPECT_EQ(model().selection.focus_position, 0u);
    key(Qt::Key_Left);
    EXPECT_EQ(list().model()->rowCount(), 3);
    // The row shows its fold; the selection words are its accessible text only.
    EXPECT_EQ(list().model()->index(0, 0).data().toString().toStdString(),
              "Collapsed, " + first_name + " \u2014 2 matches");
    EXPECT_EQ(list().model()->index(0, 0).data(Qt::AccessibleTextRole).toString().toStdString(),
              "Selected, focused, Collapsed, " + first_name + " \u2014 2 matches");
    key(Qt::Key_Right);
    EXPECT_EQ(list().model()->rowCount(), 5);

    // Shift+End extends, End alone replaces.
    key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(model().selection.selected.size(), 5u);
    key(Qt::Key_Home);
    EXPECT_EQ(model().selection.selected.size(), 1u);

    // A hit whose text changed is stale and leaves the tab as it is.
    set_text(second, "x\nfao\n");
    activate_document_tab(state, first);
    open_search_result(state, {SearchResultRowKind::match, 2});
    EXPECT_EQ(status(), "Search result is stale; run Find All again");
    EXPECT_EQ(state.handles.document_store.active_id(), first);
    open_search_result(state, {SearchResultRowKind::match, 9});
    EXPECT_EQ(status(), "Search result is unavailable");
}

// Documents past the size searched at once are searched on the worker; the panel fills when it answers.
TEST_F(SearchResultsWindowTest, FindAllInLargeDocumentsRunsOnTheWorker) {
    find_session(state).async_limit = 0;
    set_text(first, "foo one\nbar foo\n");
    const DocumentId second = *new_untitled_document(state);
    set_text(second, "x\nfoo\n");
    find_cells(state).find_text.set("foo");
    find_all_in_documents(state, true);
    EXPECT_FALSE(state.cells().search_results_shown.peek()) << "nothing is shown before the worker answers";
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Found 3 matches"; }, 10'000)) << status();
    EXPECT_TRUE(state.cells().search_results_shown.peek());
    EXPECT_EQ(label("search_results_title"), "Find All \u2014 3 matches in 2 of 2 open documents");
    EXPECT_EQ(list().model()->rowCount(), 5);
}

// Showing the panel never widens the window: a long query and long lines stay inside it, and a
// maximised window stays maximised and on the screen.
TEST_F(SearchResultsWindowTest, ThePanelFitsAMaximisedWindow) {
    const QRect screen = window.screen()->availableGeometry();
    window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized() && window.width() != 900; }, 5000));
    const QSize before = window.size();
    const std::string query(240, 'q');
    set_text(first, query + " " + std::string(3000, 'x') + "\n" + query + "\n");
    find_cells(state).find_text.set(query);
    find_all_in_documents(state, true);
    ASSERT_TRUE(list().isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.size(), before);
    EXPECT_LE(window.width(), screen.width());
    auto* panel = window.findChild<QWidget*>(QStringLiteral("search_results_panel"));
    EXPECT_LE(panel->minimumSizeHint().width(), screen.width());
    EXPECT_LE(window.minimumSizeHint().width(), screen.width());
}

TEST_F(SearchResultsWindowTest, MouseSelectsTogglesAndDoubleClickOpens) {
    set_text(first, "a foo\nb foo\nc foo\n");
    find_cells(state).find_text.set("foo");
    find_all_in_documents(state, false);
    EXPECT_EQ(label("search_results_title"), "Find All \u2014 3 matches in current document");
    ASSERT_EQ(list().model()->rowCount(), 4);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, row_point(1));
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ControlModifier, row_point(3));
    EXPECT_EQ(model().selection.selected.size(), 2u);
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::ShiftModifier, row_point(2));
    EXPECT_EQ(model().selection.selected.size(), 2u);  // from the anchor (row 3) to row 2
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, row_point(2));
    EXPECT_EQ(view(first).SendScintilla(Sci::SCI_GETSELECTIONSTART), 8);
    EXPECT_EQ(model().selection.selected.size(), 1u);
    // A double click keeps the modifiers of a click: Shift extends from the anchor, then opens.
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::ShiftModifier, row_point(3));
    EXPECT_EQ(model().selection.selected.size(), 2u);
    EXPECT_EQ(view(first).SendScintilla(Sci::SCI_GETSELECTIONSTART), 14);
    // Double-clicking a header toggles its group.
    QTest::mouseDClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, row_point(0));
    EXPECT_EQ(list().model()->rowCount(), 1);
}

// A match row draws the match in the palette's accent, and with Wrap its context runs on over more
// lines of the 52-high row instead of one line of a 30-high one.
TEST_F(SearchResultsWindowTest, RowsDrawTheMatchInTheAccentAndWrapLongContexts) {
    std::string line = "a needle";
    while (line.size() < 150) line += " word";
    set_text(first, line + "\n");
    find_cells(state).find_text.set("needle");
    find_all_in_documents(state, false);
    ASSERT_EQ(list().model()->rowCount(), 2);
    const QRgb accent = to_qcolor(make_ui_palette(Theme::light).accent).rgb();
    const QRgb text = to_qcolor(make_ui_palette(Theme::light).text).rgb();
    // The context's inked pixels: how many are in the accent, and how many rows of pixels they span.
    const auto ink = [&] {
        QCoreApplication::processEvents();
        const QImage image = testing::grab_image(*list().viewport());
        const QRect row = list().visualRect(list().model()->index(1, 0));
        int accented = 0, top = row.bottom(), bottom = row.top();
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left() + 12 + 124 + 8; x < row.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (testing::within(QColor(pixel), QColor(accent), 39)) ++accented;
                if (testing::within(QColor(pixel), QColor(text), 39))
                    top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        return std::tuple{row.height(), accented, bottom - top};
    };
    const auto [plain_height, plain_accent, plain_span] = ink();
    EXPECT_EQ(plain_height, 30);
    EXPECT_GT(plain_accent, 10);
    EXPECT_LT(plain_span, 16);
    toggle_search_results_wrap(state);
    const auto [wrapped_height, wrapped_accent, wrapped_span] = ink();
    EXPECT_EQ(wrapped_height, 52);
    EXPECT_GT(wrapped_accent, 10);
    EXPECT_GE(wrapped_span, plain_span + 8);
}

TEST_F(SearchResultsWindowTest, MarkAllListsItsLinesAndClearAndCloseHideThePanel) {
    set_text(first, "foo\nbar\nfoo foo\n");
    find_cells(state).find_text.set("foo");
    find_cells(state).bookmark_line.set(false);
    mark_all_matches(state);
    EXPECT_EQ(status(), "Marked 3 matches");
    // One result per line (the default) keeps the first hit of each line.
    EXPECT_EQ(label("search_results_summary"), "2 matches in 1 document");

    button("results_close").click();
    EXPECT_FALSE(state.cells().search_results_shown.peek());
    EXPECT_EQ(model().results.results->size(), 2u);
    const std::uint64_t generation = model().results_generation;
    find_all_in_documents(state, false);
    EXPECT_TRUE(state.cells().search_results_shown.peek());
    EXPECT_EQ(model().results_generation, generation + 1);
    button("results_clear").click();
    EXPECT_FALSE(state.cells().search_results_shown.peek());
    EXPECT_TRUE(model().results.results->empty());

    // Empty states: a title without hits, then a replacement report.
    find_cells(state).find_text.set("absent");
    find_all_in_documents(state, false);
    EXPECT_FALSE(list().isVisible());
    EXPECT_EQ(label("search_results_empty_heading"), "No matches found");
    show_search_results(state, group_results_by_path("Replace in Files \u2014 0 replacements in 0 files", {}, {}));
    EXPECT_EQ(label("search_results_empty_heading"), "Search operation complete");
    EXPECT_EQ(button("search_results_empty_button").text().toStdString(), "Open Replace\u2026");
}

TEST_F(SearchResultsWindowTest, AFileHitOpensItsFileAndIsCheckedThere) {
    const quillmark::testing::ScratchDir dir;
    const std::filesystem::path file = std::filesystem::canonical(dir.write("notes.txt", "alpha\nbeta gamma\n"));
    SearchResultHit hit{.display_path = "notes.txt",
                        .match_text = "gamma",
                        .context = "beta gamma",
                        .target = FileTarget{file},
                        .byte_start = 11,
                        .byte_end = 16,
                        .line = 2,
                        .column = 6};
    SearchResultHit wrong = hit;
    wrong.match_text = "delta";
    show_search_results(state, group_results_by_path("t", {}, {hit, wrong}));
    open_search_result(state, {SearchResultRowKind::match, 0});
    EXPECT_EQ(status().rfind("Opening Search Result file ", 0), 0u) << status();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "notes.txt:2:6"; }, 10'000)) << status();
    const DocumentId opened = *state.handles.document_store.active_id();
    EXPECT_EQ(view(opened).SendScintilla(Sci::SCI_GETSELECTIONSTART), 11);
    // Now open: the tab is used and the text checked.
    open_search_result(state, {SearchResultRowKind::match, 1});
    EXPECT_EQ(status(), "Search result is stale; run Find All again");
    UnresolvedTarget unresolved{"elsewhere"};
    hit.target = unresolved;
    hit.availability = SearchResultAvailability::missing;
    show_search_results(state, group_results_by_path("t", {}, {hit}));
    open_search_result(state, {SearchResultRowKind::match, 0});
    EXPECT_EQ(status(), "This imported Search Result cannot be opened (missing)");
}

}  // namespace
}  // namespace quillmark::app
