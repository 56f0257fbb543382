// The dock handles' bounds and drags, and the corner button that leaves the special window modes.
#include "shell/dock_handles.hpp"

#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include "plain_window_config.hpp"
#include "shell/main_window.hpp"
#include "window_core/window_modes.hpp"

namespace quillmark::app {
namespace {

// The left dock's size is the pointer's position; the right and bottom docks take the extent minus
// the pointer, as in 2000 − 1700 = 300. Side docks also leave 332 px plus the opposite dock: 1000
// − 380 − 332 = 288. The minimum is applied last, so it wins when the room is smaller.
TEST(DockHandles, ReleaseSizesKeepRoomForTheEditor) {
    struct Case {
        DockHandleSide side;
        double pointer, extent, other;
        std::uint16_t size;
    };
    const Case cases[] = {
        {DockHandleSide::left, 900, 1000, 380, 288},  // the right dock and the centre need the rest
        {DockHandleSide::left, 100, 1000, 380, 240},  // never below 240
        {DockHandleSide::left, 900, 2000, 0, 520},    // never above 520
        {DockHandleSide::left, 300.6, 2000, 0, 301},  // whole pixels
        {DockHandleSide::left, 900, 500, 0, 240},     // a narrow window still keeps 240
        {DockHandleSide::right, 100, 2000, 0, 600},  {DockHandleSide::right, 1700, 2000, 0, 300},
        {DockHandleSide::right, 1990, 2000, 0, 260}, {DockHandleSide::right, 0, 1000, 320, 348},
        {DockHandleSide::bottom, 0, 1000, 0, 520},   {DockHandleSide::bottom, 0, 500, 0, 274},  // H − 226
        {DockHandleSide::bottom, 0, 300, 0, 150},                                               // never below 150
        {DockHandleSide::bottom, 990, 1000, 0, 150},
    };
    for (const Case& c : cases) {
        // Both traces name the failing row by side and pointer, since all rows share one
        // assertion.
        SCOPED_TRACE(static_cast<int>(c.side));
        SCOPED_TRACE(c.pointer);
        EXPECT_EQ(dock_size_after_release(c.side, c.pointer, c.extent, c.other), c.size);
    }
}

// Here the limits come from the caller, and the room is the window width less the other dock and
// 332: 1200 − 300 − 332 = 568. The request is capped by the smaller of room and maximum, then
// raised to the minimum, so a room of 168 still gives 240.
TEST(DockHandles, SideDockWidthsFromADrag) {
    struct Case {
        double requested, other, window_width, minimum, maximum;
        std::uint16_t width;
    };
    const Case cases[] = {
        {1000, 300, 1200, 240, 520, 520},                                  // room 568, the maximum is lower
        {100, 0, 1200, 240, 520, 240},                                     // the minimum, whatever the window
        {100, 0, 3000, 240, 520, 240},    {500, 300, 800, 240, 520, 240},  // room 168: the minimum still wins
        {450, 300, 1000, 240, 520, 368},                                   // the room of 368 caps it
        {300.5, 0, 2000, 240, 520, 301},                                   // halves round away from zero
        {700, 0, 2000, 260, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(dock_width_from_drag(c.requested, c.other, c.window_width, c.minimum, c.maximum), c.width);
    }
}

class DockWindowTest : public ::testing::Test {
protected:
    // `state` refers into `window`, so `window` must be declared first. EXPECT is used because
    // fatal assertions return from the function, which a constructor does not allow.
    DockWindowTest() : window(plain_config(), LaunchState{}), state(window.state()) {
        // Wide enough that, with no opposite dock, the room of 1400 − 332 = 1068 px stays above
        // the left dock's maximum of 520.
        window.resize(1400, 900);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QWidget* find(const char* name) { return window.findChild<QWidget*>(QString::fromLatin1(name)); }

    MainWindow window;
    AppState& state;
};

TEST_F(DockWindowTest, LeftHandleShowsWithAPanelAndResizesOnRelease) {
    QWidget* handle = find("left_dock_handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isVisible());
    // The handle follows the cell, and the wait gives the event loop time to show it.
    state.cells().workspace_panel_shown.set(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isVisible(); }, 10'000));
    EXPECT_EQ(handle->width(), dock_handle_thickness);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);

    // Only the primary button drags.
    const std::uint16_t before = state.cells().left_dock_width.peek();
    QTest::mousePress(handle, Qt::RightButton, {}, QPoint(3, 10));
    QTest::mouseRelease(handle, Qt::RightButton, {}, QPoint(60, 10));
    EXPECT_EQ(state.cells().left_dock_width.peek(), before);

    // Released 60 px right of the handle's left edge: the dock ends there.
    const int target = handle->mapTo(handle->parentWidget(), QPoint(60, 0)).x();
    // The press lies 3 px inside the handle, but that offset is not subtracted: the release point
    // alone sets the width.
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 10));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(60, 10));
    // The same 240 to 520 limits as in the release table, so the expectation holds wherever the
    // layout placed the handle.
    const std::uint16_t width = std::clamp<std::uint16_t>(static_cast<std::uint16_t>(target), 240, 520);
    EXPECT_EQ(state.cells().left_dock_width.peek(), width);
    EXPECT_EQ(state.cells().status_text.peek(), "Left dock — " + std::to_string(width) + " px");
    // One release updates the live width, the status text and the stored setting, and all three
    // must agree.
    EXPECT_EQ(state.handles.settings.settings.interface.left_dock_width, width);

    // The panel is not closed here first; the mode change alone must hide the handle.
    apply_window_mode(state, WindowMode::distraction_free);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handle->isVisible(); }, 10'000));
}

TEST_F(DockWindowTest, PlusButtonLeavesEveryModeButNormal) {
    auto* button = window.findChild<QPushButton*>(QStringLiteral("restore_chrome_button"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible());
    // Each round starts from normal mode because the click in the round before restored it.
    for (const WindowMode mode : {WindowMode::full_screen, WindowMode::post_it, WindowMode::distraction_free}) {
        SCOPED_TRACE(static_cast<int>(mode));
        apply_window_mode(state, mode);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible(); }, 10'000));
        EXPECT_EQ(button->size(), QSize(24, 24));
        EXPECT_EQ(button->toolTip(), QStringLiteral("Restore window chrome"));
        EXPECT_EQ(button->geometry().top(), 5);
        // QRect::right() is left + width − 1, hence the extra 1. In a 1400 px window a 24 px
        // button at x 1370 has right() 1393, leaving a margin of 6.
        EXPECT_EQ(window.width() - button->geometry().right() - 1, 6);
        QTest::mouseClick(button, Qt::LeftButton);
        // The mode and status are read straight after the click, without waiting; only the
        // button's visibility is given time.
        EXPECT_EQ(state.cells().window_mode.peek(), WindowMode::normal);
        EXPECT_EQ(state.cells().status_text.peek(), "Normal window mode restored");
        // Waiting for the button to hide keeps the next round's visibility check from passing on
        // this round's button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isVisible(); }, 10'000));
    }
}

}  // namespace
}  // namespace quillmark::app
