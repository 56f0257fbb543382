// What a new user meets first, through the real widgets: the editor draws code in a fixed-pitch
// font at the preferred size, every panel and dialog reads in both themes, the line numbers fit,
// the status bar shows the outcome of a command, the rows show no accessibility words, labels
// and buttons fit their texts, and dialogs open over the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <string>

#include "editing/column_editor_window.hpp"
#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "files/file_commands.hpp"
#include "menus/shortcut_mapper.hpp"
#include "panels/document_list_panel.hpp"
#include "panels/go_to_window.hpp"
#include "panels/side_panel.hpp"
#include "panels/summary_window.hpp"
#include "preferences_window/preferences_window.hpp"
#include "quillmark/editing/bookmarks.hpp"
#include "quillmark/files/document_save.hpp"
#include "quillmark/languages/syntax_style.hpp"
#include "quillmark/syntax/syntax_analysis.hpp"
#include "quillmark/ui/ui_palette.hpp"
#include "rendered_text.hpp"
#include "scripted_dialogs.hpp"
#include "search/find_dialog.hpp"
#include "search/find_window_commands.hpp"
#include "search/incremental_search.hpp"
#include "sessions/project_panels.hpp"
#include "shell/main_window.hpp"
#include "syntax/syntax_styling.hpp"
#include "test_paths.hpp"
#include "tools/command_output_panel.hpp"
#include "widgets/code_font.hpp"
#include "widgets/editor_paint_layer.hpp"
#include "widgets/status_bar_view.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::ScratchDir;
using Sci = QsciScintillaBase;
using testing::cut_texts;
using testing::unreadable_texts;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class FirstUseTest : public ::testing::Test {
protected:
    explicit FirstUseTest(Theme theme = Theme::light, const std::function<void(Settings&)>& adjust = {})
        : window(main_window_config({}, theme), launch(theme, adjust)), state(window.state()) {
        state.handles.settings.path = dir.path() / "settings.json";
        state.file_commands->dialogs = std::make_unique<testing::ScriptedDialogs>();
        window.resize(1100, 760);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QApplication::setActiveWindow(&window);
    }

    static LaunchState launch(Theme theme, const std::function<void(Settings&)>& adjust) {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.profile.profile.settings.editor.theme = theme;
        if (adjust) adjust(launch.profile.profile.settings);
        return launch;
    }

    DocumentId active() { return *state.handles.document_store.active_id(); }
    EditorView& editor() { return *state.document_views().view(active(), SplitPane::primary); }
    void set_text(const std::string& text) {
        editor().SendScintilla(Sci::SCI_SETTEXT, 0ul, text.c_str());
        state.document_views().buffer(active())->end_edit_step();
    }
    std::string status() { return state.cells().status_text.peek(); }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Scintilla's own measure of a text in a style, as it lays the text out.
    long text_width(int style, const char* text) {
        return editor().SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(style), text);
    }
    // Opens a window through `open`, hands it to `check` once it is shown, and closes it again.
    void check_opened_window(WindowSignal& cell, const std::function<void()>& open, const std::string& name,
                             const std::function<void(QWidget&, const std::string&)>& check) {
        open();
        QWidget* opened = cell.peek().data();
        ASSERT_NE(opened, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened)) << name;
        check(*opened, name);
        opened->close();
        settle();
    }
    void change_settings(const std::function<void(Settings&)>& change) {
        change(state.handles.settings.settings);
        state.cells().settings_revision.update([](std::uint64_t& revision) { ++revision; });
        settle();
    }

    ScratchDir dir;
    MainWindow window;
    AppState& state;
};

// The default family is not installed here: the editor draws in the system's fixed-pitch font at
// the preferred size, changes size at once with the preference, and a style override naming a
// missing family draws fixed-pitch too. Command Output and the Compare text are fixed-pitch.
TEST_F(FirstUseTest, CodeIsDrawnInAFixedPitchFontAtThePreferredSize) {
    ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("Consolas"), Qt::CaseInsensitive));
    EXPECT_EQ(resolved_code_family("Consolas"), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(resolved_code_family("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(resolved_code_family("  "), resolved_code_family("Consolas"));

    set_text("iiii\nWWWW\n");
    for (const int style : {0, int{Sci::STYLE_DEFAULT}, int{Sci::STYLE_LINENUMBER}}) {
        EXPECT_EQ(text_width(style, "iiiiiiiiii"), text_width(style, "WWWWWWWWWW")) << style;
        EXPECT_EQ(editor().SendScintilla(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(style)), 15) << style;
    }
    EXPECT_TRUE(QFontInfo(scintilla_style_font(editor(), 0)).fixedPitch());

    const long line_height = editor().SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul);
    const long width_before = text_width(0, "WWWWWWWWWW");
    change_settings([](Settings& s) { s.editor.font_size = 24; });
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_STYLEGETSIZE, 0ul), 24);
    EXPECT_GT(editor().SendScintilla(Sci::SCI_TEXTHEIGHT, 0ul), line_height);
    EXPECT_GT(text_width(0, "WWWWWWWWWW"), width_before);
    EXPECT_EQ(text_width(0, "iiiiiiiiii"), text_width(0, "WWWWWWWWWW"));

    // A Python keyword style that names a family this machine lacks, at its own size.
    change_settings([](Settings& s) {
        SyntaxStyleOverride keywords;
        keywords.language = LanguageId::python;
        keywords.category = SyntaxCategory::keywords;
        keywords.style.bold = true;
        keywords.font_family = "Consolas";
        s.styles.overrides.push_back(keywords);
    });
    TextLook look;
    look.font_family = "Consolas";
    look.font_size = 18;
    define_syntax_style(editor(), 40, look, Theme::light, editor_font(24));
    EXPECT_EQ(text_width(40, "iiiiiiiiii"), text_width(40, "WWWWWWWWWW"));
    EXPECT_EQ(editor().SendScintilla(Sci::SCI_STYLEGETSIZE, 40ul), 18);

    auto* output = window.findChild<QAbstractItemView*>(QStringLiteral("command_output_lines"));
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(QFontInfo(output->font()).fixedPitch());
}

// After a restart the editor opens at the stored size.
TEST(FirstUseRestart, TheStoredFontSizeIsDrawnFromTheStart) {
    LaunchState launch;
    launch.profile.profile.settings = default_settings();
    launch.profile.profile.settings.editor.font_size = 21;
    MainWindow window(main_window_config({}, Theme::light), std::move(launch));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppState& state = window.state();
    EditorView& view = *state.document_views().view(*state.handles.document_store.active_id(), SplitPane::primary);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_STYLEGETSIZE, 0ul), 21);
    EXPECT_EQ(view.SendScintilla(Sci::SCI_STYLEGETSIZE, static_cast<unsigned long>(Sci::STYLE_LINENUMBER)), 21);
}

// The gutter is as wide as the document's highest line number in the font it is drawn in (zoom
// included); the fixed option keeps at least four digits.
TEST_F(FirstUseTest, LineNumbersFitTheDocumentsLineCount) {
    const auto number_width = [&](const QString& digits) {
        return QFontMetricsF(scintilla_style_font(editor(), Sci::STYLE_LINENUMBER)).horizontalAdvance(digits);
    };
    const auto gutter = [&] { return editor().SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0ul); };
    std::string text;
    text.reserve(500'000 * 2);
    for (int i = 0; i < 500'000; ++i) text += "x\n";
    text.pop_back();
    set_text(text);
    settle();
    EXPECT_GE(gutter(), number_width(QStringLiteral("500000")) + 25);
    EXPECT_LE(gutter(), number_width(QStringLiteral("500000")) + 27);
    change_settings([](Settings& s) { s.editor.font_size = 20; });
    EXPECT_GE(gutter(), number_width(QStringLiteral("500000")) + 25);
    change_editor_zoom(state, ZoomKind::zoom_in);
    change_editor_zoom(state, ZoomKind::zoom_in);
    settle();
    EXPECT_GE(gutter(), number_width(QStringLiteral("500000")) + 25);

    set_text("a\nb");
    settle();
    EXPECT_LE(gutter(), number_width(QStringLiteral("88")) + 27);
    change_settings([](Settings& s) { s.editor.line_number_width = LineNumberWidth::fixed; });
    EXPECT_GE(gutter(), number_width(QStringLiteral("8888")) + 25);
    EXPECT_LE(gutter(), number_width(QStringLiteral("8888")) + 27);
}

// At the default size the outcome of a save stays in sight at the end of the status bar; the
// path cell gives way first, down to its least width.
TEST_F(FirstUseTest, TheStatusBarShowsTheOutcomeAtTheDefaultSize) {
    const auto path = dir.path() / "a rather long folder name for the status bar" / "and a long file name.txt";
    std::filesystem::create_directories(path.parent_path());
    set_text("some text\n");
    ASSERT_TRUE(save_document_to_path(file_commands(state).host(), active(), path));
    settle();
    StatusBarView& bar = *window.root_view().status_bar;
    ASSERT_EQ(window.width(), 1100);
    ASSERT_TRUE(bar.summary_cell()->text().endsWith(QStringLiteral("  |  Saved")));
    EXPECT_TRUE(bar.summary_cell()->shown_text().endsWith(QStringLiteral("  |  Saved")))
        << bar.summary_cell()->shown_text().toStdString();
    EXPECT_TRUE(bar.summary_cell()->isVisible());
    EXPECT_GT(bar.summary_cell()->width(), 0);
    EXPECT_LE(bar.summary_cell()->geometry().right(), bar.contentsRect().right());
    // The path gave way first; its least width is kept.
    EXPECT_LT(bar.path_cell()->width(), bar.path_cell()->sizeHint().width());
    EXPECT_GE(bar.path_cell()->width(), 90);

    // Wide enough for everything: nothing is cut.
    window.resize(3000, 760);
    settle();
    EXPECT_EQ(bar.summary_cell()->shown_text(), bar.summary_cell()->text());
    EXPECT_EQ(bar.path_cell()->shown_text(), bar.path_cell()->text());
}

class FirstUseThemeTest : public FirstUseTest, public ::testing::WithParamInterface<Theme> {
protected:
    FirstUseThemeTest() : FirstUseTest(GetParam()) {}
};

// Every panel, dialog and button reads at 4.5:1 or better, measured on the drawn pixels; no view
// keeps the platform's white in the dark theme.
TEST_P(FirstUseThemeTest, PanelsDialogsAndButtonsAreReadable) {
    set_text("def alpha():\n    return 1\n\nclass Beta:\n    alpha = 2\n");
    (void)set_function_list_visible(state, true);
    set_document_list_visible(state, true);
    set_project_panel_visible(state, 0, true);
    std::vector<std::string> failures;
    const UiPalette palette = make_ui_palette(GetParam());
    const auto check = [&](QWidget& root, const std::string& where) {
        settle();
        for (const std::string& failure :
             unreadable_texts(root, 4.5, {{0xFFFFFFFF, to_qcolor(palette.accent).rgb()}})) {
            failures.push_back(where + ": " + failure);
        }
    };
    const auto dark_background = [&](const char* name) {
        auto* view = window.findChild<QAbstractItemView*>(QString::fromLatin1(name));
        if (view == nullptr || !view->isVisible() || GetParam() != Theme::dark) return;
        const QImage image = testing::grab_image(window);
        const QPoint corner = view->viewport()->mapTo(&window, view->viewport()->rect().bottomRight() - QPoint(2, 2));
        EXPECT_LT(testing::luminance(image.pixel(corner)), 0.2) << name;
    };
    for (const SidePanelTab page : {SidePanelTab::documents, SidePanelTab::functions}) {
        state.cells().side_panel_page.set(page);
        if (page == SidePanelTab::functions) {
            // The outline as the syntax worker hands it over.
            state.document_views().find(active())->styling.requests.outline = {
                OutlineSymbol{"alpha", 0, 9, 0, 0, OutlineSymbolKind::function},
                OutlineSymbol{"Beta", 27, 37, 3, 0, OutlineSymbolKind::class_}};
            state.cells().editor_state_trigger.update([](std::uint64_t& revision) { ++revision; });
            auto* rows = window.findChild<QListView*>(QStringLiteral("function_list_rows"));
            ASSERT_NE(rows, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows->model()->rowCount() >= 2; }, 5'000));
        }
        check(window, page == SidePanelTab::documents ? "Document List" : "Function List");
    }
    dark_background("function_list_rows");
    dark_background("document_list_rows");
    dark_background("project_rows");

    // Search Results with a selected row.
    find_cells(state).find_text.set("alpha");
    find_all_in_documents(state, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search_results_model(state).rows.empty(); }, 10'000));
    select_search_result(state, search_results_model(state).rows[1], SelectMode::replace);
    check(window, "Search Results");
    dark_background("search_results_list");

    const auto check_window = [&](WindowSignal& cell, const std::function<void()>& open, const std::string& name) {
        check_opened_window(cell, open, name, check);
    };
    for (const FindDialogTab tab : find_dialog_tabs()) {
        check_window(
            state.cells().find_window, [&] { open_find_dialog(state, tab); },
            "Find dialog " + std::string(find_dialog_tab_label(tab)));
    }
    check_window(
        state.cells().go_to_window, [&] { open_go_to_dialog(state); }, "Go To");
    check_window(
        state.cells().column_editor_window, [&] { open_column_editor(state); }, "Column Editor");
    check_window(
        state.cells().summary_window, [&] { open_summary_window(state); }, "Summary");
    check_window(
        state.cells().shortcut_mapper_window, [&] { open_shortcut_mapper(state); }, "Shortcut Mapper");
    EXPECT_EQ(joined(failures), "");
}

// Opened over a selected word, Incremental Search seeds its field with it, the caret after it;
// a query with no match paints the field in the highlight colour, a found one in the field colour.
TEST_F(FirstUseTest, IncrementalSearchTakesItsSeedAndShowsNoMatch) {
    set_text("alpha beta alpha\n");
    editor().SendScintilla(Sci::SCI_SETSEL, 6ul, 10l);
    open_incremental_search(state);
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("incremental_search_query"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus() && field->text() == "beta"; }, 5'000))
        << field->text().toStdString();
    EXPECT_EQ(field->cursorPosition(), 4);
    const UiPalette palette = make_ui_palette(Theme::light);
    const auto field_colour = [&] {
        return testing::grab_image(*field).pixel(field->width() - 4, field->height() / 2) | 0xFF000000u;
    };
    const auto settled_on = [&](const Rgba& colour) {
        return QTest::qWaitFor(
            [&] {
                settle();
                return !find_cells(state).incremental_busy.peek() && field_colour() == to_qcolor(colour).rgb();
            },
            5'000);
    };
    QTest::keyClicks(field, QStringLiteral("zq"));
    EXPECT_EQ(field->text(), "betazq");
    EXPECT_TRUE(settled_on(palette.highlight)) << QColor(field_colour()).name().toStdString();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("alpha"));
    EXPECT_TRUE(settled_on(palette.field)) << QColor(field_colour()).name().toStdString();
    // Counted from where the seed word began: the second "alpha" is the first match after it.
    EXPECT_EQ(find_cells(state).incremental_count.peek(), "2 / 2");
}

// Mark All bookmarks the lines of its matches and lists them in Search Results; Clear all marks
// takes the bookmarks away again and hides the results.
TEST_F(FirstUseTest, MarkAllBookmarksTheMatchingLines) {
    set_text("alpha\nbeta\nalpha beta\n");
    settle();
    const auto bookmarks = [&] {
        return state.document_views().find(*state.handles.document_store.active_id())->styling.bookmarks;
    };
    find_cells(state).find_text.set("alpha");
    mark_all_matches(state);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search_results_model(state).rows.empty(); }, 10'000));
    settle();
    EXPECT_EQ(bookmarks(), (BookmarkSet{0, 11}));  // the starts of lines 1 and 3
    EXPECT_TRUE(state.cells().search_results_shown.peek());
    clear_all_marks(state);
    settle();
    EXPECT_TRUE(bookmarks().empty());
    EXPECT_FALSE(state.cells().search_results_shown.peek());
}

// The Column Editor counts the carets added while it is open, and Escape closes it from a button.
TEST_F(FirstUseTest, ColumnEditorCountsCaretsAndEscapeClosesIt) {
    set_text("one\ntwo\nthree\nfour\n");
    open_column_editor(state);
    QWidget* opened = state.cells().column_editor_window.peek().data();
    ASSERT_NE(opened, nullptr);
    auto* targets = opened->findChild<QLabel*>(QStringLiteral("column_editor_targets"));
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->text(), "1 target");
    for (const unsigned long line : {1ul, 2ul, 3ul}) {
        const long at = editor().SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
        editor().SendScintilla(Sci::SCI_ADDSELECTION, static_cast<unsigned long>(at), at);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return targets->text() == "4 targets"; }, 5'000))
        << targets->text().toStdString();

    opened->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
    QPushButton* button = opened->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().column_editor_window.peek().isNull(); }, 5'000));
}

// In English and in the three translated languages, no label or button of the main window and
// its dialogs is cut, and none shows an access-key marker for a literal "&".
TEST_F(FirstUseTest, LabelsAndButtonsFitTheirTexts) {
    std::vector<std::string> failures;
    const auto check = [&](QWidget& root, const std::string& where) {
        settle();
        for (const std::string& failure : cut_texts(root)) failures.push_back(where + ": " + failure);
    };
    const auto check_window = [&](WindowSignal& cell, const std::function<void()>& open, const std::string& name) {
        check_opened_window(cell, open, name, check);
    };
    for (const UiLanguage language :
         {UiLanguage::english, UiLanguage::french, UiLanguage::german, UiLanguage::spanish}) {
        change_settings([language](Settings& s) { s.ui_language = language; });
        const std::string in = " (" + std::to_string(static_cast<int>(language)) + ")";
        check(window, "Main window" + in);
        for (const FindDialogTab tab : find_dialog_tabs()) {
            check_window(
                state.cells().find_window, [&] { open_find_dialog(state, tab); },
                "Find dialog " + std::string(find_dialog_tab_label(tab)) + in);
        }
        check_window(
            state.cells().shortcut_mapper_window, [&] { open_shortcut_mapper(state); }, "Shortcut Mapper" + in);
        check_window(
            state.cells().preferences_window,
            [&] { open_preferences(state, PreferencePageId::multi_instance_and_date); }, "Preferences" + in);
        check_window(
            state.cells().go_to_window, [&] { open_go_to_dialog(state); }, "Go To" + in);
        check_window(
            state.cells().column_editor_window, [&] { open_column_editor(state); }, "Column Editor" + in);
    }
    EXPECT_EQ(joined(failures), "");
}

// Dialogs open centred over the main window, wherever it stands on the screen.
TEST_F(FirstUseTest, DialogsOpenOverTheMainWindow) {
    window.resize(700, 520);
    window.move(60, 50);
    settle();
    const QPoint centre = window.frameGeometry().center();
    const auto check = [&](WindowSignal& cell, const std::function<void()>& open, const char* name) {
        open();
        QWidget* opened = cell.peek().data();
        ASSERT_NE(opened, nullptr) << name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened)) << name;
        const QPoint shown = opened->frameGeometry().center();
        EXPECT_LE((shown - centre).manhattanLength(), 4) << name << " at " << shown.x() << "," << shown.y();
        opened->close();
        settle();
    };
    check(
        state.cells().go_to_window, [&] { open_go_to_dialog(state); }, "Go To");
    check(
        state.cells().column_editor_window, [&] { open_column_editor(state); }, "Column Editor");
    check(
        state.cells().summary_window, [&] { open_summary_window(state); }, "Summary");
}

INSTANTIATE_TEST_SUITE_P(Themes, FirstUseThemeTest, ::testing::Values(Theme::light, Theme::dark),
                         [](const auto& info) { return info.param == Theme::dark ? "dark" : "light"; });

}  // namespace
}  // namespace quillmark::app
