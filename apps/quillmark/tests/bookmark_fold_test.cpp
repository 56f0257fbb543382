// Bookmarks, folds and hidden lines on real editor views: the commands with their texts, the
// component's line visibility following the document's fold model in both split views, the
// gutter's markers and clicks, and marks moving with edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "editing/line_edit_command.hpp"
#include "editing/text_commands.hpp"
#include "editor/bookmark_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_layout.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_gutter.hpp"
#include "editor/fold_commands.hpp"
#include "editor/split_commands.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// Forty lines "line 1" … "line 40".
std::string numbered_text(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + (i < count ? "\n" : "");
    return text;
}

class BookmarkFoldTest : public ::testing::Test {
protected:
    BookmarkFoldTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(900, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
        id = *state.handles.document_store.active_id();
        const std::string text = numbered_text(40);
        view().SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.c_str());
        end_edit_step();
        // The tests hand in fold regions of their own; a real analysis still under way (the
        // append's, 180 ms after it) would replace them whenever it lands. One current analysis,
        // waited for, makes every older one stale.
        request_syntax_update(state, id, std::nullopt);
        const DocumentSyntaxRequests& requests = state.document_views().find(id)->styling.requests;
        EXPECT_TRUE(QTest::qWaitFor([&] { return requests.applied_generation == requests.generation->load(); }, 60000));
    }

    static LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        return launch;
    }

    EditorView& view(SplitPane pane = SplitPane::primary) { return *state.document_views().view(id, pane); }
    DocumentStyling& styling() { return state.document_views().find(id)->styling; }
    const Rope& rope() { return state.document_views().buffer(id)->rope(); }
    std::string status() { return state.cells().status_text.peek(); }
    // Lines count from 1 in these tests, as the status texts do.
    long line_start(long line) { return view().SendScintilla(Sci::SCI_POSITIONFROMLINE, line - 1); }
    void caret_to_line(long line, long column = 0, SplitPane pane = SplitPane::primary) {
        view(pane).SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(line_start(line) + column));
    }
    long caret_line(SplitPane pane = SplitPane::primary) {
        const long caret = view(pane).SendScintilla(Sci::SCI_GETCURRENTPOS);
        return view(pane).SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret)) + 1;
    }
    bool line_visible(long line, SplitPane pane = SplitPane::primary) {
        return view(pane).SendScintilla(Sci::SCI_GETLINEVISIBLE, static_cast<unsigned long>(line - 1)) != 0;
    }
    // Fold regions as the syntax worker would deliver them, in lines counted from 1.
    void give_folds(std::initializer_list<std::pair<std::size_t, std::size_t>> regions) {
        SyntaxAnalysis analysis;
        analysis.language = LanguageId::python;
        for (const auto& [first, last] : regions) {
            analysis.folds.push_back(
                FoldRegion{rope().line_start(first - 1), rope().line_start(last - 1), first - 1, last - 1});
        }
        styling().syntax.apply_syntax_results(TextSource(rope()), analysis, {});
        refresh_document_layout(state, id);
    }
    void select_lines(long first, long last) {
        view().SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(line_start(first)), line_start(last) + 2);
    }
    // Edits made outside a view event reach the change handler when the step ends.
    void insert_at(long position, const char* text) {
        view().SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(position), text);
        end_edit_step();
    }
    void end_edit_step() { state.document_views().buffer(id)->end_edit_step(); }

    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

TEST_F(BookmarkFoldTest, BookmarksToggleJumpAndClearWithTheirTexts) {
    caret_to_line(5, 3);
    toggle_bookmark(state);
    EXPECT_EQ(status(), "Added bookmark on line 5");
    caret_to_line(5, 5);
    toggle_bookmark(state);
    EXPECT_EQ(status(), "Removed bookmark on line 5");
    goto_bookmark(state, BookmarkDirection::next);
    EXPECT_EQ(status(), "This document has no bookmarks");

    for (const long line : {3, 8}) {
        caret_to_line(line);
        toggle_bookmark(state);
    }
    struct Jump {
        long from;
        BookmarkDirection direction;
        long to;
    };
    const Jump jumps[] = {
        {8, BookmarkDirection::next, 3},
        {8, BookmarkDirection::previous, 3},
        {5, BookmarkDirection::next, 8},
        {5, BookmarkDirection::previous, 3},
    };
    for (const Jump& jump : jumps) {
        // A selection on line 12, then the caret (the newest region) inside the line with a selection.
        view().SendScintilla(Sci::SCI_SETSELECTION, static_cast<unsigned long>(line_start(12) + 3), line_start(12));
        view().SendScintilla(Sci::SCI_ADDSELECTION, static_cast<unsigned long>(line_start(jump.from) + 3),
                             line_start(jump.from) + 1);
        goto_bookmark(state, jump.direction);
        EXPECT_EQ(status(), "Bookmark on line " + std::to_string(jump.to));
        EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), line_start(jump.to));
        EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSELECTIONS), 1);
        EXPECT_EQ(view().SendScintilla(Sci::SCI_GETANCHOR), line_start(jump.to));
    }

    clear_bookmarks(state);
    EXPECT_EQ(status(), "Cleared 2 bookmarks");
    clear_bookmarks(state);
    EXPECT_EQ(status(), "Cleared 0 bookmarks");
}

TEST_F(BookmarkFoldTest, BookmarksFollowTypingAndLineEdits) {
    for (const long line : {2, 4, 6}) {
        caret_to_line(line);
        toggle_bookmark(state);
    }
    // A line break at the start of a bookmarked line carries the bookmark down with its text.
    insert_at(line_start(4), "new\n");
    EXPECT_EQ(bookmarked_line_numbers(TextSource(rope()), styling().bookmarks), (std::vector<std::size_t>{2, 5, 7}));
    // Typing at the start of a bookmarked line keeps the bookmark on that line.
    insert_at(line_start(5), "x");
    EXPECT_EQ(styling().bookmarks.count(static_cast<std::size_t>(line_start(5))), 1u);

    // Deleting the caret's line drops its bookmark and moves the ones below up.
    caret_to_line(5);
    ASSERT_TRUE(run_line_edit_command(state, LineEditKind::delete_line));
    EXPECT_EQ(bookmarked_line_numbers(TextSource(rope()), styling().bookmarks), (std::vector<std::size_t>{2, 6}));
    // Moving a line up carries the bookmark of the line above down to where that text went.
    caret_to_line(3);
    ASSERT_TRUE(run_line_edit_command(state, LineEditKind::move_up));
    EXPECT_EQ(bookmarked_line_numbers(TextSource(rope()), styling().bookmarks), (std::vector<std::size_t>{3, 6}));
}

TEST_F(BookmarkFoldTest, ChordsAndTheSearchMenuReachTheBookmarkCommands) {
    caret_to_line(7);
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(status(), "Added bookmark on line 7");
    caret_to_line(1);
    QTest::keyClick(&view(), Qt::Key_F2);
    EXPECT_EQ(status(), "Bookmark on line 7");

    auto* menu = window.findChild<QMenu*>(QStringLiteral("bookmark_menu"));
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList labels;
    for (const QAction* action : menu->actions()) labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Toggle Bookmark    Ctrl+F2", "Next Bookmark    F2", "Previous Bookmark    Shift+F2",
                                   "Clear All Bookmarks"}));
    menu->actions().back()->trigger();
    EXPECT_EQ(status(), "Cleared 1 bookmark");
}

TEST_F(BookmarkFoldTest, ToggleFoldHidesItsLinesAndMovesTheCaretOut) {
    give_folds({{10, 30}, {12, 14}});
    caret_to_line(20, 2);
    toggle_fold_at_caret(state);
    EXPECT_EQ(status(), "Collapsed lines 10–30");
    EXPECT_EQ(caret_line(), 10);
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), line_start(10));
    EXPECT_TRUE(styling().fold_reveal_suppressed);
    EXPECT_TRUE(line_visible(10));
    EXPECT_FALSE(line_visible(11));
    EXPECT_FALSE(line_visible(30));
    EXPECT_TRUE(line_visible(31));

    caret_to_line(10, 3);
    toggle_fold_at_caret(state);
    EXPECT_EQ(status(), "Expanded lines 10–30");
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), line_start(10) + 3);
    EXPECT_TRUE(line_visible(20));

    caret_to_line(3);
    toggle_fold_at_caret(state);
    EXPECT_EQ(status(), "No foldable region at the caret");
}

TEST_F(BookmarkFoldTest, CollapseAndExpandAll) {
    expand_all_folds_command(state);
    EXPECT_EQ(status(), "No folds are collapsed");
    collapse_all_folds(state);
    EXPECT_EQ(status(), "The active document has no foldable regions");

    give_folds({{10, 30}, {12, 14}, {35, 38}});
    caret_to_line(13);
    collapse_all_folds(state);
    EXPECT_EQ(status(), "Collapsed 3 folds");
    // Inside two nested collapsed regions the caret goes to the outer one.
    EXPECT_EQ(caret_line(), 10);
    collapse_all_folds(state);
    EXPECT_EQ(status(), "Collapsed 3 folds");
    EXPECT_FALSE(line_visible(36));

    expand_all_folds_command(state);
    EXPECT_EQ(status(), "Expanded 3 folds");
    for (long line = 1; line <= 40; ++line) EXPECT_TRUE(line_visible(line)) << line;
}

TEST_F(BookmarkFoldTest, HideLinesMergesRefusesAndRevealsFromTheGutter) {
    select_lines(3, 5);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "Hidden lines 3–5 — click a green gutter boundary to reveal them · 3 hidden lines total");
    select_lines(6, 7);
    hide_selected_lines(state);
    EXPECT_EQ(styling().syntax.hidden_ranges(), (std::vector<LineRange>{{2, 6}}));
    EXPECT_EQ(status(), "Hidden lines 6–7 — click a green gutter boundary to reveal them · 5 hidden lines total");
    select_lines(4, 5);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "The selected lines are already hidden");
    caret_to_line(9, 1);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "Hidden line 9 — click its green gutter boundary to reveal it · 6 hidden lines total");
    EXPECT_FALSE(line_visible(9));

    // The boundary marker on line 2 reveals the whole block 3–7.
    EXPECT_TRUE(gutter_marker_click(state, id, SplitPane::primary, 1, static_cast<std::size_t>(line_start(2)),
                                    GutterMarkerKind::hidden_block_boundary));
    EXPECT_EQ(status(), "Revealed hidden lines 3–7");
    EXPECT_TRUE(line_visible(5));
    EXPECT_FALSE(line_visible(9));
    // No hidden block next to line 20: the click is not handled.
    EXPECT_FALSE(gutter_marker_click(state, id, SplitPane::primary, 19, static_cast<std::size_t>(line_start(20)),
                                     GutterMarkerKind::hidden_block_boundary));

    view().SendScintilla(Sci::SCI_SELECTALL);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "At least one line must remain visible");

    // A block from the first line: the component always shows its first line, the rest hides.
    select_lines(1, 3);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "Hidden lines 1–3 — click a green gutter boundary to reveal them · 4 hidden lines total");
    EXPECT_FALSE(line_visible(2));
    EXPECT_FALSE(line_visible(3));
    EXPECT_TRUE(line_visible(4));

    // Outside insert mode only the caret's line hides.
    view().SendScintilla(Sci::SCI_SETOVERTYPE, 1ul);
    select_lines(20, 22);
    hide_selected_lines(state);
    EXPECT_EQ(status(), "Hidden line 22 — click its green gutter boundary to reveal it · 5 hidden lines total");
}

// Split Lines breaks lines where the view wraps them; it opens every fold first, also when it
// then refuses, and gives the focus back only when nothing needs splitting.
TEST_F(BookmarkFoldTest, SplitLinesBreaksLinesWhereTheViewWrapsThem) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word" + std::to_string(i) + " ";
    words.pop_back();
    view().SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(QsciScintillaBase::SC_WRAP_WORD));
    const auto set_text = [&](const std::string& text) {
        view().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str());
        end_edit_step();
    };
    // The view wraps its lines when it lays them out for painting.
    const auto wrap_count = [&](long line) {
        const auto rows = [&] { return view().SendScintilla(Sci::SCI_WRAPCOUNT, static_cast<unsigned long>(line)); };
        (void)QTest::qWaitFor([&] { return rows() > 2; }, 5000);
        return rows();
    };
    const auto text = [&] { return rope().to_string(); };
    const auto selection = [&] {
        return std::pair{view().SendScintilla(Sci::SCI_GETANCHOR), view().SendScintilla(Sci::SCI_GETCURRENTPOS)};
    };
    // The parts of a split line, joined again, give the line back.
    const auto without_breaks = [](std::string split) {
        std::erase(split, '\n');
        return split;
    };

    set_text(words + "\n" + words + "\nshort");
    const long rows = wrap_count(0);
    ASSERT_GT(rows, 2) << "the line should wrap in the window";
    give_folds({{1, 3}});
    collapse_all_folds(state);
    ASSERT_FALSE(line_visible(2));
    caret_to_line(1);
    view().SendScintilla(Sci::SCI_ADDSELECTION, static_cast<unsigned long>(line_start(3)), line_start(3));
    split_lines_at_editor_width(state);
    EXPECT_EQ(status(), "Split Lines requires one caret or continuous selection");
    EXPECT_TRUE(styling().syntax.collapsed_folds().empty());
    EXPECT_TRUE(line_visible(2));
    EXPECT_EQ(text(), words + "\n" + words + "\nshort");

    // A caret: its line alone, selected afterwards without the line feed that follows it.
    caret_to_line(1, 3);
    split_lines_at_editor_width(state);
    EXPECT_EQ(status(), "Split 1 line at the editor width");
    const std::string first = text().substr(0, text().find('\n' + words));
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), rows - 1);
    EXPECT_EQ(without_breaks(first), words);
    EXPECT_EQ(text().substr(first.size()), "\n" + words + "\nshort");
    EXPECT_EQ(selection(), (std::pair{0L, static_cast<long>(first.size())}));
    view().SendScintilla(Sci::SCI_UNDO);
    EXPECT_EQ(text(), words + "\n" + words + "\nshort");
    ASSERT_EQ(wrap_count(0), rows);

    // A selection that ends at the start of a line leaves that line alone.
    view().SendScintilla(Sci::SCI_SETSEL, 2ul, line_start(2));
    split_lines_at_editor_width(state);
    EXPECT_EQ(status(), "Split 1 line at the editor width");
    EXPECT_TRUE(text().ends_with("\n" + words + "\nshort"));

    // Lines that fit change nothing.
    set_text("short\nlines");
    view().SendScintilla(Sci::SCI_SELECTALL);
    split_lines_at_editor_width(state);
    EXPECT_EQ(status(), "Selected lines already fit within the editor width");
    EXPECT_EQ(text(), "short\nlines");

    // The last line of a text without a final line feed: the selection reaches the end.
    set_text("x\n" + words);
    ASSERT_EQ(wrap_count(1), rows);
    caret_to_line(2);
    split_lines_at_editor_width(state);
    EXPECT_EQ(status(), "Split 1 line at the editor width");
    EXPECT_EQ(without_breaks(text()), "x" + words);
    EXPECT_EQ(selection(), (std::pair{2L, static_cast<long>(text().size())}));
}

TEST_F(BookmarkFoldTest, HideLinesNeedsTwoLines) {
    view().SendScintilla(Sci::SCI_CLEARALL);
    end_edit_step();
    hide_selected_lines(state);
    EXPECT_EQ(status(), "The active document has no line that can be hidden");
}

TEST_F(BookmarkFoldTest, ChordsReachTheFoldCommands) {
    give_folds({{2, 4}});
    caret_to_line(3);
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(status(), "Collapsed lines 2–4");
    QTest::keyClick(&view(), Qt::Key_0, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), "Expanded 1 folds");
    QTest::keyClick(&view(), Qt::Key_0, Qt::AltModifier);
    EXPECT_EQ(status(), "Collapsed 1 folds");
    caret_to_line(8);
    QTest::keyClick(&view(), Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(status(), "Hidden line 8 — click its green gutter boundary to reveal it · 1 hidden line total");
}

// Inserting lines above a collapsed fold must keep hiding the fold's own lines, not the lines
// that now stand where the fold was.
TEST_F(BookmarkFoldTest, CollapsedFoldKeepsHidingItsOwnLinesAfterEdits) {
    give_folds({{10, 15}});
    caret_to_line(10);
    toggle_fold_at_caret(state);
    caret_to_line(8);
    insert_at(line_start(2), "one\ntwo\nthree\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !styling().layout_refresh_queued; }, 10000));
    EXPECT_EQ(styling().syntax.merged_hidden_ranges(), (std::vector<LineRange>{{13, 17}}));
    for (long line = 1; line <= 43; ++line) {
        const bool hidden = line >= 14 && line <= 18;
        EXPECT_EQ(line_visible(line), !hidden) << line;
    }
    const std::string fold_body = rope().substr(rope().line_start(13), 7);
    EXPECT_EQ(fold_body, "line 11");

    // Deleting lines across the fold removes it and shows every line that remains.
    view().SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(line_start(12)),
                         line_start(20) - line_start(12));
    end_edit_step();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !styling().layout_refresh_queued; }, 10000));
    EXPECT_TRUE(styling().syntax.fold_regions().empty());
    EXPECT_TRUE(styling().syntax.merged_hidden_ranges().empty());
    for (long line = 1; line <= 35; ++line) EXPECT_TRUE(line_visible(line)) << line;
}

TEST_F(BookmarkFoldTest, FoldToggledInOnePaneShowsInTheOther) {
    give_folds({{5, 9}});
    set_split_orientation(state, SplitOrientation::side_by_side);
    ASSERT_NE(state.document_views().view(id, SplitPane::secondary), nullptr);
    set_active_view(state, SplitPane::primary);
    caret_to_line(5);
    toggle_fold_at_caret(state);
    EXPECT_FALSE(line_visible(7, SplitPane::secondary));
    EXPECT_TRUE(line_visible(10, SplitPane::secondary));

    // A fold click in the secondary view makes it the active view and expands the fold in both.
    EXPECT_TRUE(gutter_marker_click(state, id, SplitPane::secondary, 4, static_cast<std::size_t>(line_start(5)),
                                    GutterMarkerKind::fold));
    EXPECT_EQ(state.cells().split_layout.peek().active_view, SplitPane::secondary);
    EXPECT_EQ(status(), "Expanded lines 5–9");
    EXPECT_TRUE(line_visible(7, SplitPane::primary));
    EXPECT_TRUE(line_visible(7, SplitPane::secondary));
}

// Pixel probes of the marker layer and a real mouse click on it.
TEST_F(BookmarkFoldTest, GutterPaintsMarkersAndTakesClicks) {
    give_folds({{5, 9}});
    caret_to_line(5);
    toggle_fold_at_caret(state);
    caret_to_line(2);
    toggle_bookmark(state);
    QApplication::processEvents();

    EditorView& editor = view();
    auto* layer = editor.findChild<GutterMarkLayer*>();
    ASSERT_NE(layer, nullptr);
    const int width = layer->gutter_width();

    // The markers lie on a layer over the viewport, so the grab is of the view itself.
    const QImage image = editor.grab(editor.viewport()->geometry()).toImage();
    const auto y_of = [&](long line) {
        return static_cast<int>(editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, line_start(line)));
    };
    const int lh = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
    // The bookmark dot of line 2, 12.5 from the gutter's left edge, in the text colour.
    const QColor dot = image.pixelColor(12, y_of(2) + lh / 2);
    EXPECT_LT(dot.lightness(), 100) << dot.name().toStdString();
    // The green bar along the bottom of line 5 (lines 6–9 hidden) and the top of line 10.
    if (const char* dump = std::getenv("QUILLMARK_GUTTER_DUMP")) image.save(QString::fromUtf8(dump));
    const std::string green = hidden_lines_marker_color.name().toStdString();
    EXPECT_EQ(image.pixelColor(3, y_of(5) + lh - 1).name().toStdString(), green);
    EXPECT_EQ(image.pixelColor(3, y_of(10)).name().toStdString(), green);
    // Line 3 has no marker.
    EXPECT_GT(image.pixelColor(12, y_of(3) + lh / 2).lightness(), 200);

    // A click in the bookmark column toggles the line's bookmark; one on the collapsed fold's
    // triangle expands it.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(10, y_of(3) + lh / 2));
    EXPECT_EQ(status(), "Added bookmark on line 3");
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(width - 15, y_of(5) + lh / 2));
    EXPECT_EQ(status(), "Expanded lines 5–9");
    EXPECT_TRUE(line_visible(7));

    // Markers scroll with their lines.
    caret_to_line(30);
    toggle_bookmark(state);
    editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 25ul);
    QApplication::processEvents();
    const QImage scrolled = editor.grab(editor.viewport()->geometry()).toImage();
    EXPECT_LT(scrolled.pixelColor(12, y_of(30) + lh / 2).lightness(), 100);
    EXPECT_GT(scrolled.pixelColor(12, y_of(31) + lh / 2).lightness(), 200);
}

// The markers sit on their lines' first rows however the rows come: scrolled, wrapped, folded and
// zoomed. The component's own position of each line's start is the oracle.
TEST_F(BookmarkFoldTest, GutterMarkersFollowTheirLinesThroughScrollingWrappingFoldingAndZoom) {
    const std::string wide = std::string(120, 'w') + " " + std::string(120, 'v');
    insert_at(line_start(12), wide.c_str());
    insert_at(line_start(10), wide.c_str());
    give_folds({{14, 17}});
    caret_to_line(14);
    toggle_fold_at_caret(state);
    for (const long line : {10, 12, 20, 26}) {
        caret_to_line(line);
        toggle_bookmark(state);
    }
    caret_to_line(1);
    EditorView& editor = view();
    struct Look {
        const char* name;
        bool wrap;
        int zoom;
        unsigned long first_visible;
    };
    const Look looks[] = {{"plain", false, 0, 0},
                          {"wrapped", true, 0, 0},
                          {"zoomed", true, 4, 0},
                          {"scrolled", true, 4, 3},
                          {"scrolled unwrapped", false, -2, 6}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        editor.setWrapMode(look.wrap ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
        editor.SendScintilla(Sci::SCI_SETZOOM, static_cast<unsigned long>(look.zoom));
        editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, look.first_visible);
        QApplication::processEvents();
        const QImage image = editor.grab(editor.viewport()->geometry()).toImage();
        const int lh = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
        const auto y_of = [&](long line) {
            return static_cast<int>(editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, line_start(line)));
        };
        const auto shown = [&](long line) { return y_of(line) >= 0 && y_of(line) + 2 * lh <= image.height(); };
        const auto dot_at = [&](int y) { return image.pixelColor(12, y).lightness() < 100; };
        int probed = 0;
        for (const long line : {10, 12, 20, 26}) {
            if (!shown(line)) continue;
            EXPECT_TRUE(dot_at(y_of(line) + lh / 2)) << "line " << line;
            ++probed;
        }
        EXPECT_GE(probed, 2);
        for (const long line : {11, 13, 18, 21}) {
            if (shown(line)) EXPECT_FALSE(dot_at(y_of(line) + lh / 2)) << "line " << line;
        }
        // A wrapped line's other rows carry no marker.
        if (look.wrap && shown(12)) EXPECT_FALSE(dot_at(y_of(12) + lh + lh / 2));
    }
}

// The gutter's current-line band lies under the caret line's number and markers, and goes while
// a selection is made.
TEST_F(BookmarkFoldTest, GutterBandsTheCaretLineUnderItsNumberAndMarkers) {
    caret_to_line(3);
    toggle_bookmark(state);
    caret_to_line(4, 2);
    QApplication::processEvents();
    EditorView& editor = view();
    const auto y_of = [&](long line) {
        return static_cast<int>(editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul, line_start(line)));
    };
    const int lh = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
    const int numbers = static_cast<int>(editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0ul));
    const auto grab = [&] { return editor.grab(editor.viewport()->geometry()).toImage(); };
    // The darkest pixel of a line's number, right of the bookmark column.
    const auto number_ink = [&](const QImage& image, long line) {
        int darkest = 255;
        for (int x = static_cast<int>(gutter_left_margin); x < numbers; ++x) {
            for (int y = y_of(line); y < y_of(line) + lh; ++y)
                darkest = std::min(darkest, image.pixelColor(x, y).lightness());
        }
        return darkest;
    };
    const std::string band = QColor(0xDC, 0xE5, 0xF2).name().toStdString();

    QImage image = grab();
    EXPECT_EQ(image.pixelColor(2, y_of(4) + 1).name().toStdString(), band);
    EXPECT_EQ(image.pixelColor(numbers + 3, y_of(4) + lh - 1).name().toStdString(), band);
    EXPECT_NE(image.pixelColor(2, y_of(3) + 1).name().toStdString(), band);
    EXPECT_LT(number_ink(image, 4), 120);  // the number shows over the band

    // The band follows the caret, and a bookmark dot on the caret's line stays over it.
    caret_to_line(3);
    QApplication::processEvents();
    image = grab();
    EXPECT_EQ(image.pixelColor(2, y_of(3) + 1).name().toStdString(), band);
    EXPECT_NE(image.pixelColor(2, y_of(4) + 1).name().toStdString(), band);
    EXPECT_LT(image.pixelColor(12, y_of(3) + lh / 2).lightness(), 100);
    EXPECT_LT(number_ink(image, 3), 120);

    // Any selection hides it.
    editor.SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(line_start(3)), line_start(3) + 3);
    QApplication::processEvents();
    image = grab();
    EXPECT_NE(image.pixelColor(2, y_of(3) + 1).name().toStdString(), band);
}

}  // namespace
}  // namespace quillmark::app
