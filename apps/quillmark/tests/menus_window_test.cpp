/*
 * Checks the main window's menus and the tools opened from them: the Windows dialog, the Shortcut
 * Mapper, the context-menu editor, the Document List and the command line help. The fixture writes
 * three small files, starts a real window with them and waits until they are loaded; at the start,
 * positions 0, 1 and 2 are b.txt, A.txt and sub/a.txt. Menu tests turn a menu into lines of text
 * after announcing its opening and compare whole lists. Tool tests call the tool's functions or
 * work its widgets, then read the state's cells, labels, status text and document store. Scripted
 * answers stand in for message boxes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <fstream>
#include <sstream>

#include "editing/view_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/split_commands.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "editor_area/windows_dialog.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "menus/context_menu_editor.hpp"
#include "menus/editor_context_menu.hpp"
#include "menus/shortcut_mapper.hpp"
#include "menus/window_menu.hpp"
#include "panels/document_list_panel.hpp"
#include "pixel_checks.hpp"
#include "plain_window_config.hpp"
#include "quillmark/files/file_modes.hpp"
#include "quillmark/startup/command_line.hpp"
#include "quillmark/ui/shortcut_mapper_styles.hpp"
#include "scripted_dialogs.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/plain_label.hpp"
#include "widgets/style_adapter.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

// Builds a launch that opens the given files, in that order and with the other options at their
// defaults. The order becomes the order of the documents.
LaunchState launch_with(std::vector<std::filesystem::path> files) {
    LaunchState launch;
    launch.launch_targets = DocumentLaunchTargets{std::move(files), {}};
    return launch;
}

// One line per item as the user sees it: separators as "—", submenus indented under their
// title, greyed items in brackets; marks and chords are part of the item's text.
void dump_menu(QMenu& menu, std::vector<std::string>& lines, const std::string& indent = "") {
    // Rows are read only after the menu was told it is about to show, so they match the present
    // state. The recursion does the same for each submenu in turn.
    emit menu.aboutToShow();
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.push_back(indent + "—");
            continue;
        }
        // Undoes the doubling Qt needs for a literal ampersand, so that expected rows can be
        // written as the user reads them.
        std::string text = action->text().replace(QStringLiteral("&&"), QStringLiteral("&")).toStdString();
        // The brackets go on before the arrow is added, so a greyed submenu reads "(Title) ▸".
        if (!action->isEnabled()) text = "(" + text + ")";
        if (action->menu() != nullptr) text += " ▸";
        lines.push_back(indent + text);
        // Two more spaces for each level. A nested separator therefore becomes "  —" and cannot be
        // mistaken for one of the menu itself.
        if (action->menu() != nullptr) dump_menu(*action->menu(), lines, indent + "  ");
    }
}

// A shown main window with three loaded files and scripted question answers. The files are opened
// as b, A, a, which is not their order by name, so that sorting makes a visible difference.
class MenusWindowTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration: the files exist before the window
    // that opens them is built. The second a.txt lies in a subfolder, because A.txt and a.txt
    // would be one file where names ignore letter case.
    MenusWindowTest()
        : b(dir.write("b.txt", "bee\n")),
          a_upper(dir.write("A.txt", "upper a\n")),
          a_lower(dir.write("sub/a.txt", "lower\n")),
          window(plain_config(), launch_with({b, a_upper, a_lower})),
          state(window.state()) {
        // The plain pointer is taken before ownership moves into the file commands; it is valid
        // for as long as they keep this object.
        auto scripted = std::make_unique<ScriptedDialogs>();
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // The files arrive later, through the event loop, and the tests index the three documents
        // right away. ASSERT cannot be used in a constructor, so a timeout is recorded as a
        // failure and the test body still runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return documents().size() == 3; }, 10'000));
    }

    // A live reference into the store: after a document is closed or moved, the same index means
    // another document. Tests that close something keep the ids they still need.
    const std::vector<DocumentEntry>& documents() { return state.handles.document_store.documents(); }
    // A position in the document store, not a row of a sorted table. The index is not checked.
    DocumentId id_at(std::size_t i) { return documents()[i].id; }
    std::string status() { return state.cells().status_text.peek(); }
    // Throws for an unknown title and names it, so a wrong title ends the test with a clear
    // message and no null reference is handed out.
    QMenu& menu(const char* title) {
        for (QMenu* m : window.root_view().menus) {
            if (m->title() == QString::fromUtf8(title)) return *m;
        }
        throw std::logic_error(title);
    }
    std::vector<std::string> labels(const char* title) {
        std::vector<std::string> lines;
        dump_menu(menu(title), lines);
        return lines;
    }
    // Accepts either the full text of an item or its bare label, so a toggle is found whether it
    // is marked or not. The menu is brought up to date first. Gives null when nothing matches.
    QAction* item(QMenu& m, const QString& text) {
        emit m.aboutToShow();
        for (QAction* action : m.actions()) {
            if (action->text() == text || testing::menu_item_label(*action) == text) return action;
        }
        return nullptr;
    }

    // Declared before the window, so it is destroyed after it: the folder is still there while the
    // window shuts down.
    ScratchDir dir;
    std::filesystem::path b, a_upper, a_lower;
    MainWindow window;
    AppState& state;
    // Not owned here; the window's file commands hold the object.
    ScriptedDialogs* dialogs = nullptr;
};

TEST_F(MenusWindowTest, WindowMenuListsDocumentsMarksTheActiveOneAndActivates) {
    activate_document_tab(state, id_at(1));
    // The documents stand in the order they were opened, not by name.
    EXPECT_EQ(labels("Window"), (std::vector<std::string>{"b.txt", "✓ A.txt", "a.txt", "—", "Windows…"}));
    item(menu("Window"), QStringLiteral("a.txt"))->trigger();
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    // An item chosen after its document closed does nothing.
    QAction* stale = item(menu("Window"), QStringLiteral("b.txt"));
    // The action above was taken while b.txt was open. Triggering it after the document is gone
    // has to be harmless: two documents are left and none is opened or closed.
    remove_document_from_window(state, id_at(0));
    stale->trigger();
    EXPECT_EQ(documents().size(), 2U);
}

TEST_F(MenusWindowTest, TabListMenuMarksTheViewsActiveTabAndActivatesInThatView) {
    // Builds a separate menu for the view asked about and reads it before it is destroyed.
    const auto tab_list = [&](SplitPane pane) {
        QMenu m;
        build_tab_list_menu(m, state, state, pane);
        std::vector<std::string> lines;
        dump_menu(m, lines);
        return lines;
    };
    activate_document_tab(state, id_at(1));
    // "●" right before the active tab's label, three spaces before the others.
    EXPECT_EQ(tab_list(SplitPane::primary), (std::vector<std::string>{"   b.txt", "●A.txt", "   a.txt"}));
    // A view without tabs: only the greyed placeholder.
    EXPECT_EQ(tab_list(SplitPane::secondary), std::vector<std::string>{"(No open tabs)"});
    // This one is kept alive, because an action has to be triggered in it. Index 2 is a.txt, the
    // third tab.
    QMenu primary;
    build_tab_list_menu(primary, state, state, SplitPane::primary);
    primary.actions().at(2)->trigger();
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    // Both must move: the active document of the store and the active tab remembered for this
    // view.
    EXPECT_EQ(state.cells().split_layout.peek().view(SplitPane::primary).active, id_at(2));
}

TEST_F(MenusWindowTest, SettingsAndLanguageMenusGreyWhatIsNotBuiltHere) {
    // The whole menu, submenu rows included. No row is in brackets, so none is greyed.
    EXPECT_EQ(labels("Settings"),
              (std::vector<std::string>{"Preferences…", "Style Configurator…", "Shortcut Mapper…", "—", "Import ▸",
                                        "  Import User Defined Language…", "  Import Auto-Completion API…", "—",
                                        "Edit Popup ContextMenu"}));
    const auto language = labels("Language");
    // The tail below counts back nine rows from the end, which is only valid if there are that
    // many. The rows before the tail are not compared.
    ASSERT_GE(language.size(), 9U);
    const std::vector<std::string> tail(language.end() - 9, language.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "—", "User Defined Language ▸", "  Import Riroriz++ UDL / Function List XML…", "  —",
                        "  (No imported languages)", "Completion APIs ▸", "  Import Riroriz++ autoCompletion XML…",
                        "  —", "  (No imported completion APIs)"}));
}

TEST_F(MenusWindowTest, ViewMenuGroupsThePanelsAfterTheFoldSubmenu) {
    const auto view = labels("View");
    // The search for the separator starts at the Fold row. The submenu's own separator is indented
    // and so does not match; the one found is the menu's next.
    const auto fold = std::ranges::find(view, "Fold ▸");
    ASSERT_NE(fold, view.end());
    const auto after = std::ranges::find(fold, view.end(), "—");
    ASSERT_NE(after, view.end());
    EXPECT_EQ(*(after + 1), "Summary…");
    EXPECT_EQ(*(after + 2), "Project Panels ▸");
}

// The whole View menu with three tabs in one view, then after a split, two zoom steps and all
// symbols shown: the rows, their order, marks, chords and enabled states.
TEST_F(MenusWindowTest, ViewMenuInFullBeforeAndAfterASplit) {
    // The middle one of three tabs is active, so moving it to the start, to the end, forward and
    // backward is possible each way and none of these rows is greyed.
    activate_document_tab(state, id_at(1));
    // Toggles carry "● " or three spaces before their labels; chords stand four spaces after.
    const std::vector<std::string> unsplit = {
        "   Always on Top",
        "Toggle Full Screen Mode    F11",
        "Post-It    F12",
        "Distraction Free Mode",
        "Move to System Tray",
        "   Monitoring (tail -f)",
        "—",
        "Show Symbol ▸",
        "     Show Space and Tab",
        "     Show End of Line",
        "     Show All Characters",
        "  —",
        "     Show Indent Guide",
        "     Show Wrap Symbol",
        "Zoom ▸",
        "  (Current zoom: +0 pt)",
        "  —",
        "  Zoom In    Ctrl+Num +",
        "  Zoom Out    Ctrl+Num -",
        "  Restore Default Zoom    Ctrl+Num /",
        "Move/Clone Current Document ▸",
        "  (Move to Other View)",
        "  (Clone to Other View)",
        "Tab ▸",
        "  1st Tab",
        "  2nd Tab",
        "  3rd Tab",
        "  (4th Tab)",
        "  (5th Tab)",
        "  (6th Tab)",
        "  (7th Tab)",
        "  (8th Tab)",
        "  (9th Tab)",
        "  —",
        "  First Tab",
        "  Last Tab",
        "  Next Tab",
        "  Previous Tab",
        "  —",
        "  Move to Start",
        "  Move to End",
        "  Move Tab Forward",
        "  Move Tab Backward",
        "  —",
        "  Apply Color 1",
        "  Apply Color 2",
        "  Apply Color 3",
        "  Apply Color 4",
        "  Apply Color 5",
        "  Remove Color",
        "   Word wrap",
        "(Focus on Another View    F8)",
        "Hide Lines    Alt+H",
        "Fold ▸",
        "  Toggle fold at caret    Alt+F",
        "  —",
        "  Collapse all folds    Alt+0",
        "  Expand all folds    Alt+Shift+0",
        "—",
        "Summary…",
        "Project Panels ▸",
        "     Project Panel 1",
        "     Project Panel 2",
        "     Project Panel 3",
        "Folder as Workspace ▸",
        "  Add Folder…",
        "     Show Panel",
        "  (Close Workspace)",
        "   Document List",
        "   Document Map",
        "   Function List",
        "—",
        "(   Synchronize Vertical Scrolling)",
        "(   Synchronize Horizontal Scrolling)",
        "—",
        "Split View ▸",
        "  Split Side by Side",
        "  Split Stacked",
        "  (Close Split)",
    };
    EXPECT_EQ(labels("View"), unsplit);

    // Split, then one tab moved to the other view, which becomes the active one with a single tab.
    set_split_orientation(state, SplitOrientation::side_by_side);
    // The moved A.txt is alone in its view. That greys the second and third tab rows and the four
    // move commands, as there is nowhere to go among one tab.
    move_tab_to_other_view(state, SplitPane::primary, id_at(1));
    // Two steps up from the default, shown as "+2 pt".
    change_editor_zoom(state, ZoomKind::zoom_in);
    change_editor_zoom(state, ZoomKind::zoom_in);
    show_all_character_symbols(state);
    // Starts from a copy of the first list and changes the affected rows alone, so the final
    // comparison also proves that the other rows stayed as they were.
    std::vector<std::string> split = unsplit;
    // Replaces the first row that equals the old text. A row that is not there is a failure, so a
    // misspelt one cannot pass unnoticed; the assertion leaves just this lambda, not the test.
    const auto set = [&](std::string_view was, std::string now) {
        const auto at = std::ranges::find(split, was);
        ASSERT_NE(at, split.end()) << was;
        *at = std::move(now);
    };
    set("     Show All Characters", "  ● Show All Characters");
    set("  (Current zoom: +0 pt)", "  (Current zoom: +2 pt)");
    set("  (Move to Other View)", "  Move to Other View");
    set("  (Clone to Other View)", "  Clone to Other View");
    set("  2nd Tab", "  (2nd Tab)");
    set("  3rd Tab", "  (3rd Tab)");
    // The pointer skips the two spaces of indentation, so the bracket opens after them: "  Move to
    // Start" becomes "  (Move to Start)".
    for (const char* move : {"  Move to Start", "  Move to End", "  Move Tab Forward", "  Move Tab Backward"}) {
        set(move, "  (" + std::string(move + 2) + ")");
    }
    set("(Focus on Another View    F8)", "Focus on Another View    F8");
    set("(   Synchronize Vertical Scrolling)", "   Synchronize Vertical Scrolling");
    set("(   Synchronize Horizontal Scrolling)", "   Synchronize Horizontal Scrolling");
    set("  (Close Split)", "  Close Split");
    EXPECT_EQ(labels("View"), split);

    // Below the default size the step carries a minus sign, not a hyphen.
    for (int i = 0; i < 5; ++i) change_editor_zoom(state, ZoomKind::zoom_out);
    set("  (Current zoom: +2 pt)", "  (Current zoom: \u22123 pt)");
    // Two steps up and then five down: 2 - 5 = -3.
    EXPECT_EQ(labels("View"), split);
}

TEST_F(MenusWindowTest, FileMenuInFullWithTheDefaultChords) {
    Settings& settings = state.handles.settings.settings;
    // Both lists are emptied so that the submenu shows its placeholder, whatever opening the three
    // files put there.
    settings.recent_files.clear();
    settings.pinned_recent_files.clear();
    // A saved document with a file is active; nothing is modified, pending or closed yet.
    const std::vector<std::string> rows = {
        "New    Ctrl+N",
        "Open…    Ctrl+O",
        "Open in Default Viewer",
        "Open Folder as Workspace…",
        "Recent files ▸",
        "  (No recent files)",
        "—",
        "Reload from Disk",
        "(Cancel Pending File Operations)",
        "(Save    Ctrl+S)",
        "Save As…    Ctrl+Alt+S",
        "Save a Copy As…",
        "Save a Copy and Open…",
        "(Save All    Ctrl+Shift+S)",
        "Rename…",
        "—",
        "Close    Ctrl+W",
        "(Restore Last Closed Document    Ctrl+Shift+T)",
        "Close All    Ctrl+Shift+W",
        "Close Multiple Documents ▸",
        "  Close All but Active Document",
        "  Close All but Pinned Documents",
        "  Close All to the Left",
        "  Close All to the Right",
        "  Close All Unchanged",
        "Move to Recycle Bin",
        "—",
        "Load Session…",
        "Save Session…",
        "—",
        "Print ▸",
        "  Print…",
        "  Print Preview…",
        "  —",
        "  Page setup…",
        "  ● Letter paper",
        "     A4 paper",
        "  ● Portrait",
        "     Landscape",
        "  —",
        "     Line numbers",
        "  ● Wrap long lines",
        "  ● Standard margins",
        "     Narrow margins",
        "  —",
        "  (Print font size: 10 pt)",
        "  Smaller print font",
        "  Larger print font",
        "—",
        "Exit    Alt+F4",
    };
    EXPECT_EQ(labels("File"), rows);
}

TEST_F(MenusWindowTest, ViewMenuMonitoringFollowsTheActiveDocument) {
    // Takes the rows with index 4, 5 and 6; the end of the range is not included. The Monitoring
    // row is the middle one, so it is index 1 of the result.
    const auto top = [&] {
        const auto lines = labels("View");
        return std::vector<std::string>(lines.begin() + 4, lines.begin() + 7);
    };
    activate_document_tab(state, id_at(0));
    EXPECT_EQ(top(), (std::vector<std::string>{"Move to System Tray", "   Monitoring (tail -f)", "—"}));
    // The item is looked up without its mark, so the same label finds it for switching on here and
    // for switching off below.
    item(menu("View"), QStringLiteral("Monitoring (tail -f)"))->trigger();
    EXPECT_TRUE(documents()[0].monitoring);
    EXPECT_EQ(top()[1], "● Monitoring (tail -f)");
    item(menu("View"), QStringLiteral("Monitoring (tail -f)"))->trigger();
    EXPECT_FALSE(documents()[0].monitoring);
    // Neither an untitled document nor a read-only one can start following its file.
    new_document_command(state);
    // The new document has no file that could be followed.
    EXPECT_EQ(top()[1], "(   Monitoring (tail -f))");
    activate_document_tab(state, id_at(1));
    // A.txt does have a file, so here it is the read-only state that greys the row.
    toggle_active_read_only(state.file_commands->host());
    EXPECT_EQ(top()[1], "(   Monitoring (tail -f))");
}

TEST_F(MenusWindowTest, HelpMenuOpensOneCommandLineWindowWithItsTwentyRows) {
    QMenu& help = menu("?");
    const auto lines = labels("?");
    // Makes sure that the five rows taken below exist.
    ASSERT_GE(lines.size(), 5U);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"Command Line Arguments…", "—", "Quillmark Documentation",
                                        "Riroriz++ Project Page", "—"}));
    item(help, QString::fromUtf8("Command Line Arguments…"))->trigger();
    QWidget* opened = state.cells().command_line_window.peek();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), QStringLiteral("Command Line Arguments"));
    // The twenty rows in order (the list itself is checked whole by the core's test): option in its
    // 210-pixel column, then its description on one line.
    const auto rows = command_line_option_list();
    ASSERT_EQ(rows.size(), 20u);
    const auto shown = opened->findChildren<QWidget*>(QStringLiteral("command_line_row"));
    // Asserted, because the loop uses one index for both lists.
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* option = shown[i]->findChild<PlainLabel*>(QStringLiteral("command_line_option"));
        auto* description = shown[i]->findChild<PlainLabel*>(QStringLiteral("command_line_description"));
        ASSERT_TRUE(option && description) << i;
        EXPECT_EQ(option->text().toStdString(), rows[i].option);
        EXPECT_EQ(description->text().toStdString(), rows[i].description);
        EXPECT_EQ(option->width(), 210);
        // A description that is too long for its line is shortened with an ellipsis and does not
        // wrap, which keeps the rows even.
        EXPECT_TRUE(description->elides());
        EXPECT_GE(shown[i]->minimumHeight(), 34);
    }
    EXPECT_EQ(opened->findChild<PlainLabel*>(QStringLiteral("command_line_syntax"))->text(),
              QStringLiteral("quillmark.exe [options] [file \u2026]"));
    EXPECT_EQ(opened->findChild<PlainLabel*>(QStringLiteral("command_line_example"))->text(),
              QStringLiteral("Example: quillmark.exe -n12 -c5 -lpowershell -ro build.ps1"));
    item(help, QString::fromUtf8("Command Line Arguments…"))->trigger();
    // The same pointer: choosing the item again reuses the open window.
    EXPECT_EQ(state.cells().command_line_window.peek(), opened);
    // Escape closes it, but not with Ctrl or Shift held.
    QTest::keyClick(opened, Qt::Key_Escape, Qt::ControlModifier);
    QTest::keyClick(opened, Qt::Key_Escape, Qt::ShiftModifier);
    // Gives a close that was wrongly set off a chance to happen before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(state.cells().command_line_window.peek(), opened);
    QTest::keyClick(opened, Qt::Key_Escape);
    // Plain Escape does close it, with the cell emptied a little later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().command_line_window.peek() == nullptr; }, 5'000));
}

// The whole "?" menu; About shows its chord only while one is bound.
TEST_F(MenusWindowTest, HelpMenuInFullWithTheAboutChordWhileBound) {
    std::vector<std::string> rows = {"Command Line Arguments…",
                                     "—",
                                     "Quillmark Documentation",
                                     "Riroriz++ Project Page",
                                     "—",
                                     "Check for Updates…",
                                     "—",
                                     "Debug Info…",
                                     "About Quillmark    F1"};
    EXPECT_EQ(labels("?"), rows);
    // An empty chord text unbinds the command. The row then loses the chord together with the four
    // spaces before it.
    set_shortcut_text(state.handles.settings.settings.shortcuts, ShortcutCommand::open_about, "");
    rows.back() = "About Quillmark";
    EXPECT_EQ(labels("?"), rows);
}

// Turns ids into file names so that expected orders can be read. Neither the index nor the path is
// checked: each id must belong to an open document that has a file.
std::vector<std::string> names_of(AppState& state, const std::vector<DocumentId>& ids) {
    std::vector<std::string> names;
    for (const DocumentId id : ids) {
        const auto index = state.handles.document_store.document_index(id);
        names.push_back(state.handles.document_store.documents()[*index].path->filename().string());
    }
    return names;
}

TEST_F(MenusWindowTest, WindowsDialogSortsByNameFoldedThenBytewiseWithStableTies) {
    open_windows_dialog(state);
    QWidget* dialog = state.cells().windows_dialog_window.peek();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Windows"));
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("windows_table"));
    ASSERT_NE(table, nullptr);
    // The dialog opens sorted by name, and the arrow in the header shows the direction.
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("Name ▲"));
    // A.txt and a.txt are equal once letter case is folded, so their bytes decide: 'A' (0x41)
    // comes before 'a' (0x61). A plain byte order would give the same start, but the descending
    // check below and b.txt at the end fix the rest.
    EXPECT_EQ(names_of(state, windows_dialog_rows(state)), (std::vector<std::string>{"A.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("  A.txt"));
    // "upper a" and its newline are 8 bytes.
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("8"));
    // The stamp of the read gives the time; nothing is asked of the file system here.
    EXPECT_FALSE(table->item(0, 4)->text().isEmpty());

    // Choosing the column that is already sorted turns the direction round.
    set_windows_dialog_sort(state, WindowsDialogColumn::name);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QString::fromUtf8("Name ▼"));
    // The exact reverse, so the byte order between the two equal names is turned round as well.
    EXPECT_EQ(names_of(state, windows_dialog_rows(state)), (std::vector<std::string>{"b.txt", "a.txt", "A.txt"}));
    // Sends the header's own signal, as a click on the Size column would. The sizes are 4 for
    // b.txt, 6 for a.txt and 8 for A.txt, so ascending gives this order again, now for another
    // reason.
    table->horizontalHeader()->sectionClicked(3);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), QString::fromUtf8("Size ▲"));
    // The arrow moves to the new column and leaves the old one.
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(names_of(state, windows_dialog_rows(state)), (std::vector<std::string>{"b.txt", "a.txt", "A.txt"}));

    // A second opening brings the same window forward and keeps the selection.
    select_windows_dialog_row(state, id_at(0), {});
    // Opening again must not make a second window or reset the selection made just before.
    open_windows_dialog(state);
    EXPECT_EQ(state.cells().windows_dialog_window.peek(), dialog);
    EXPECT_EQ(state.cells().windows_dialog_selection.peek(), std::vector<DocumentId>{id_at(0)});
    dialog->close();
}

TEST_F(MenusWindowTest, WindowsDialogSelectionFollowsClicksAndGreysItsButtons) {
    open_windows_dialog(state);
    QWidget* dialog = state.cells().windows_dialog_window.peek();
    ASSERT_NE(dialog, nullptr);
    // Finds a button by its whole caption, or gives null.
    const auto button = [&](const char* caption) {
        for (auto* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromUtf8(caption)) return b;
        }
        // The cast gives this return the same type as the one above, which a lambda without a
        // stated return type needs.
        return static_cast<QPushButton*>(nullptr);
    };
    // Sorted by name: A.txt (1), a.txt (2), b.txt (0).
    struct Step {
        DocumentId clicked;
        RowClick click;
        std::vector<DocumentId> selection;
    };
    // Each step builds on the one before. A plain click selects A.txt alone. Shift extends from
    // there through the rows as sorted, so it takes in a.txt on the way to b.txt. Ctrl takes a.txt
    // out again. Ctrl together with Meta acts like a plain click and leaves a.txt alone. Ctrl on
    // the sole selected row empties the selection.
    const Step steps[] = {
        {id_at(1), {}, {id_at(1)}},
        {id_at(0), {.shift = true}, {id_at(1), id_at(2), id_at(0)}},
        {id_at(2), {.ctrl = true}, {id_at(1), id_at(0)}},
        {id_at(2), {.ctrl = true, .meta = true}, {id_at(2)}},
        {id_at(2), {.ctrl = true}, {}},
    };
    for (const Step& step : steps) {
        select_windows_dialog_row(state, step.clicked, step.click);
        auto selection = state.cells().windows_dialog_selection.peek();
        // Both sides are sorted, because what counts is which documents are selected and not in
        // which order they are kept.
        std::ranges::sort(selection);
        auto expected = step.selection;
        std::ranges::sort(expected);
        EXPECT_EQ(selection, expected);
    }
    // With nothing selected, the two buttons that work on a selection are greyed; sorting the tabs
    // needs none.
    EXPECT_FALSE(button("Activate")->isEnabled());
    EXPECT_FALSE(button("Close window(s)")->isEnabled());
    EXPECT_TRUE(button("Sort tabs")->isEnabled());
    // A click on a disabled button has no effect in Qt, so this must change nothing.
    button("Activate")->click();
    select_windows_dialog_row(state, id_at(2), {});
    EXPECT_TRUE(button("Activate")->isEnabled());
    // The strip counts the selection and names the sort; the selected row (a.txt, the second by
    // name) is bold on the accent at 34 %, a row under the pointer takes the accent at 20 %.
    const auto label = [&](const char* name) {
        return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };
    EXPECT_EQ(label("windows_selected_count"), "1 selected");
    EXPECT_EQ(label("windows_sort_caption"), "Name \u00B7 ascending");
    auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("windows_table"));
    const UiPalette palette = make_ui_palette(Theme::light);
    const auto background = [&](int row) { return table->item(row, 0)->background().color(); };
    EXPECT_EQ(background(1), to_qcolor(at_percent(palette.accent, 34)));
    EXPECT_TRUE(table->item(1, 0)->font().bold());
    EXPECT_FALSE(table->item(0, 0)->font().bold());
    // A pointer movement made by hand, with no button down, five pixels below the top of the first
    // row. It is sent to the viewport, which is where a table receives its mouse events.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, table->rowViewportPosition(0) + 5), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_EQ(background(0), to_qcolor(at_percent(palette.accent, 20)));
    button("Activate")->click();
    // The same button now works, and the document of the selected row becomes the active one.
    EXPECT_EQ(status(), "Activated selected document");
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    dialog->close();
}

TEST_F(MenusWindowTest, WindowsDialogCloseAsksAndCancelClosesNothing) {
    // The id is kept in a variable, as it is needed for the edit, for the check and for activating
    // the tab.
    const DocumentId dirty = id_at(1);
    activate_document_tab(state, dirty);
    // Changes the text through the editor itself, as typing would, so that the document becomes
    // unsaved by the usual path.
    state.document_views()
        .ensure_view(dirty, SplitPane::primary)
        ->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "x");
    // Ends the edit step before the unsaved flag is read on the next line.
    state.document_views().buffer(dirty)->end_edit_step();
    ASSERT_TRUE(state.handles.document_store.find_document_entry(dirty)->dirty);
    open_windows_dialog(state);
    // The active document is selected when the dialog opens, so adding the other two with Ctrl
    // makes three, the number the final status reports.
    for (const DocumentId id : {id_at(0), id_at(2)}) select_windows_dialog_row(state, id, {.ctrl = true});
    // Cancel has to stop the whole close: the two unchanged documents stay open along with the
    // unsaved one.
    dialogs->answers = {QuestionAnswer::cancel};
    windows_dialog_close_documents(state, file_commands(state));
    EXPECT_EQ(status(), "Windows close cancelled");
    EXPECT_EQ(documents().size(), 3U);
    // No means closing without saving, so this time all three go and the selection is emptied with
    // them.
    dialogs->answers = {QuestionAnswer::no};
    windows_dialog_close_documents(state, file_commands(state));
    EXPECT_EQ(status(), "Closed 3 documents from Windows");
    EXPECT_TRUE(state.cells().windows_dialog_selection.peek().empty());
    state.cells().windows_dialog_window.peek()->close();
}

// File › Close Multiple Documents: each item closes by its own rule, relative to the active tab of
// the active view; the unsaved document is asked about only when its tab is one that closes.
TEST_F(MenusWindowTest, CloseMultipleDocumentsItemsCloseByTheirRules) {
    // Counts through the whole test, so each added file has a name of its own.
    int added = 0;
    const auto add = [&] {
        const auto name = "extra" + std::to_string(++added) + ".txt";
        // On disk like every document with a path: one whose file is gone counts as unsaved.
        const auto id = add_document_entry(state, DocumentContent{Rope("text\n"), dir.write(name, "text\n")});
        EXPECT_TRUE(id.has_value());
    };
    // Copies the ids in their present order. Later steps compare against ids from before a close,
    // when positions have already shifted.
    const auto ids = [&] {
        std::vector<DocumentId> open;
        for (const auto& entry : documents()) open.push_back(entry.id);
        return open;
    };
    // Goes through the File menu and then the submenu, each brought up to date before it is
    // searched, so the rule is applied to the tabs as they are now. A failed assertion leaves the
    // lambda and not the test.
    const auto choose = [&](const char* label) {
        QAction* submenu = item(menu("File"), QStringLiteral("Close Multiple Documents"));
        ASSERT_NE(submenu, nullptr);
        ASSERT_NE(submenu->menu(), nullptr);
        QAction* action = item(*submenu->menu(), QString::fromUtf8(label));
        ASSERT_NE(action, nullptr) << label;
        action->trigger();
    };
    for (int i = 0; i < 3; ++i) add();
    std::vector<DocumentId> t = ids();  // b, A, a, extra1, extra2, extra3
    ASSERT_EQ(t.size(), 6U);

    // The fifth of six tabs is active, so extra3 is the only one to its right.
    activate_document_tab(state, t[4]);
    choose("Close All to the Right");
    EXPECT_EQ(ids(), (std::vector<DocumentId>{t[0], t[1], t[2], t[3], t[4]}));

    // A.txt is active and b.txt the only tab to its left.
    activate_document_tab(state, t[1]);
    choose("Close All to the Left");
    EXPECT_EQ(ids(), (std::vector<DocumentId>{t[1], t[2], t[3], t[4]}));

    // Unsaved changes in the fourth tab keep it open; the active tab closes with the others.
    state.document_views()
        .view(t[3], SplitPane::primary)
        ->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "X");
    state.document_views().buffer(t[3])->end_edit_step();
    // What counts is whether a tab is changed, not whether it is active: A.txt closes although it
    // is the active one.
    choose("Close All Unchanged");
    EXPECT_EQ(ids(), (std::vector<DocumentId>{t[3]}));
    // The unsaved document is not among those closing, so there is nothing to ask.
    EXPECT_TRUE(dialogs->questions.empty());

    for (int i = 0; i < 3; ++i) add();
    t = ids();  // extra1 (unsaved), extra4, extra5, extra6
    // Pins extra4 by writing the layout directly. The active tab is another one, extra5, so the
    // test can tell that being active does not save a tab here.
    state.cells().split_layout.update([&](SplitLayout& layout) { layout.view(SplitPane::primary).pinned = {t[1]}; });
    activate_document_tab(state, t[2]);
    dialogs->answers = {QuestionAnswer::no};
    choose("Close All but Pinned Documents");
    EXPECT_EQ(ids(), (std::vector<DocumentId>{t[1]}));
    // Four tabs were open and three close, but only extra1 is unsaved, so a single question is
    // asked.
    EXPECT_EQ(dialogs->questions.size(), 1U);

    for (int i = 0; i < 2; ++i) add();
    // Now the pinned extra4, then extra7 and extra8.
    t = ids();
    activate_document_tab(state, t[1]);
    choose("Close All but Active Document");
    // The reverse of the previous rule: the active extra7 stays, and the tab pinned above is
    // closed.
    EXPECT_EQ(ids(), (std::vector<DocumentId>{t[1]}));
}

TEST_F(MenusWindowTest, SortTabsFollowsTheTableKeepingPinnedTabsFirst) {
    // Pins b.txt, the last by name, so that its place shows whether pinning or sorting wins.
    state.cells().split_layout.update(
        [&](SplitLayout& layout) { layout.view(SplitPane::primary).pinned = {id_at(0)}; });
    set_windows_dialog_sort(state, WindowsDialogColumn::name);
    // Choosing Name may have turned an ascending order into a descending one. A second call turns
    // it back, so the sort is ascending whatever it was before.
    if (state.cells().windows_dialog_descending.peek()) set_windows_dialog_sort(state, WindowsDialogColumn::name);
    windows_dialog_sort_tabs(state);
    EXPECT_EQ(status(), "Sorted tabs to match the Windows grid");
    std::vector<std::string> order;
    for (const auto& entry : documents()) order.push_back(entry.path->filename().string());
    // The document store takes the plain order of the table, without regard to pins.
    EXPECT_EQ(order, (std::vector<std::string>{"A.txt", "a.txt", "b.txt"}));
    // The view's tabs keep the pinned one first and sort the others after it.
    EXPECT_EQ(names_of(state, state.cells().split_layout.peek().view(SplitPane::primary).tabs),
              (std::vector<std::string>{"b.txt", "A.txt", "a.txt"}));
}

TEST_F(MenusWindowTest, ShortcutMapperEditsDraftsRefusesRepeatedChordsAndSaves) {
    const std::filesystem::path settings_file = dir / "settings.json";
    // Points the settings at the scratch folder before anything is saved, so the test can read
    // back what it wrote.
    state.handles.settings.path = settings_file;
    item(menu("Settings"), QString::fromUtf8("Shortcut Mapper…"))->trigger();
    QWidget* mapper = state.cells().shortcut_mapper_window.peek();
    ASSERT_NE(mapper, nullptr);
    EXPECT_TRUE(state.cells().shortcut_mapper_open.peek());
    auto* filter = mapper->findChild<QLineEdit*>(QStringLiteral("shortcut_filter"));
    auto* shown = mapper->findChild<QLabel*>(QStringLiteral("shortcut_shown"));
    auto* status_box = mapper->findChild<QLabel*>(QStringLiteral("shortcut_status"));
    auto* message = mapper->findChild<QLabel*>(QStringLiteral("shortcut_message"));
    auto* binding = mapper->findChild<QLineEdit*>(QStringLiteral("shortcut_binding"));
    EXPECT_EQ(shown->text(), QStringLiteral("52 shown"));
    // Spaces and letter case do not count: this finds the same rows as "fold".
    filter->setText(QStringLiteral("  FOLD "));
    EXPECT_EQ(shown->text(), QStringLiteral("3 shown"));
    EXPECT_EQ(message->text(), QStringLiteral("Edit the binding, then choose Modify to update this draft."));

    // The command's enum value serves both as its row number and as the index of its draft.
    const auto row = static_cast<std::size_t>(ShortcutCommand::hide_lines);
    select_shortcut_row(state.cells(), row);
    EXPECT_EQ(binding->text(), QStringLiteral("Alt+H"));
    // The chord text of another command, letter case aside: a conflict at once, a refusal on save.
    binding->setText(QStringLiteral(" alt+f "));
    // Takes the text of the field into the draft. The stored bindings do not change until the
    // drafts are saved.
    modify_shortcut_draft(state.cells());
    EXPECT_EQ(message->text(), QStringLiteral("Updated Hide selected lines in the draft."));
    EXPECT_EQ(status_box->text(), QStringLiteral("Conflicts with: Toggle fold at caret"));
    // The conflict turns the assignment box accent, and the message its box.
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    // The expected sheets are built with the same style functions the window has at hand, so what
    // is checked is which state was chosen, not a list of colours.
    EXPECT_EQ(status_box->styleSheet(),
              style_sheet_for(style_shortcut_assignment_box(palette, "Conflicts with: "), status_box->objectName()));
    EXPECT_EQ(message->styleSheet(), style_sheet_for(style_shortcut_message_box(palette, true), message->objectName()));
    // A conflict refuses the save as a whole. The message names both commands and writes the chord
    // in its usual spelling, Alt+F, not as it was typed.
    EXPECT_FALSE(save_shortcut_drafts(state, state));
    EXPECT_EQ(status(),
              "Shortcut settings were not saved: Hide selected lines and Toggle fold at caret both use Alt+F");
    EXPECT_EQ(message->text().toStdString(), status());
    // The window stays open after a refusal, so the draft can be corrected.
    EXPECT_NE(state.cells().shortcut_mapper_window.peek(), nullptr);

    binding->setText(QStringLiteral("alt+ctrl+h"));
    modify_shortcut_draft(state.cells());
    EXPECT_TRUE(save_shortcut_drafts(state, state));
    EXPECT_EQ(status(), "Keyboard shortcuts saved");
    // The modifiers are put into a fixed order and capitalised: "alt+ctrl+h" is stored as
    // "Ctrl+Alt+H".
    EXPECT_EQ(state.handles.settings.settings.shortcuts[ShortcutCommand::hide_lines], "Ctrl+Alt+H");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.cells().shortcut_mapper_window.peek() == nullptr; }, 5'000));
    EXPECT_FALSE(state.cells().shortcut_mapper_open.peek());
    // The write may still be under way when the save returns, so the file is read only after
    // waiting for it.
    wait_for_settings_writes(state);
    std::ifstream stored(settings_file);
    std::stringstream bytes;
    bytes << stored.rdbuf();
    EXPECT_NE(bytes.str().find("Ctrl+Alt+H"), std::string::npos);

    // Reset, then Cancel: the saved bindings stay.
    open_shortcut_mapper(state);
    // A new opening fills the drafts from the saved bindings.
    EXPECT_EQ(state.cells().shortcut_drafts[row].peek(), "Ctrl+Alt+H");
    // Puts the default chord into the draft alone; closing without saving then discards it.
    reset_shortcut_drafts(state.cells());
    EXPECT_EQ(state.cells().shortcut_drafts[row].peek(), "Alt+H");
    state.cells().shortcut_mapper_window.peek()->close();
    EXPECT_EQ(state.handles.settings.settings.shortcuts[ShortcutCommand::hide_lines], "Ctrl+Alt+H");
}

// The chosen row of the Mapper's table and of the context-menu editor's list: a 3-px accent
// border on its left and the accent at 34 % over the table's fill; the other rows keep the fill.
// The colours follow a theme switch while the window is open.
TEST_F(MenusWindowTest, TheChosenRowOfBothToolTablesShowsTheAccent) {
    // Palette and accent are plain variables and not constants, because the lambdas below hold
    // them by reference and must see the dark values after the switch.
    UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    QColor accent = to_qcolor(palette.accent);
    // The usual blend of a colour over a base, channel by channel, with the share multiplied by
    // the colour's own opacity. At a share of 0.34 an opaque accent gives 66 % base and 34 %
    // accent.
    const auto mix = [](const QColor& base, const QColor& top, double share) {
        const double a = share * top.alphaF();
        return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + top.redF() * a),
                                static_cast<float>(base.greenF() * (1 - a) + top.greenF() * a),
                                static_cast<float>(base.blueF() * (1 - a) + top.blueF() * a));
    };
    const auto over = [&](const QColor& base, double share) { return mix(base, accent, share); };
    // Compares pixels of the chosen row with those of one other row. It relies on the table not
    // being scrolled and on rows of equal height: with a height of 30, the middle of row 2 is at 2
    // * 30 + 15 = 75 and its last line at 2 * 30 + 29 = 89.
    const auto check = [&](QTableWidget& table, int chosen, int row_height) {
        const QImage image = table.viewport()->grab().toImage();
        const int other = chosen == 0 ? 1 : 0;
        const int x = table.columnWidth(0) - 3;  // right of the number, inside the first cell
        // The fill is read from the row that is not chosen, so the expected mix needs no fixed
        // background colour.
        const QColor base = image.pixelColor(x, other * row_height + row_height / 2);
        // One pixel from the left edge lies within the 3-pixel border. The tolerance of 3 leaves
        // room for rounding in the blend.
        EXPECT_TRUE(testing::near(image.pixelColor(1, chosen * row_height + row_height / 2), accent, 3));
        EXPECT_FALSE(testing::near(image.pixelColor(1, other * row_height + row_height / 2), accent, 3));
        EXPECT_TRUE(testing::near(image.pixelColor(x, chosen * row_height + row_height / 2), over(base, 0.34), 3))
            << image.pixelColor(x, chosen * row_height + row_height / 2).name().toStdString();
        // The rule under a row: the accent under the chosen one, text at 10 % under the others.
        EXPECT_TRUE(testing::near(image.pixelColor(x, chosen * row_height + row_height - 1), accent, 3));
        EXPECT_TRUE(testing::near(image.pixelColor(x, other * row_height + row_height - 1),
                                  mix(base, to_qcolor(palette.text), 0.10), 3))
            << image.pixelColor(x, other * row_height + row_height - 1).name().toStdString();
    };

    open_shortcut_mapper(state);
    QWidget* mapper = state.cells().shortcut_mapper_window.peek();
    ASSERT_NE(mapper, nullptr);
    // Waits until the window is on screen, so that its table has been laid out before pixels are
    // read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mapper));
    auto* commands = mapper->findChild<QTableWidget*>(QStringLiteral("shortcut_table"));
    ASSERT_NE(commands, nullptr);
    select_shortcut_row(state.cells(), 2);
    check(*commands, 2, 30);
    state.handles.settings.settings.editor.theme = Theme::dark;
    // Tells the open window that the settings changed; the theme has to be written before this.
    state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
    // The expected colours must change along with the window's, or the second check would compare
    // against the light theme.
    palette = make_ui_palette(Theme::dark);
    accent = to_qcolor(palette.accent);
    check(*commands, 2, 30);
    mapper->close();

    open_popup_menu_editor(state);
    QWidget* editor = state.cells().context_menu_window.peek();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    auto* items = editor->findChild<QTableWidget*>(QStringLiteral("popup_menu_rows"));
    ASSERT_NE(items, nullptr);
    // The editor opens with its first row chosen. Its rows are 34 high, and the dark theme set
    // above is still in force.
    check(*items, 0, 34);
    editor->close();
}

TEST_F(MenusWindowTest, NoShortcutCommandRunsWhileTheMapperIsOpen) {
    int runs = 0;
    // Puts a counter in place of the real command, so the document is not touched and each run can
    // be counted.
    state.commands.set(ShortcutCommand::duplicate_line, [&runs] { ++runs; });
    open_shortcut_mapper(state);
    ASSERT_TRUE(state.cells().shortcut_mapper_open.peek());
    // Brings the main window to the front, so the key goes there although the Mapper is open
    // beside it.
    window.activateWindow();
    // Sent to the window and not to a widget, so it takes the way of a real key press through the
    // shortcut handling.
    QTest::keyClick(window.windowHandle(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(runs, 0);
    state.cells().shortcut_mapper_window.peek()->close();
    EXPECT_FALSE(state.cells().shortcut_mapper_open.peek());
    QTest::keyClick(window.windowHandle(), Qt::Key_D, Qt::ControlModifier);
    // The same key now runs the command once, which shows that the zero above was due to the open
    // Mapper and not to a key that never arrived.
    EXPECT_EQ(runs, 1);
}

// Reads a menu that is already built: unlike dump_menu, it announces no opening and does not enter
// submenus.
std::vector<std::string> context_labels(QMenu& menu) {
    std::vector<std::string> lines;
    for (QAction* action : menu.actions()) {
        std::string text = action->isSeparator() ? "—" : action->text().toStdString();
        if (!action->isSeparator() && !action->isEnabled()) text = "(" + text + ")";
        lines.push_back(text);
    }
    return lines;
}

TEST_F(MenusWindowTest, EditorContextMenuFollowsTheStoredListAndActivatesTheClickedDocument) {
    // A command without a handler cannot run, so its row has to appear greyed.
    state.commands.set(ShortcutCommand::lowercase, nullptr);
    int uppercased = 0;
    state.commands.set(ShortcutCommand::uppercase, [&uppercased] { ++uppercased; });
    activate_document_tab(state, id_at(0));
    auto menu = build_editor_context_menu(state, state, id_at(2), SplitPane::primary);
    // Building the menu for a.txt is enough to make that document active, although b.txt was
    // active before, so the commands act on the text that was clicked.
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    EXPECT_EQ(menu->title(), QStringLiteral("Editor"));
    const auto lines = context_labels(*menu);
    // Fifteen rows, three of them separators. The exact count also keeps the indexes used below
    // within the list.
    ASSERT_EQ(lines.size(), 15U);
    EXPECT_EQ(std::ranges::count(lines, "—"), 3);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 8),
        (std::vector<std::string>{"Cut", "Copy", "Paste", "Delete", "Select all", "—", "UPPERCASE", "(lowercase)"}));
    // Index 6 is UPPERCASE, counting the separator at 5.
    menu->actions()[6]->trigger();
    EXPECT_EQ(uppercased, 1);

    // Delete is the editor's own: it removes the selection of the active editor.
    EditorView& view = *state.document_views().ensure_view(id_at(2), SplitPane::primary);
    // Selects the first five bytes, the word "lower", so deleting it leaves just the newline.
    view.SendScintilla(QsciScintillaBase::SCI_SETSEL, uintptr_t{0}, long{5});
    menu->actions()[3]->trigger();
    EXPECT_EQ(view.text().toStdString(), "\n");
    // Select all is the editor's own too.
    view.setText(QStringLiteral("one two"));
    // Index 4. The menu built earlier still works on the active editor after its text was
    // replaced.
    menu->actions()[4]->trigger();
    EXPECT_EQ(view.selectedText(), QStringLiteral("one two"));

    // An empty list still gives a menu with one greyed row, so the user sees why there is nothing
    // to choose.
    state.handles.settings.settings.editor_context_menu.items = {};
    EXPECT_EQ(context_labels(*build_editor_context_menu(state, state, id_at(0), SplitPane::primary)),
              std::vector<std::string>{"(No popup commands configured)"});
}

TEST_F(MenusWindowTest, ContextMenuEditorEditsADraftAndApplyStoresItNormalised) {
    // Starts from an empty list, so that the expected drafts contain nothing but what the steps
    // add.
    state.handles.settings.settings.editor_context_menu.items = {};
    item(menu("Settings"), QStringLiteral("Edit Popup ContextMenu"))->trigger();
    QWidget* editor = state.cells().context_menu_window.peek();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Popup ContextMenu"));
    auto* message = editor->findChild<QLabel*>(QStringLiteral("popup_menu_message"));
    auto* count = editor->findChild<QLabel*>(QStringLiteral("popup_menu_count"));
    EXPECT_EQ(count->text(), QStringLiteral("0 items"));
    using I = ContextMenuItemKind;
    // An action with the draft, the chosen row and the message expected after it. An empty message
    // means that the text is not compared in that step.
    struct Step {
        std::function<void()> run;
        std::vector<I> draft;
        std::optional<std::size_t> selected;
        const char* message;
    };
    const auto choose = [&](const char* label) { state.cells().popup_menu_choice.set(label); };
    // The steps build on each other, so their order matters. A new item goes in after the chosen
    // row and becomes the chosen one: with Copy chosen at 0, the separator lands at 1. Separators
    // may repeat, but a second Copy is refused. When the last row is removed, the choice falls
    // back to the row before it, here 1, so Paste is added at 2.
    const Step steps[] = {
        {[&] { move_popup_menu_item(state.cells(), MoveDirection::up); },
         {},
         std::nullopt,
         "Select a menu item first."},
        {[&] { remove_popup_menu_item(state.cells()); }, {}, std::nullopt, "Select a menu item first."},
        {[&] {
             choose("Separator");
             add_popup_menu_item(state.cells());
         },
         {I::separator},
         0,
         "Select an item to reorder it, or choose a command to insert."},
        {[&] {
             choose("Copy");
             add_popup_menu_item(state.cells());
         },
         {I::separator, I::copy},
         1,
         ""},
        {[&] { add_popup_menu_item(state.cells()); }, {I::separator, I::copy}, 1, "Copy is already in the popup menu."},
        {[&] { move_popup_menu_item(state.cells(), MoveDirection::down); },
         {I::separator, I::copy},
         1,
         "The item is already last."},
        {[&] { move_popup_menu_item(state.cells(), MoveDirection::up); }, {I::copy, I::separator}, 0, ""},
        {[&] {
             choose("Separator");
             add_popup_menu_item(state.cells());
         },
         {I::copy, I::separator, I::separator},
         1,
         ""},
        {[&] {
             select_popup_menu_row(state.cells(), 2);
             remove_popup_menu_item(state.cells());
         },
         {I::copy, I::separator},
         1,
         ""},
        {[&] {
             choose("Paste");
             add_popup_menu_item(state.cells());
         },
         {I::copy, I::separator, I::paste},
         2,
         ""},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_EQ(state.cells().popup_menu_draft.peek(), step.draft);
        EXPECT_EQ(state.cells().popup_menu_selected_row.peek(), step.selected);
        if (*step.message != '\0') {
            EXPECT_EQ(message->text().toStdString(), step.message);
        }
    }
    EXPECT_EQ(count->text(), QStringLiteral("3 items"));

    // The 33rd item is refused.
    std::vector<I> full(32, I::separator);
    // Fills the draft to its limit at once, without 32 separate additions.
    state.cells().popup_menu_draft.set(full);
    add_popup_menu_item(state.cells());
    EXPECT_EQ(message->text(), QStringLiteral("The popup menu is limited to 32 items."));
    apply_popup_menu(state);
    // A list of nothing but separators has nothing to separate, so storing it leaves no items: 32
    // in the draft become 0.
    EXPECT_TRUE(state.handles.settings.settings.editor_context_menu.items.empty());
    EXPECT_EQ(message->text(), QStringLiteral("Saved 0 popup-menu items."));
    EXPECT_EQ(status(), "Editor popup menu saved");

    // Fills the draft alone; the settings get the default list with the Apply that follows.
    restore_default_popup_menu(state.cells());
    apply_popup_menu(state);
    EXPECT_EQ(state.handles.settings.settings.editor_context_menu.items, default_context_menu_items());
    EXPECT_EQ(message->text(), QStringLiteral("Saved 15 popup-menu items."));
    editor->close();
}

TEST_F(MenusWindowTest, DocumentListShowsTabsByViewSortsAndPersistsItsOptions) {
    item(menu("View"), QStringLiteral("Document List"))->trigger();
    ASSERT_TRUE(state.cells().document_list_shown.peek());
    DocumentListPanel* panel = document_list_panel(state);
    ASSERT_NE(panel, nullptr);
    auto* table = panel->findChild<QTableWidget*>(QStringLiteral("document_list_rows"));
    auto* summary = panel->findChild<QLabel*>(QStringLiteral("document_list_summary"));
    EXPECT_EQ(summary->text(), QStringLiteral("3 open documents"));
    // Collects one column from top to bottom. Row 0 is the header of the view's group, so
    // documents start at index 1.
    const auto column = [&](int c) {
        std::vector<std::string> cells;
        for (int r = 0; r < table->rowCount(); ++r) cells.push_back(table->item(r, c)->text().toStdString());
        return cells;
    };
    EXPECT_EQ(column(0), (std::vector<std::string>{"Primary view  ·  3 tabs", "  b.txt", "  A.txt", "  a.txt"}));
    EXPECT_EQ(column(1)[1], "txt");
    // A group header is 25 high and tinted while its view is active, a row 27; a row that is neither
    // the active tab nor selected takes the accent at 22 % under the pointer.
    const UiPalette palette = make_ui_palette(Theme::light);
    EXPECT_EQ(table->rowHeight(0), 25);
    EXPECT_EQ(table->rowHeight(1), 27);
    EXPECT_EQ(table->item(0, 0)->background().color(), to_qcolor(at_percent(palette.accent, 18)));
    // Picks a row that is not the active one, because the active row has a colour of its own:
    // A.txt if b.txt is active, otherwise b.txt.
    const int plain_row = state.handles.document_store.active_id() == id_at(0) ? 2 : 1;
    // A pointer movement without a button, sent to the table's viewport just inside the chosen
    // row.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, table->rowViewportPosition(plain_row) + 5), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &move);
    EXPECT_EQ(table->item(plain_row, 0)->background().color(), to_qcolor(at_percent(palette.accent, 22)));

    struct Step {
        std::function<void()> run;
        std::vector<std::string> names;
        const char* header;
    };
    // The steps run in order. The third one follows a descending sort, so an ascending result
    // shows that a new column does not inherit the direction. By path, A.txt and b.txt in the
    // folder come before sub/a.txt. The Tab button returns to the order of the tabs.
    const Step steps[] = {
        {[&] { table->horizontalHeader()->sectionClicked(0); }, {"  A.txt", "  a.txt", "  b.txt"}, "Name ▲"},
        {[&] { table->horizontalHeader()->sectionClicked(0); }, {"  b.txt", "  a.txt", "  A.txt"}, "Name ▼"},
        // Another column sorts ascending, whatever the direction was.
        {[&] { table->horizontalHeader()->sectionClicked(2); }, {"  A.txt", "  b.txt", "  a.txt"}, "Name"},
        {[&] { panel->findChild<QPushButton*>(QStringLiteral("document_list_tab"))->click(); },
         {"  b.txt", "  A.txt", "  a.txt"},
         "Name"},
    };
    for (const Step& step : steps) {
        step.run();
        const auto names = column(0);
        // Leaves out the group header, which stays on top whatever the sort.
        EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), step.names);
        EXPECT_EQ(table->horizontalHeaderItem(0)->text().toStdString(), step.header);
    }
    panel->findChild<QPushButton*>(QStringLiteral("document_list_path"))->click();
    // The button hides the column and stores the choice in the settings as well.
    EXPECT_TRUE(table->isColumnHidden(2));
    EXPECT_FALSE(state.handles.settings.settings.document_list.show_path);

    // A click activates; Ctrl toggles without activating; a split makes two rows of one document.
    select_document_list_row(state, {id_at(2), SplitPane::primary}, {});
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    select_document_list_row(state, {id_at(0), SplitPane::primary}, {.ctrl = true});
    // The plain click chose a.txt and Ctrl added b.txt, while a.txt stays the active document.
    EXPECT_EQ(panel->selection.peek().size(), 2U);
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    // Splitting shows the active document in the second view too.
    set_split_orientation(state, SplitOrientation::side_by_side);
    // The three tabs of the first view and the one of the second make four rows for three
    // documents.
    EXPECT_EQ(summary->text().toStdString(), "3 documents • 4 visible views");
    EXPECT_EQ(column(0).back(), "  a.txt");
    // Row 0 is the first header and rows 1 to 3 are its tabs, so the second header is row 4.
    EXPECT_EQ(column(0)[4], "Secondary view  ·  1 tab");

    // Closing the secondary row leaves the document open in the primary view.
    close_document_list_views(state, {{id_at(2), SplitPane::secondary}});
    EXPECT_EQ(status(), "Closed 1 view from Document List");
    EXPECT_EQ(documents().size(), 3U);
    // Makes b.txt unsaved through its editor, so that closing it raises a question.
    state.document_views()
        .ensure_view(id_at(0), SplitPane::primary)
        ->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, uintptr_t{0}, "x");
    state.document_views().buffer(id_at(0))->end_edit_step();
    ASSERT_TRUE(documents()[0].dirty);
    dialogs->answers = {QuestionAnswer::cancel};
    // One unsaved and one unchanged document are asked to close. Cancel keeps both.
    close_document_list_views(state, {{id_at(0), SplitPane::primary}, {id_at(1), SplitPane::primary}});
    EXPECT_EQ(status(), "Document List close cancelled");
    EXPECT_EQ(documents().size(), 3U);
    // Don't Save closes the unsaved document after its one question.
    const std::size_t asked = dialogs->questions.size();
    // The id is kept, because after the close position 0 belongs to another document.
    const DocumentId unsaved = id_at(0);
    dialogs->answers = {QuestionAnswer::no};
    close_document_list_views(state, {{unsaved, SplitPane::primary}});
    EXPECT_EQ(dialogs->questions.size(), asked + 1);
    EXPECT_EQ(status(), "Closed 1 view from Document List");
    // This was the document's only view, so closing the row closes the document itself.
    EXPECT_EQ(state.handles.document_store.find_document_entry(unsaved), nullptr);

    // The panel's own close button also clears the flag that the View menu item had set.
    panel->findChild<QPushButton*>(QStringLiteral("document_list_close"))->click();
    EXPECT_FALSE(state.cells().document_list_shown.peek());
}

// A click on a Document List row hands the keyboard to the editor that comes forward, as a click
// on its tab does: the next keys type there and not into the list.
// A row menu's commands act on the selection when it holds the clicked row, else on that row alone.
TEST_F(MenusWindowTest, DocumentListRowCommandsTakeTheSelectionThatHoldsTheClickedRow) {
    item(menu("View"), QStringLiteral("Document List"))->trigger();
    DocumentListPanel* panel = document_list_panel(state);
    ASSERT_NE(panel, nullptr);
    // A row stands for a document in a certain view, so its key needs both parts.
    const auto key = [&](std::size_t i) { return DocumentListKey{id_at(i), SplitPane::primary}; };
    // Selects b.txt and a.txt and leaves out A.txt, so that one row lies inside the selection and
    // one outside.
    panel->selection.set({key(0), key(2)});
    // Runs the command for the clicked row and returns what it copied. The clipboard is emptied
    // first, so text from an earlier call cannot pass as a result.
    const auto copied = [&](std::size_t clicked) {
        QGuiApplication::clipboard()->clear();
        EXPECT_TRUE(
            state.commands.run_for(WindowCommand::document_list_copy_name, TabRef{SplitPane::primary, id_at(clicked)}));
        return QGuiApplication::clipboard()->text().toStdString();
    };
    // The clicked row belongs to the selection, so both names are copied, one on each line.
    EXPECT_EQ(copied(2), "b.txt\na.txt");
    EXPECT_EQ(status(), "Copied 2 document name(s)");
    // A.txt is not selected, so it is copied alone and the selection is left out of it.
    EXPECT_EQ(copied(1), "A.txt");
    EXPECT_EQ(status(), "Copied 1 document name(s)");
}

TEST_F(MenusWindowTest, TypingAfterADocumentListClickReachesTheClickedDocument) {
    item(menu("View"), QStringLiteral("Document List"))->trigger();
    DocumentListPanel* panel = document_list_panel(state);
    ASSERT_NE(panel, nullptr);
    auto* table = panel->findChild<QTableWidget*>(QStringLiteral("document_list_rows"));
    ASSERT_NE(table, nullptr);
    // Keyboard focus needs an active window, and the checks below depend on focus.
    QApplication::setActiveWindow(&window);
    activate_document_tab(state, id_at(0));
    EditorView& first = *state.document_views().ensure_view(id_at(0), SplitPane::primary);
    // Puts the keyboard into b.txt first, so that finding it in a.txt later is a real change made
    // by the click.
    first.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.hasFocus(); }, 5000));
    QCoreApplication::processEvents();
    // Rows in tab order below the view's header row: b.txt, A.txt, a.txt.
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->item(3, 0)->text(), QStringLiteral("  a.txt"));
    // Brings the row into view, so that the centre of its rectangle is a point that can be
    // clicked.
    table->scrollToItem(table->item(3, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(3, 0)).center());
    EXPECT_EQ(state.handles.document_store.active_id(), id_at(2));
    QWidget* focused = QApplication::focusWidget();
    // The focus has to be in the editor of the clicked document, not in the list that took the
    // click.
    ASSERT_EQ(focused, state.document_views().view(id_at(2), SplitPane::primary));
    QTest::keyClicks(focused, QStringLiteral("word"));
    // Ends the typing step before the documents' texts are read.
    state.document_views().buffer(id_at(2))->end_edit_step();
    // The caret was at the start, so "word" stands before "lower". The text of b.txt, which had
    // the keyboard before, must be unchanged.
    EXPECT_EQ(documents()[2].text.to_string(), "wordlower\n");
    EXPECT_EQ(documents()[0].text.to_string(), "bee\n");
}

TEST_F(MenusWindowTest, OpenInDefaultViewerNeedsADocumentWithAFile) {
    activate_document_tab(state, id_at(0));
    // b.txt was loaded from disk, so there is a file to hand over. The untitled document made next
    // has none, and the same item is greyed.
    EXPECT_TRUE(item(menu("File"), QStringLiteral("Open in Default Viewer"))->isEnabled());
    (void)new_untitled_document(state);
    EXPECT_FALSE(item(menu("File"), QStringLiteral("Open in Default Viewer"))->isEnabled());
}

}  // namespace
}  // namespace quillmark::app
