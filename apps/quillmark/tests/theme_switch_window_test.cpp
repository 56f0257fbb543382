// A theme switch on a real main window, offscreen, seen in the pixels: the Character Panel, the
// Function List rows and open tool windows follow it in both directions, and disabled menu rows
// stay dimmer than enabled ones in either theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>

#include "editing/checkpoint_commands.hpp"
#include "editing/text_commands.hpp"
#include "editor/document_views.hpp"
#include "panels/about_window.hpp"
#include "panels/character_panel_page.hpp"
#include "panels/command_line_window.hpp"
#include "panels/side_panel.hpp"
#include "pixel_checks.hpp"
#include "plugins/plugin_admin.hpp"
#include "preferences_window/preference_ports.hpp"
#include "printing/page_setup_window.hpp"
#include "printing/print_commands.hpp"
#include "quillmark/preference_pages/preference_engine.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_highlighting.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using Sci = QsciScintillaBase;

using testing::blended;
using testing::grab_image;
using testing::near;

QColor opaque(Rgba colour) { return QColor(colour.r, colour.g, colour.b); }

// The strongest contrast of any pixel of the image against the background: text drawn in a
// readable colour reaches 4.5.
double strongest_contrast(const QImage& image, Rgba background) {
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const Rgba pixel{std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()), 255};
            best = std::max(best, contrast_ratio(pixel, background));
        }
    }
    return best;
}

class ThemeSwitchTest : public ::testing::Test {
protected:
    ThemeSwitchTest() : window(main_window_config({}, Theme::light), launch()), state(window.state()) {
        window.resize(1100, 700);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
    }

    LaunchState launch() {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.profile.profile.settings_path = (folder.path() + "/settings.json").toStdString();
        return launch;
    }

    // The Dark mode / Light mode option of the Preferences, as the page runs it.
    void switch_theme(Theme theme) {
        PreferenceDrafts drafts;
        PreferenceEngine engine(state.handles.settings.settings, drafts, make_preference_ports(state, {}));
        (void)engine.change_editor([theme](EditorPreferences& editor) { editor.theme = theme; },
                                   theme == Theme::dark ? "Dark theme enabled" : "Light theme enabled");
        QCoreApplication::processEvents();
    }

    template <class W = QWidget>
    W* find(const char* name) {
        return window.findChild<W*>(QString::fromLatin1(name));
    }

    QTemporaryDir folder;
    MainWindow window;
    AppState& state;
};

TEST_F(ThemeSwitchTest, CharacterPanelFollowsTheThemeBothWays) {
    toggle_character_panel(state, true);
    auto* table = find<QTableWidget>("character_table");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() > 4; }, 5'000));
    for (const Theme theme : {Theme::dark, Theme::light, Theme::dark}) {
        switch_theme(theme);
        const UiPalette palette = make_ui_palette(theme);
        const QImage rows = grab_image(*table->viewport());
        // Beside the text of the first column: even rows on surface_alt, odd rows on stripe, by
        // row index whatever the characters' values.
        for (int row = 0; row < 4; ++row) {
            const QRect cell = table->visualItemRect(table->item(row, 0));
            const Rgba fill = row % 2 == 1 ? palette.stripe : palette.surface_alt;
            EXPECT_TRUE(near(rows.pixelColor(cell.left() + 2, cell.center().y()), opaque(fill), 3))
                << "row " << row << " theme " << static_cast<int>(theme);
        }
        const QImage header = grab_image(*table->horizontalHeader());
        EXPECT_TRUE(near(header.pixelColor(3, 4), opaque(palette.sunken), 3)) << static_cast<int>(theme);
        QWidget* title = find("character_title_bar");
        EXPECT_TRUE(near(grab_image(*title).pixelColor(title->width() / 2, 2), opaque(palette.surface), 3))
            << static_cast<int>(theme);
    }
}

TEST_F(ThemeSwitchTest, FunctionListRowsTakeTheAccentAtTheCaret) {
    const DocumentId id = *state.handles.document_store.active_id();
    EditorView& view = *state.document_views().view(id, SplitPane::primary);
    view.SendScintilla(Sci::SCI_SETTEXT, 0ul, "def first():\n    pass\n\ndef third():\n    pass\n");
    state.document_views().buffer(id)->end_edit_step();
    set_active_document_language(state, state, LanguageId::python);
    (void)set_function_list_visible(state, true);
    auto* rows = find<QListView>("function_list_rows");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() == 2; }, 10'000));
    view.SendScintilla(Sci::SCI_GOTOPOS, 30ul);  // inside third()
    state.cells().caret_revision.update([](std::uint64_t& revision) { ++revision; });
    for (const Theme theme : {Theme::light, Theme::dark}) {
        switch_theme(theme);
        rows->doItemsLayout();
        const UiPalette palette = make_ui_palette(theme);
        const QImage image = grab_image(*rows->viewport());
        const QRect plain = rows->visualRect(rows->model()->index(0, 0));
        const QRect lit = rows->visualRect(rows->model()->index(1, 0));
        EXPECT_EQ(lit.height(), 30);
        // The row fill at its left edge (inside the padding), then the badge's centre-left.
        EXPECT_TRUE(near(image.pixelColor(plain.left() + 3, plain.center().y()), opaque(palette.surface_alt), 3));
        EXPECT_TRUE(near(image.pixelColor(lit.left() + 3, lit.center().y()), opaque(palette.accent), 3));
        EXPECT_TRUE(near(image.pixelColor(plain.left() + 9 + 2, plain.center().y()),
                         blended(at_percent(palette.accent, 22), palette.surface_alt), 3));
        EXPECT_TRUE(near(image.pixelColor(lit.left() + 9 + 2, lit.center().y()),
                         blended(at_percent(palette.accent, 22), palette.accent), 3));
        // The badge is 20 wide: 21 px in from the padding the row's own fill shows again.
        EXPECT_TRUE(near(image.pixelColor(lit.left() + 9 + 21, lit.top() + 6), opaque(palette.accent), 3));
        // The lit row's text is on_accent: its brightest pixel is white in both themes.
        int brightest = 0;
        for (int x = lit.left() + 40; x < lit.left() + 120; ++x) {
            for (int y = lit.top(); y < lit.bottom(); ++y)
                brightest = std::max(brightest, image.pixelColor(x, y).value());
        }
        EXPECT_GT(brightest, 240);
    }
}

TEST_F(ThemeSwitchTest, OpenToolWindowsFollowTheThemeBothWays) {
    open_about_window(state);
    open_command_line_arguments(state);
    QWidget* about = state.cells().about_window.peek().data();
    QWidget* arguments = state.cells().command_line_window.peek().data();
    ASSERT_NE(about, nullptr);
    ASSERT_NE(arguments, nullptr);
    for (const Theme theme : {Theme::dark, Theme::light, Theme::dark}) {
        switch_theme(theme);
        const UiPalette palette = make_ui_palette(theme);
        for (const auto& [tool, title] : {std::pair{about, QStringLiteral("Quillmark")},
                                          std::pair{arguments, QStringLiteral("Command Line Arguments")}}) {
            const QImage image = grab_image(*tool);
            // The body's padding corner, and the heading drawn readably on it.
            EXPECT_TRUE(near(image.pixelColor(4, 4), opaque(palette.window), 3)) << static_cast<int>(theme);
            QLabel* heading = nullptr;
            for (QLabel* label : tool->findChildren<QLabel*>()) {
                if (label->text() == title) heading = label;
            }
            ASSERT_NE(heading, nullptr);
            EXPECT_GT(strongest_contrast(grab_image(*heading), palette.window), 4.5) << static_cast<int>(theme);
        }
        QWidget* badge = about->findChild<QWidget*>(QStringLiteral("about_badge"));
        EXPECT_TRUE(near(grab_image(*badge).pixelColor(44, 6), opaque(palette.accent), 3)) << static_cast<int>(theme);
    }
}

// Page Setup and Plugin Admin, open across switches: every text outside the white page is drawn
// readably on the window's colour of the theme in force (their captions once kept the colour of
// the theme they opened in).
TEST_F(ThemeSwitchTest, PageSetupAndPluginAdminTextsStayReadableAcrossSwitches) {
    open_page_setup(state);
    open_plugin_admin(state);
    QWidget* page_setup = print_state(state).page_setup_window.data();
    QWidget* plugin_admin = state.cells().plugin_admin_window.peek().data();
    ASSERT_NE(page_setup, nullptr);
    ASSERT_NE(plugin_admin, nullptr);
    for (const Theme theme : {Theme::dark, Theme::light, Theme::dark}) {
        switch_theme(theme);
        const UiPalette palette = make_ui_palette(theme);
        for (QWidget* tool : {page_setup, plugin_admin}) {
            QWidget* page = tool->findChild<QWidget*>(QStringLiteral("page_setup_page"));
            int checked = 0;
            for (QLabel* label : tool->findChildren<QLabel*>()) {
                if (label->text().trimmed().isEmpty() || !label->isVisible()) continue;
                if (page != nullptr && page->isAncestorOf(label)) continue;
                // A plugin's state mark is a dot in the accent, not a text.
                if (label->objectName() == QStringLiteral("plugin_admin_mark")) continue;
                EXPECT_GT(strongest_contrast(grab_image(*label), palette.window), 3.0)
                    << label->text().toStdString() << " in theme " << static_cast<int>(theme);
                ++checked;
            }
            EXPECT_GT(checked, 3) << tool->objectName().toStdString();
        }
    }
}

// A window that the broadcast does not list follows too, and its plain buttons take the body's
// button look: `surface` inside a 1 px border of text at 24 % (drawn over the face).
TEST_F(ThemeSwitchTest, UnlistedToolWindowAndItsButtonsFollowTheTheme) {
    create_checkpoint_command(state);
    QWidget* dialog = edit_command_state(state).checkpoint_window.peek().data();
    ASSERT_NE(dialog, nullptr);
    for (const Theme theme : {Theme::dark, Theme::light}) {
        switch_theme(theme);
        const UiPalette palette = make_ui_palette(theme);
        EXPECT_TRUE(near(grab_image(*dialog).pixelColor(3, 3), opaque(palette.window), 3)) << static_cast<int>(theme);
        QPushButton* cancel = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Cancel")) cancel = button;
        }
        ASSERT_NE(cancel, nullptr);
        const QImage face = grab_image(*cancel);
        EXPECT_TRUE(near(face.pixelColor(4, face.height() / 2), opaque(palette.surface), 3)) << static_cast<int>(theme);
        EXPECT_TRUE(
            near(face.pixelColor(face.width() / 2, 0), blended(at_percent(palette.text, 24), palette.surface), 6))
            << static_cast<int>(theme);
    }
}

// Disabled rows draw their text dimmer than enabled rows, in both themes, and without a bright
// etched double.
TEST_F(ThemeSwitchTest, DisabledMenuRowsAreDimmerThanEnabledOnes) {
    for (const Theme theme : {Theme::dark, Theme::light}) {
        switch_theme(theme);
        QMenu menu(&window);
        menu.addAction(QStringLiteral("Enabled entry"));
        menu.addAction(QStringLiteral("Disabled entry"))->setEnabled(false);
        menu.popup(window.mapToGlobal(QPoint(100, 100)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        const QImage image = grab_image(menu);
        const QColor fill = image.pixelColor(menu.actionGeometry(menu.actions().at(0)).topRight() - QPoint(2, -2));
        const Rgba background{std::uint8_t(fill.red()), std::uint8_t(fill.green()), std::uint8_t(fill.blue()), 255};
        const auto row_contrast = [&](QAction* action) {
            return strongest_contrast(image.copy(menu.actionGeometry(action)), background);
        };
        const double enabled = row_contrast(menu.actions().at(0));
        const double disabled = row_contrast(menu.actions().at(1));
        EXPECT_GT(enabled, 4.5) << static_cast<int>(theme);
        EXPECT_LT(disabled, enabled * 0.75) << static_cast<int>(theme) << " " << enabled << " " << disabled;
        menu.close();
    }
}

}  // namespace
}  // namespace quillmark::app
