// Files with very long lines in the main window: a long line that the component can lay out is
// edited and coloured like any other; one too long to lay out is shown in pieces, read-only, while
// every position the window reports, copies, finds or saves is the document's own; and a screen of
// long lines is painted a few rows at a time to the same pixels as at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <fstream>

#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/sliced_paint.hpp"
#include "files/file_commands.hpp"
#include "quillmark/base/utf8.hpp"
#include "quillmark/languages/highlight_kind.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "shell/status_cells.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;
using Sci = QsciScintillaBase;

MainWindowConfig plain_config() {
    return main_window_config(std::get<LaunchOptions>(parse_command_line({})), Theme::light);
}

LaunchState launch_with(std::vector<std::filesystem::path> files) {
    LaunchState launch;
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// Pixels much darker than the stretch's lightest: glyphs on the page or the gutter.
bool inked(const QImage& image, const QRect& area) {
    int lightest = 0;
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
            darkest = std::min(darkest, image.pixelColor(x, y).lightness());
        }
    }
    return lightest - darkest > 60;
}

class LongLineWindowTest : public ::testing::Test {
protected:
    void open(const std::string& text, const std::string& name = "long.txt") {
        path = std::filesystem::canonical(dir.write(name, text));
        window.emplace(plain_config(), launch_with({path}));
        AppState& state = window->state();
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&*window));
        std::optional<DocumentId> found;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (found = state.handles.document_store.find_document_by_path(path)).has_value(); }, 60'000));
        id = *found;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer().loading(); }, 120'000));
        QApplication::processEvents();
    }
    AppState& state() { return window->state(); }
    EditorBuffer& buffer() { return *state().document_views().buffer(id); }
    EditorView& view() { return *state().document_views().view(id, SplitPane::primary); }
    std::string status() { return state().cells().status_text.peek(); }

    ScratchDir dir;
    std::filesystem::path path;
    std::optional<MainWindow> window;
    DocumentId id = 0;
    ScriptedDialogs* dialogs = nullptr;
};

std::string long_line(std::size_t bytes) {
    std::string line;
    for (int word = 0; line.size() < bytes; ++word) line += "word" + std::to_string(word) + " fünf 日本 ";
    return line;
}

TEST_F(LongLineWindowTest, ALineTooLongToLayOutIsShownInPiecesReadOnlyAndKeepsItsBytes) {
    const std::string line = long_line(long_line_bytes + 5 * line_piece_bytes);
    const std::string text = "first\n" + line + "\nneedle after\n";
    open(text);
    ASSERT_TRUE(buffer().shown_in_pieces());
    const DisplayBreaks& breaks = buffer().display_breaks();
    // Not EXPECT_EQ: a failure would print the whole line.
    EXPECT_TRUE(editor_text(view()) == displayed_text(Rope(text), breaks));
    EXPECT_TRUE(document_is_read_only(state(), id));

    // Typing is refused, and the status says why; the text keeps its bytes.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    view().setFocus();
    view().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(view().component_position(10)));
    QTest::keyClicks(&view(), "XY");
    EXPECT_TRUE(buffer().rope().to_string() == text);
    EXPECT_EQ(status(), pieces_read_only_text);
    EXPECT_FALSE(state().handles.document_store.find_document_entry(id)->dirty);

    // A selection across a piece's end copies the document's bytes, without the piece's break.
    const std::size_t cut = breaks.text_offsets()[2];
    view().SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(view().component_position(cut - 7)),
                         view().component_position(cut + 9));
    view().copy();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text.substr(cut - 7, 16));

    // The caret's line and column are the document's: the third piece is still line 2.
    view().SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(view().component_position(cut + 1)));
    QApplication::processEvents();
    const std::string column = std::to_string(utf8_scalar_count(std::string_view(text).substr(6, cut + 1 - 6)) + 1);
    EXPECT_NE(status_cell_texts(state(), state().handles.settings.settings).main.find("Ln 2, Col " + column + " "),
              std::string::npos)
        << status_cell_texts(state(), state().handles.settings.settings).main;

    // Saved under another name, the text is the file's bytes exactly.
    const std::filesystem::path copy = dir.path() / "copy.txt";
    dialogs->save_paths.push_back(copy);
    save_as_command(state());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(copy); }, 60'000));
    EXPECT_TRUE(read_file_bytes(copy) == text);
    EXPECT_TRUE(read_file_bytes(path) == text);
}

// A minified file of half a megabyte: one line, yet edited and coloured like any other. End
// reaches the line's true end and the typed bytes are saved.
TEST_F(LongLineWindowTest, AMinifiedFileOfHalfAMegabyteIsEditedAndColouredLikeAnyOther) {
    std::string text = R"({"name":"quillmark","items":[)";
    for (int item = 0; text.size() < 457'000; ++item) {
        text += R"({"id":)" + std::to_string(item) + R"(,"label":"item )" + std::to_string(item) +
                R"(","tags":["a","b"],"score":1.5,"on":true},)";
    }
    text.back() = ']';
    text += "}\n";
    open(text, "bundle.json");
    EXPECT_FALSE(buffer().shown_in_pieces());
    EXPECT_FALSE(document_is_read_only(state(), id));
    const auto colour_at = [&](std::size_t offset) {
        const long style = buffer().owner().SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(offset));
        const auto bgr = static_cast<std::uint32_t>(view().SendScintilla(Sci::SCI_STYLEGETFORE, style));
        return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    };
    // The analysis of the whole line takes its time under the sanitizers.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            view().viewport()->repaint();
            return colour_at(text.find("quillmark")) == highlight_kind_look(HighlightKind::string, Theme::light).rgb;
        },
        120'000));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    view().setFocus();
    QTest::keyClick(&view(), Qt::Key_End);
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETCURRENTPOS), static_cast<long>(text.size() - 1));
    QTest::keyClicks(&view(), "xy");
    const std::string typed = text.substr(0, text.size() - 1) + "xy\n";
    EXPECT_TRUE(buffer().rope().to_string() == typed);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read_file_bytes(path) == typed; }, 60'000));
}

// The gutter numbers a line shown in pieces on its first piece only, with the document's number.
TEST_F(LongLineWindowTest, TheGutterNumbersTheDocumentsLines) {
    const std::string text = "first\n" + long_line(long_line_bytes + 3 * line_piece_bytes) + "\nthird\n";
    open(text);
    ASSERT_TRUE(buffer().shown_in_pieces());
    EditorView& editor = view();
    const QImage image = editor.grab(editor.viewport()->geometry()).toImage();
    const int lh = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
    const int numbers = static_cast<int>(editor.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0ul));
    const auto number_cell = [&](int row) { return QRect(25, row * lh + 1, numbers - 26, lh - 2); };
    // Row 0 is line 1, row 1 the first piece of line 2; rows 2 and 3 continue it.
    EXPECT_TRUE(inked(image, number_cell(0)));
    EXPECT_TRUE(inked(image, number_cell(1)));
    EXPECT_FALSE(inked(image, number_cell(2)));
    EXPECT_FALSE(inked(image, number_cell(3)));

    // Scrolled to the end, line 3 follows the last piece with its own number.
    editor.SendScintilla(Sci::SCI_DOCUMENTEND);
    QApplication::processEvents();
    const QImage scrolled = editor.grab(editor.viewport()->geometry()).toImage();
    const long third = static_cast<long>(buffer().display_breaks().display_line(2)) -
                       editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    ASSERT_GE(third, 1);
    EXPECT_FALSE(inked(scrolled, number_cell(static_cast<int>(third) - 1)));
    EXPECT_TRUE(inked(scrolled, number_cell(static_cast<int>(third))));
}

// Rows of long lines are painted a few at a time, short ones together; the screen ends up with
// the pixels of one paint of it all.
TEST_F(LongLineWindowTest, AScreenOfLongLinesIsPaintedInSlicesToThePixelsOfOnePaint) {
    std::string text;
    for (int line = 0; line < 30; ++line) {
        text += line % 5 == 4 ? std::string("short line\n") : long_line(3 * sliced_paint_line_bytes) + "\n";
    }
    open(text);
    ASSERT_FALSE(buffer().shown_in_pieces());
    EditorView& editor = view();
    editor.SendScintilla(Sci::SCI_SETCARETPERIOD, 0ul);
    const int lh = static_cast<int>(editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul));
    const QRect area(0, 0, editor.viewport()->width(), 10 * lh);
    const std::vector<QRect> slices = paint_slices(editor, area);
    // Rows 0–3 are long lines, row 4 short; each long line apart.
    ASSERT_EQ(slices.size(), 10u);
    EXPECT_EQ(slices[0], QRect(0, 0, area.width(), lh));
    EXPECT_EQ(slices[4], QRect(0, 4 * lh, area.width(), lh));
    // A stretch of short lines alone is the component's to paint whole.
    EXPECT_TRUE(paint_slices(editor, QRect(0, 4 * lh, area.width(), lh)).empty());

    // What the screen shows once the rows have come, against one paint into an image.
    editor.viewport()->update();
    QWidget* top = editor.window();
    const QPoint origin = editor.viewport()->mapTo(top, QPoint(0, 0));
    const auto on_screen = [&] {
        return top->screen()
            ->grabWindow(top->winId(), origin.x(), origin.y(), editor.viewport()->width(), editor.viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    editor.sliced_paint().enabled = false;
    const QImage whole = editor.grab(editor.viewport()->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    editor.sliced_paint().enabled = true;
    // The screen may cut the window's bottom off; what it shows is compared, ten rows at least.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shot = on_screen();
            return shot.height() >= 10 * lh && shot == whole.copy(QRect(QPoint(0, 0), shot.size()));
        },
        60'000));
}

// The width of line 0 as the component lays it out, and the view's text area.
long first_line_width(QsciScintillaBase& view) {
    const long end = view.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0ul);
    return view.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, end) -
           view.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, 0l);
}
long text_area_width(EditorView& view) { return view.viewport()->width() - editor_margins_width(view); }

// Typing into a screen of long lines: each key restyles its own line alone, and the horizontal
// scroll range, widened once with room to spare, stays as it is (a change of it repaints every
// row) while the line still ends within it.
TEST_F(LongLineWindowTest, AKeyTypedIntoAScreenOfLongLinesRestylesItsLineAndKeepsTheScrollRange) {
    const std::string line = long_line(8 * 1024);
    std::string text;
    for (int i = 0; i < 12; ++i) text += line + "\n";
    open(text);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    view().setFocus();
    SyntaxHighlighting& syntax = *state().syntax;
    // Typing starts once the newest analysis is applied and the shown lines are styled from it; a
    // key that came earlier would have its result style the whole screen for the first time.
    const DocumentSyntaxRequests& requests = state().document_views().find(id)->styling.requests;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return syntax.applied_results > 0 && requests.applied_generation == requests.generation->load(); },
        60'000));
    view().viewport()->repaint();
    ASSERT_GE(first_line_width(view()), 4 * text_area_width(view()));
    const auto scroll_width = [&] { return view().SendScintilla(Sci::SCI_GETSCROLLWIDTH); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll_width() > first_line_width(view()); }, 10'000));
    const long widened = scroll_width();
    constexpr int keys = 3;
    for (int key = 0; key < keys; ++key) {
        const std::size_t applied = syntax.applied_results;
        const std::size_t styled = syntax.styled_bytes;
        QTest::keyClick(&view(), Qt::Key_X);
        ASSERT_TRUE(QTest::qWaitFor([&] { return syntax.applied_results > applied; }, 60'000)) << "key " << key;
        view().viewport()->repaint();
        QApplication::processEvents();
        EXPECT_LE(syntax.styled_bytes - styled, line.size() + 1 + keys) << "key " << key;
        EXPECT_EQ(scroll_width(), widened) << "key " << key;
        EXPECT_GE(scroll_width(), first_line_width(view())) << "key " << key;
    }
    EXPECT_EQ(buffer().rope().substr(0, keys + 1), std::string(keys, 'x') + line.substr(0, 1));
}

// A line a page or two wide keeps the range at its end exactly: the scroll bar ends where it does.
TEST_F(LongLineWindowTest, ALineAPageOrTwoWideEndsTheScrollRange) {
    open(long_line(300) + "\nshort\n");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*window));
    view().setFocus();
    view().viewport()->repaint();
    const long width = first_line_width(view());
    ASSERT_GT(width, text_area_width(view()));
    ASSERT_LT(width, 4 * text_area_width(view()));
    QTest::keyClick(&view(), Qt::Key_X);
    view().viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(view().SendScintilla(Sci::SCI_GETSCROLLWIDTH), first_line_width(view()));
}

}  // namespace
}  // namespace quillmark::app
