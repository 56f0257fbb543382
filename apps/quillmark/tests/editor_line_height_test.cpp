// Every editor view lays its lines out at 1.5 times the editor font size in pixels, whatever the
// font's own height is below that; what places things by line follows the same height.
#include <gtest/gtest.h>

#include <Qsci/qsciscintilla.h>

#include <QFrame>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "editing/completion_commands.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_gutter.hpp"
#include "editor/split_commands.hpp"
#include "panels/document_map_panel.hpp"
#include "panels/side_panel.hpp"
#include "shell/main_window.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/editor_style_adapter.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

// The component's own line height for the editor font at a size, with no room added: the
// reference that a font taller than 1.5 times its size keeps.
long natural_height(int font_size) {
    QsciScintilla reference;
    apply_editor_font(reference, editor_font(font_size));
    return reference.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul);
}

long expected_height(int font_size) { return std::max(std::lround(font_size * 1.5), natural_height(font_size)); }

class EditorLineHeightTest : public ::testing::Test {
protected:
    EditorLineHeightTest() : window(main_window_config({}, Theme::light), LaunchState{}), state(window.state()) {
        window.resize(1000, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        id = *state.handles.document_store.active_id();
        std::string text;
        for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
        view(SplitPane::primary).SendScintilla(Sci::SCI_APPENDTEXT, text.size(), text.c_str());
    }

    EditorView& view(SplitPane pane) { return *state.document_views().view(id, pane); }
    void set_font_size(int size) {
        state.handles.settings.settings.editor.font_size = static_cast<std::uint8_t>(size);
        state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
    }
    static long line_top(EditorView& view, long line) {
        return view.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0ul,
                                  view.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    }

    MainWindow window;
    AppState& state;
    DocumentId id = 0;
};

// The text height and the distance between two lines' tops, in both views, at the preferred size
// and one zoom step above it; the room is never negative and keeps the text centred.
TEST_F(EditorLineHeightTest, BothViewsLayLinesOutAtOneAndAHalfTheFontSize) {
    set_split_orientation(state, SplitOrientation::side_by_side);
    ASSERT_NE(state.document_views().view(id, SplitPane::secondary), nullptr);
    const auto check = [&](int size, const char* when) {
        const long expected = expected_height(size);
        for (const SplitPane pane : {SplitPane::primary, SplitPane::secondary}) {
            EditorView& v = view(pane);
            SCOPED_TRACE(::testing::Message() << when << " size " << size << " pane " << static_cast<int>(pane));
            EXPECT_EQ(v.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul), expected);
            EXPECT_EQ(line_top(v, 11) - line_top(v, 10), expected);
            const long above = v.SendScintilla(Sci::SCI_GETEXTRAASCENT);
            const long below = v.SendScintilla(Sci::SCI_GETEXTRADESCENT);
            EXPECT_GE(above, 0);
            EXPECT_TRUE(below == above || below == above + 1) << above << " " << below;
        }
    };
    for (const int size : {8, 10, 11, 14, 18, 24}) {
        set_font_size(size);
        check(size, "preferred");
        change_editor_zoom(state, ZoomKind::zoom_in);
        check(size + 1, "zoomed in");
        change_editor_zoom(state, ZoomKind::restore);
        check(size, "zoom restored");
    }
    // A tab opened after the change is laid out the same.
    const DocumentId other = *new_untitled_document(state);
    EditorView* opened = state.document_views().view(other, state.cells().split_layout.peek().active_view);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul), expected_height(24));
}

// The caret box of the popups, a click in the gutter and the Document Map's visible lines all
// count lines of the laid-out height.
TEST_F(EditorLineHeightTest, PopupsGutterAndDocumentMapFollowTheLineHeight) {
    set_font_size(18);
    EditorView& v = view(SplitPane::primary);
    const long h = expected_height(18);
    ASSERT_EQ(v.SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul), h);

    // The completion list opens 2 px below the caret's line, the third one.
    v.SendScintilla(Sci::SCI_GOTOLINE, 2ul);
    CompletionPopupState popup;
    popup.items = {"alpha", "beta"};
    popup.document_id = id;
    completion_commands(state).completion_popup.set(popup);
    QFrame* list = nullptr;
    for (auto* frame : window.findChildren<QFrame*>(QStringLiteral("completion_box")))
        if (frame->isVisible()) list = frame;
    ASSERT_NE(list, nullptr);
    const QPoint origin = v.viewport()->mapTo(list->parentWidget(), QPoint(0, 0));
    EXPECT_EQ(list->y(), origin.y() + static_cast<int>(3 * h) + 2);
    completion_commands(state).completion_popup.set(std::nullopt);

    // The last pixel row of the fifth line bookmarks the fifth line, not the sixth.
    QWidget* viewport = v.viewport();
    const QPoint at(4, static_cast<int>(5 * h - 1));
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &press);
    const std::set<std::size_t>& bookmarks = state.document_views().find(id)->styling.bookmarks;
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(*bookmarks.begin(), 4u * 7u);  // "line N\n" is 7 bytes below line 10

    // The map's visible lines run from the top line to the line under the viewport's bottom.
    ASSERT_TRUE(set_document_map_visible(state, true));
    auto* map = window.findChild<DocumentMap*>(QStringLiteral("document_map"));
    ASSERT_NE(map, nullptr);
    v.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 40ul);
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->visible_lines().first == 40; }, 5000));
    const auto last = static_cast<std::size_t>(std::ceil(40.0 + static_cast<double>(viewport->height()) / h));
    EXPECT_EQ(map->visible_lines().last, last);
}

// The lowest row of the stretch [left, right) of the line at top, h high, that holds ink: a pixel
// unlike the row's background, taken at the background column.
int lowest_ink_row(const QImage& image, int left, int right, int top, int h, int background_x) {
    int lowest = -1;
    for (int y = top; y < top + h; ++y) {
        const QColor paper = image.pixelColor(background_x, y);
        for (int x = left; x < right; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - paper.red()) + std::abs(pixel.green() - paper.green()) +
                    std::abs(pixel.blue() - paper.blue()) >
                120)
                lowest = y;
        }
    }
    return lowest - top;
}

// The end-of-line marker and the caret line's number, which the view draws itself, stand on the
// baseline of the component's text and numbers, below the room given above the text.
TEST_F(EditorLineHeightTest, HandDrawnTextSitsOnTheTextsBaseline) {
    state.handles.settings.settings.editor.show_end_of_line = true;
    set_font_size(24);
    EditorView& v = view(SplitPane::primary);
    v.SendScintilla(Sci::SCI_GOTOLINE, 3ul);  // the band and the caret away from the first lines
    v.viewport()->repaint();
    const QImage image = v.grab(v.viewport()->geometry()).toImage();
    const int h = editor_line_height(v);
    const int text_left = editor_margins_width(v);
    const int end = static_cast<int>(
        v.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0ul, v.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0ul)));
    const int paper_x = image.width() - 3;
    // "line 1" and "LF" have no descenders: both end on the baseline.
    const int text = lowest_ink_row(image, text_left + 1, end, 0, h, paper_x);
    const int marker = lowest_ink_row(image, end + 2, std::min(end + 80, image.width() - 3), 0, h, paper_x);
    ASSERT_GT(text, 0);
    EXPECT_NEAR(marker, text, 1);
    const int numbers_right = static_cast<int>(v.SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0ul));
    const int number_left = static_cast<int>(gutter_left_margin) + 2;
    const int component_number = lowest_ink_row(image, number_left, numbers_right, 2 * h, h, number_left - 1);
    const int band_number = lowest_ink_row(image, number_left, numbers_right, 3 * h, h, number_left - 1);
    ASSERT_GT(component_number, 0);
    EXPECT_NEAR(band_number, component_number, 1);
}

}  // namespace
}  // namespace quillmark::app
