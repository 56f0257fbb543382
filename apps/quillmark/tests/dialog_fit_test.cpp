// Windows and panels that a new user opens first, at their own sizes: every label, button and
// field fits, none is cut or overlaps another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "fit_checks.hpp"
#include "macros/macro_dialogs.hpp"
#include "panels/character_panel_page.hpp"
#include "panels/command_line_window.hpp"
#include "scripted_window.hpp"

namespace quillmark::app {
namespace {

// Tests open their window through the same calls the app uses, then measure it only after settle()
// has applied the layout.
class DialogFitTest : public testing::ScriptedWindowTest {
protected:
    // Runs before the base fixture's destructor, so windows held in the cells are closed while
    // `state` still exists. A test that opened neither leaves null pointers, which the check
    // skips.
    ~DialogFitTest() override {
        for (WindowSignal* cell : {&state.cells().run_macro_window, &state.cells().command_line_window}) {
            if (QWidget* open = cell->peek().data()) open->close();
        }
    }
    // Qt posts layout requests rather than applying them at once. A null receiver delivers the
    // pending ones for all widgets, then the event loop handles what they caused; without this,
    // sizes could be measured before the layout is final.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
};

TEST_F(DialogFitTest, RunAMacroMultipleTimesShowsBothModesWhole) {
    settings().saved_macros = {NamedMacro{"Wrap lines", "", {}}};
    open_run_macro_times_dialog(state);
    QWidget* dialog = state.cells().run_macro_window.peek().data();
    ASSERT_NE(dialog, nullptr);
    settle();
    testing::expect_contents_fit(*dialog);
    // Only the chosen mode carries the mark.
    auto* count = dialog->findChild<QPushButton*>(QStringLiteral("count_mode"));
    auto* end = dialog->findChild<QPushButton*>(QStringLiteral("end_of_file_mode"));
    EXPECT_EQ(count->text(), QStringLiteral("\u25cf Run"));
    EXPECT_EQ(end->text(), QStringLiteral("Run until the end of file"));
    // The mark moves to the longer label, making it two characters wider, so the fit has to be
    // checked again in this mode.
    end->click();
    EXPECT_EQ(count->text(), QStringLiteral("Run"));
    EXPECT_EQ(end->text(), QStringLiteral("\u25cf Run until the end of file"));
    settle();
    testing::expect_contents_fit(*dialog);
}

TEST_F(DialogFitTest, CommandLineArgumentsShowsEveryRowWhole) {
    open_command_line_arguments(state);
    QWidget* window = state.cells().command_line_window.peek().data();
    ASSERT_NE(window, nullptr);
    settle();
    testing::expect_contents_fit(*window);
}

TEST_F(DialogFitTest, CharacterPanelKeepsItsPlaceholderClearOfTheCounter) {
    toggle_character_panel(state, true);
    settle();
    auto* page = window.findChild<QWidget*>(QStringLiteral("character_panel_page"));
    ASSERT_NE(page, nullptr);
    // isVisible() is true only if the page's ancestors are shown too.
    ASSERT_TRUE(page->isVisible());
    testing::expect_contents_fit(*page);
}

}  // namespace
}  // namespace quillmark::app
