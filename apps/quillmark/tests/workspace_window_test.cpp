// Folder as Workspace and the Project Panels in the main window, offscreen: a folder named at
// launch indexed in the background and shown as rows, the quick-open filter, clicks and keys, the
// context menu's actions, refresh on changes, the Project Panels' commands with their texts,
// files on disk and restart, and the dock's page bodies and row colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "commands/menu_items.hpp"
#include "files/file_commands.hpp"
#include "menu_text.hpp"
#include "plain_window_config.hpp"
#include "scripted_dialogs.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/workspace_commands.hpp"
#include "sessions/workspace_panel.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"
#include "widgets/style_adapter.hpp"
#include "window_core/deferred_timer.hpp"

namespace quillmark::app {
namespace {

namespace fs = std::filesystem;
using quillmark::testing::read_file_bytes;
using quillmark::testing::ScratchDir;
using testing::ScriptedDialogs;

// Answers the folder, open and save dialogs from queues the test fills beforehand, oldest entry
// first. An empty queue acts like a user who closes the dialog, so a test that expects a cancel
// pushes nothing.
class ScriptedPickers final : public PickerService {
public:
    std::deque<std::optional<fs::path>> folders;
    std::deque<std::vector<fs::path>> files;
    std::deque<std::optional<fs::path>> saves;
    // Shared by the three kinds of dialog in the order they were asked for, so back() is the
    // latest one. A title is recorded before its queue is looked at, so cancelled dialogs count as
    // well.
    std::vector<std::string> titles;
    std::vector<std::string> proposed_names;

    std::optional<fs::path> choose_folder(const std::string& title, const std::optional<fs::path>&) override {
        titles.push_back(title);
        if (folders.empty()) return std::nullopt;
        auto next = folders.front();
        folders.pop_front();
        return next;
    }
    std::vector<fs::path> choose_open_files(const std::string& title, const std::optional<FileDialogFilter>&,
                                            const std::optional<fs::path>&, bool) override {
        titles.push_back(title);
        if (files.empty()) return {};
        auto next = files.front();
        files.pop_front();
        return next;
    }
    std::optional<fs::path> choose_save_file(const std::string& title, const std::string& proposed_name,
                                             const FileDialogFilter&, const std::optional<fs::path>&) override {
        titles.push_back(title);
        // Kept so that a test can check which file name the save dialog suggested.
        proposed_names.push_back(proposed_name);
        if (saves.empty()) return std::nullopt;
        auto next = saves.front();
        saves.pop_front();
        return next;
    }
};

// The roots go into the second list of the launch targets; the empty first list means that no
// files are opened at launch.
LaunchState launch_with_roots(std::vector<fs::path> roots, Settings settings = default_settings()) {
    LaunchState launch;
    launch.profile.profile.settings = std::move(settings);
    launch.launch_targets = DocumentLaunchTargets{{}, std::move(roots)};
    return launch;
}

// Opens a window on a small folder tree, puts scripted dialogs, pickers and a folder launcher in
// place of the real ones, and waits until the launch folder is indexed, so a test body starts from
// complete rows.
class WorkspaceWindowTest : public ::testing::Test {
protected:
    // With `manual_time` the window runs on `clock` and writes its settings to a file in `dir`.
    explicit WorkspaceWindowTest(Settings settings = default_settings(), bool manual_time = false)
        : root(make_tree()),
          window(plain_config(), timed(launch_with_roots({root}, std::move(settings)), manual_time)),
          state(window.state()) {
        auto scripted = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before ownership moves into the state. It stays usable only as
        // long as the state keeps this object, so a test must not replace the dialogs and go on
        // using `dialogs`.
        dialogs = scripted.get();
        state.file_commands->dialogs = std::move(scripted);
        auto picks = std::make_unique<ScriptedPickers>();
        pickers = picks.get();
        workspace_session(state).pickers = std::move(picks);
        // Records the folder instead of opening a file manager. Returning nullopt means no error,
        // after which the command reports the folder as opened.
        workspace_session(state).launcher = [this](const fs::path& folder) -> std::optional<std::string> {
            revealed.push_back(folder);
            return std::nullopt;
        };
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Indexing runs in the background from launch. Without this wait the row counts and status
        // texts would depend on timing.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model().indexing; }, 10'000));
    }

    // Runs inside the member initialisers, before `window` exists. It may therefore use only
    // `clock` and `dir`, which are declared ahead of the window. Without manual_time the launch
    // state passes through unchanged.
    LaunchState timed(LaunchState launch, bool manual_time) {
        if (manual_time) {
            launch.clock = &clock;
            launch.profile.profile.settings_path = settings_file();
        }
        return launch;
    }
    fs::path settings_file() const { return dir.path() / "settings.json"; }

    // Gives five items below the root: the folder src, its two files, domain.c and readme.md.
    // "domain.c" contains "main", which the filter test relies on. The canonical path lets tests
    // compare roots and document paths directly.
    fs::path make_tree() {
        dir.write("root/src/main.c", "int main;\n");
        dir.write("root/src/util.c", "");
        dir.write("root/domain.c", "");
        dir.write("root/readme.md", "hello\n");
        return fs::canonical(dir / "root");
    }

    WorkspaceModel& model() { return workspace_session(state).model; }
    std::string status() { return state.cells().status_text.peek(); }
    template <class T>
    T* find(const char* name) {
        // Returns null when no child has that type and object name; most callers dereference the
        // result at once, so a renamed widget crashes the test rather than failing an expectation.
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    WorkspaceRowList& rows() { return *find<WorkspaceRowList>("workspace_rows"); }
    QStringList row_texts() {
        QStringList texts;
        for (int i = 0; i < rows().count(); ++i) texts << rows().item(i)->text();
        return texts;
    }
    // Returns the first row from the top that contains the text, or -1. The root's row shows its
    // full path and comes first, so the text searched for should be one that the path does not
    // contain.
    int row_of(const QString& text) {
        for (int i = 0; i < rows().count(); ++i) {
            if (rows().item(i)->text().contains(text)) return i;
        }
        return -1;
    }
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the list itself. The row must exist: item() is null for the -1 that row_of returns on a
    // miss.
    void click_row(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QRect rect = rows().visualItemRect(rows().item(row));
        QTest::mouseClick(rows().viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Declared ahead of the window because the window may hold a pointer to it; it is then built
    // first and destroyed after the window.
    ManualClock clock;
    // Must precede `root`, whose initialiser writes the tree into this directory.
    ScratchDir dir;
    fs::path root;
    MainWindow window;
    AppState& state;
    ScriptedDialogs* dialogs = nullptr;
    ScriptedPickers* pickers = nullptr;
    std::vector<fs::path> revealed;
};

TEST_F(WorkspaceWindowTest, LaunchFolderIsIndexedShownAndFilteredAndEnterOpensTheMatch) {
    EXPECT_EQ(workspace_roots(state), std::vector<fs::path>{root});
    EXPECT_TRUE(find<QWidget>("workspace_panel")->isVisible());
    EXPECT_EQ(find<QLabel>("workspace_title")->text(), QStringLiteral("Workspace (1 root)"));
    EXPECT_EQ(status(), "Workspace ready: 1 roots, 5 items");
    EXPECT_EQ(find<QLabel>("workspace_status")->text(), QStringLiteral("1 roots, 5 items, 0 skipped · Watching"));
    // Folders come before files. The root starts expanded and src collapsed, so main.c and util.c
    // are indexed but have no row yet.
    EXPECT_EQ(row_texts(), (QStringList{QString::fromStdString("▾ " + root.string()), QStringLiteral("  ▸ src"),
                                        QStringLiteral("    domain.c"), QStringLiteral("    readme.md")}));

    QLineEdit* filter = find<QLineEdit>("workspace_filter");
    EXPECT_EQ(filter->placeholderText(), QStringLiteral("Quick open files…"));
    EXPECT_EQ(filter->width(), 280);
    // The match ignores case and reaches into the collapsed src folder. main.c, whose name begins
    // with the text, is listed ahead of domain.c, which only contains it.
    QTest::keyClicks(filter, QStringLiteral("MAIN"));
    EXPECT_EQ(row_texts(), (QStringList{QString::fromStdString(root.string() + " › src/main.c"),
                                        QString::fromStdString(root.string() + " › domain.c")}));
    rows().setFocus();
    rows().setCurrentRow(0);
    QTest::keyClick(&rows(), Qt::Key_Return);
    // Return only starts the opening; the document appears in the store later, so its path is
    // polled for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.handles.document_store.find_document_by_path(root / "src" / "main.c").has_value(); },
        10'000));
    // The selected row says so in its label.
    EXPECT_EQ(row_texts().front(), QString::fromStdString("Selected, " + root.string() + " › src/main.c"));

    // These keys are added to the "MAIN" still in the field, making a text that no file name
    // contains.
    QTest::keyClicks(filter, QStringLiteral("zzz"));
    EXPECT_FALSE(rows().isVisible());
    EXPECT_EQ(find<QLabel>("workspace_empty_title")->text(), QStringLiteral("No matching files"));
    QPushButton* action = find<QPushButton>("workspace_empty_action");
    EXPECT_EQ(action->text(), QStringLiteral("Clear filter"));
    action->click();
    EXPECT_EQ(filter->text(), QString());
    EXPECT_TRUE(rows().isVisible());
}

// The root row carries its own "×", which removes that root (the last one closes the workspace).
TEST_F(WorkspaceWindowTest, TheRootRowsRemoveButtonRemovesThatRoot) {
    // Root rows alone carry this button, so one root among four rows gives exactly one.
    const QList<QPushButton*> buttons = rows().findChildren<QPushButton*>(QStringLiteral("workspace_root_remove"));
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("×"));
    buttons.front()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace_roots(state).empty(); }, 10'000));
    EXPECT_EQ(status(), "Workspace closed");
    // findChildren goes on finding a button until it is really deleted, which may be after the
    // roots are already empty.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return rows().findChildren<QPushButton*>(QStringLiteral("workspace_root_remove")).isEmpty(); }, 10'000));
}

TEST_F(WorkspaceWindowTest, ClicksKeysAndDoubleClickChangeSelectionAndExpansion) {
    const int src = row_of(QStringLiteral("src"));
    click_row(src);
    // The rows are root, src, domain.c and readme.md. The plain click on src is the starting point
    // of the range, so Shift on readme.md selects rows 1 to 3.
    click_row(row_of(QStringLiteral("readme.md")), Qt::ShiftModifier);
    EXPECT_EQ(model().selection.selected.size(), 3u);
    EXPECT_EQ(find<QLabel>("workspace_status")->text(),
              QStringLiteral("1 roots, 5 items, 0 skipped · Watching · 3 selected"));
    // domain.c is already in the range, so Control takes it out: 3 - 1 = 2.
    click_row(row_of(QStringLiteral("domain.c")), Qt::ControlModifier);
    EXPECT_EQ(model().selection.selected.size(), 2u);
    // Control with the Windows key replaces instead of toggling.
    click_row(row_of(QStringLiteral("domain.c")), Qt::ControlModifier | Qt::MetaModifier);
    EXPECT_EQ(model().selection.selected, (WorkspaceNodeSet{{root, "domain.c"}}));

    QTest::mouseDClick(rows().viewport(), Qt::LeftButton, Qt::NoModifier,
                       rows().visualItemRect(rows().item(row_of(QStringLiteral("src")))).center());
    EXPECT_TRUE(model().expanded.contains({root, "src"}));
    // Six spaces against four for a file directly under the root: each level indents by two more.
    EXPECT_TRUE(row_texts().contains(QStringLiteral("      main.c")));

    rows().setFocus();
    rows().setCurrentRow(row_of(QStringLiteral("domain.c")));
    QTest::keyClick(&rows(), Qt::Key_Home);
    // The root itself is the node with an empty relative path.
    EXPECT_EQ(model().selection.focus, (WorkspaceNode{root, {}}));
    QTest::keyClick(&rows(), Qt::Key_Up);
    EXPECT_EQ(model().selection.focus, (WorkspaceNode{root, {}}));  // stays on the first row
    QTest::keyClick(&rows(), Qt::Key_End);
    EXPECT_EQ(model().selection.focus, (WorkspaceNode{root, "readme.md"}));
    // Extends from readme.md, where End left the focus, up to domain.c, which gives two selected
    // rows.
    QTest::keyClick(&rows(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(model().selection.selected.size(), 2u);
    // The tree state reaches the settings.
    ASSERT_FALSE(state.handles.settings.settings.workspace_tree.roots.empty());
    // Expanded folders are stored relative to their root, with the empty string standing for the
    // root itself.
    EXPECT_EQ(state.handles.settings.settings.workspace_tree.roots.back().expanded,
              (std::vector<std::string>{"", "src"}));
}

// Runs the window on a clock that only pass() moves, so a delayed settings write takes place at a
// moment the test chooses and not after real time has gone by.
class WorkspaceTreeStateWriteTest : public WorkspaceWindowTest {
protected:
    WorkspaceTreeStateWriteTest() : WorkspaceWindowTest(default_settings(), true) {}

    // Waits for writes already under way before it reads, so a comparison never sees a
    // half-finished or outdated file. Before the first write there is no file and the result is
    // empty.
    std::string written() {
        wait_for_settings_writes(state);
        return fs::exists(settings_file()) ? read_file_bytes(settings_file()) : std::string();
    }
    // The clock moves first so that run_due sees the new time and runs what has become due.
    void pass(std::chrono::milliseconds step) {
        clock.advance(step);
        state.deferred().run_due();
    }
};

// Arrow keys move the selection many times a second: the tree state reaches the settings file
// once they pause, holding where they stopped.
TEST_F(WorkspaceTreeStateWriteTest, ArrowKeysWriteTheTreeStateOnceTheyPause) {
    using std::chrono::milliseconds;
    rows().setFocus();
    rows().setCurrentRow(row_of(QStringLiteral("src")));
    QTest::keyClick(&rows(), Qt::Key_Home);
    // Long enough for the pending write to happen, so `before` is a settled baseline with the
    // focus on the root and no mention of readme.md.
    pass(milliseconds(500));
    const std::string before = written();
    ASSERT_NE(before.find("workspace_tree"), std::string::npos);
    EXPECT_EQ(before.find("readme.md"), std::string::npos);

    // Three steps lead from the root over src and domain.c to readme.md. Each 300 ms pause is
    // shorter than the 500 ms delay, and each key starts it again. By the second check 600 ms have
    // passed since the first key, so a delay counted from that key would already have written.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&rows(), Qt::Key_Down);
        pass(milliseconds(300));
        EXPECT_EQ(written(), before) << "written after key " << i + 1;
    }
    EXPECT_EQ(model().selection.focus, (WorkspaceNode{root, "readme.md"}));
    // With the 300 ms from the loop this makes 499 ms since the last key, one short of the delay.
    // The next millisecond completes 500 and must write.
    pass(milliseconds(199));
    EXPECT_EQ(written(), before);
    pass(milliseconds(1));
    EXPECT_NE(written().find("readme.md"), std::string::npos);
}

TEST_F(WorkspaceWindowTest, ContextMenuCopiesRevealsAndRemovesWithItsTexts) {
    click_row(row_of(QStringLiteral("domain.c")));
    click_row(row_of(QStringLiteral("readme.md")), Qt::ControlModifier);
    // Built for domain.c, which is part of the selection, so its actions cover both selected files
    // and not just the one clicked.
    QMenu* menu = build_workspace_context_menu(state, workspace_session(state).model, {root, "domain.c"}, &window);
    QStringList labels;
    for (QAction* action : menu->actions()) labels << action->text();
    // Separators are actions with empty text and take up an index too, which is why the copy
    // actions below are numbers 3 and 4.
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Open Selected Files"), QStringLiteral("Open Containing Folder"), QString(),
                           QStringLiteral("Copy Relative Path(s)"), QStringLiteral("Copy Full Path(s)"), QString(),
                           QStringLiteral("Remove Selected Roots")}));
    // Only files are selected, so there is no root to remove.
    EXPECT_FALSE(menu->actions().back()->isEnabled());
    menu->actions()[4]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              (root / "domain.c").string() + "\n" + (root / "readme.md").string());
    EXPECT_EQ(status(), "Copied 2 workspace full path(s)");
    // Both files lie in the same folder, which is opened once: one entry in `revealed`, not two.
    menu->actions()[1]->trigger();
    EXPECT_EQ(status(), "Opening 1 workspace folder…");
    // The first status text is set at once, while the result arrives later and has to be polled
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == "Opened 1 workspace folder"; }, 10'000));
    EXPECT_EQ(revealed, std::vector<fs::path>{root});
    menu->actions()[0]->trigger();
    // Only the scheduling is reported here; the two files have not finished opening when the text
    // is checked.
    EXPECT_EQ(status(),
              "Workspace Open: 2 scheduled, 0 already open, 0 already loading, 0 non-file item(s) skipped, "
              "0 duplicate/limited");
    // The menu belongs to the window and would otherwise live until the window is destroyed.
    delete menu;

    // A right click on an unselected root acts on the root alone.
    QMenu* root_menu = build_workspace_context_menu(state, workspace_session(state).model, {root, {}}, &window);
    EXPECT_EQ(root_menu->actions().back()->text(), QStringLiteral("Remove Root"));
    root_menu->actions()[3]->trigger();
    // The root's path relative to itself is ".".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("."));
    // Removing the only root closes the workspace, which also hides the panel.
    root_menu->actions().back()->trigger();
    delete root_menu;
    EXPECT_EQ(status(), "Workspace closed");
    EXPECT_EQ(find<QLabel>("workspace_title")->text(), QStringLiteral("Workspace (0 roots)"));
    EXPECT_FALSE(find<QWidget>("workspace_panel")->isVisible());
}

TEST_F(WorkspaceWindowTest, EmptyStateAddsAFolderAndChangesOnDiskRefresh) {
    close_folder_workspace(state);
    // Closing the workspace hides its panel, so it is shown again to reach the empty state.
    set_workspace_panel_visible(state, true);
    EXPECT_EQ(find<QLabel>("workspace_empty_title")->text(), QStringLiteral("No folder open"));
    EXPECT_FALSE(find<QPushButton>("workspace_refresh")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("workspace_close")->isEnabled());
    // A roundabout spelling of the root: the status text must name the plain folder, without
    // "src/..".
    pickers->folders.push_back(dir / "root" / "src" / "..");
    find<QPushButton>("workspace_empty_action")->click();
    EXPECT_EQ(pickers->titles.back(), "Add workspace folder");
    EXPECT_EQ(status(), "Added workspace root: " + root.string());
    // A finished index alone is not enough, since an empty workspace is not indexing either; the
    // index must also hold something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().indexing && !model().index.empty(); }, 10'000));

    // A folder picker can hand back a file. The command must refuse it and say why instead of
    // adding it as a root.
    pickers->folders.push_back(dir / "root" / "readme.md");
    add_workspace_folder(state);
    EXPECT_EQ(status(), "Workspace root is not a directory: " + (root / "readme.md").string());

    // The temporary stream closes at the end of the statement, so the file is complete. No refresh
    // is requested: the row has to appear through the watching of the folder.
    std::ofstream(root / "fresh.txt") << "new";
    ASSERT_TRUE(QTest::qWaitFor([&] { return row_of(QStringLiteral("fresh.txt")) >= 0; }, 20'000)) << status();
}

// The empty state's button runs what the state it was shown for offers, whatever the panel shows now.
TEST_F(WorkspaceWindowTest, EmptyStateActionRunsByTheKindItWasShownFor) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().indexing && !model().index.empty(); }, 10'000));
    // Set directly in the model rather than typed, so each action below can be checked for whether
    // it touches the filter.
    model().filter = "no such file";
    const std::size_t asked = pickers->titles.size();
    // These two states offer no action, so running one must leave the filter, the index and the
    // pickers as they were.
    for (const WorkspaceListState kind : {WorkspaceListState::rows, WorkspaceListState::indexing}) {
        run_workspace_empty_state_action(state, kind);
        EXPECT_EQ(model().filter, "no such file");
        EXPECT_FALSE(model().indexing);
        EXPECT_EQ(pickers->titles.size(), asked);
    }
    run_workspace_empty_state_action(state, WorkspaceListState::no_matches);
    EXPECT_EQ(model().filter, "");
    EXPECT_FALSE(model().indexing);
    run_workspace_empty_state_action(state, WorkspaceListState::unavailable);
    // Checked without a wait, because the refresh marks the model as indexing before it returns.
    EXPECT_TRUE(model().indexing) << "a refresh indexes the roots again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().indexing; }, 10'000));
    // Asks for a folder even though one is open. The queue is empty, so the dialog is cancelled,
    // but its title was recorded and the count grows by one.
    run_workspace_empty_state_action(state, WorkspaceListState::no_folder);
    ASSERT_EQ(pickers->titles.size(), asked + 1);
    EXPECT_EQ(pickers->titles.back(), "Add workspace folder");
}

TEST_F(WorkspaceWindowTest, ProjectPanelCommandsSaveRestoreAndGuardTheExit) {
    toggle_project_panel(state, 0);
    EXPECT_TRUE(find<QWidget>("project_panels")->isVisible());
    EXPECT_FALSE(find<QWidget>("workspace_panel")->isVisible());
    EXPECT_EQ(find<QPushButton>("project_tab_1")->text(), QStringLiteral("● P1"));
    EXPECT_TRUE(find<QWidget>("project_empty_state")->isVisible());

    // Add commands need a project or folder selected.
    add_project_folder(state);
    EXPECT_EQ(status(), "Select a project or virtual folder first");
    // The new project becomes the selected item, so the name field shows its default name and the
    // files added later go into it.
    find<QPushButton>("project_new_project")->click();
    EXPECT_EQ(status(), "Added a project to Project Panel 1; enter its name and choose Apply");
    QLineEdit* name = find<QLineEdit>("project_name");
    EXPECT_EQ(name->text(), QStringLiteral("New Project"));
    EXPECT_EQ(name->width(), 210);
    // Cleared first because keyClicks adds to the text that is there. The spaces around the new
    // name must be trimmed when it is applied.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("  Tools  "));
    find<QPushButton>("project_apply")->click();
    EXPECT_EQ(status(), "Renamed project item in Project Panel 1");
    EXPECT_EQ(project_panels(state).workspaces[0].projects[0].name, "Tools");

    // gone.txt is never created. It is still added and counted, and its row carries the warning
    // sign in place of the bullet.
    pickers->files.push_back({root / "readme.md", dir / "gone.txt"});
    add_project_files(state);
    EXPECT_EQ(status(), "Added 2 files to Project Panel 1");
    auto* tree = find<QListWidget>("project_rows");
    ASSERT_EQ(tree->count(), 3);
    EXPECT_EQ(tree->item(1)->text(), QStringLiteral("  • readme.md"));
    EXPECT_EQ(tree->item(2)->text(), QStringLiteral("  ⚠ gone.txt"));

    // A file selected: Apply Name fails with its box, Move Up at the edge reports in the status bar.
    activate_project_row(project_panels(state), file_commands(state), 0, {0, {0}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.handles.document_store.find_document_by_path(root / "readme.md").has_value(); }, 10'000));
    rename_project_item(state);
    EXPECT_EQ(dialogs->messages.back(), "Could not rename project item");
    EXPECT_EQ(dialogs->message_texts.back(), "file labels come from their paths; modify the file path instead");
    // `false` asks for a move up. readme.md is the project's first item, so there is no place
    // above it.
    move_selected_project_item(state, false);
    EXPECT_EQ(status(), "the project item is already at that edge");

    // Remove asks; No changes nothing.
    dialogs->answers.push_back(QuestionAnswer::no);
    remove_project_item(state);
    EXPECT_EQ(dialogs->questions.back().text,
              "Remove \"readme.md\" and all nested items from Project Panel 1? Files on disk are not deleted.");
    EXPECT_EQ(project_panels(state).workspaces[0].projects[0].items.size(), 2u);

    // The exit offers the unsaved panel. No goes on with the exit; Cancel, and Yes whose save
    // dialog is closed, keep the window open with "Exit cancelled".
    set_status_text(state, "");
    dialogs->answers.push_back(QuestionAnswer::no);
    // The result is true when the exit must be stopped, not when it is confirmed: No lets the exit
    // go on and gives false.
    EXPECT_FALSE(confirm_exit_project_panels(state));
    EXPECT_EQ(dialogs->questions.back().title, "Unsaved Project Panel 1 workspace");
    EXPECT_EQ(dialogs->questions.back().text, "Save this project workspace before exiting Quillmark?");
    EXPECT_EQ(dialogs->questions.back().buttons, QuestionButtons::yes_no_cancel);
    EXPECT_EQ(dialogs->questions.back().icon, MessageLevel::warning);
    EXPECT_EQ(status(), "");
    // For Yes the save queue is empty, so the save dialog counts as closed. An abandoned save must
    // stop the exit, or the unsaved panel would be lost.
    for (const QuestionAnswer answer : {QuestionAnswer::cancel, QuestionAnswer::yes}) {
        set_status_text(state, "");
        dialogs->answers.push_back(answer);
        EXPECT_TRUE(confirm_exit_project_panels(state));
        EXPECT_EQ(status(), "Exit cancelled");
    }

    // Save asks for a name (default extension appended) and the settings name the file.
    pickers->saves.push_back(dir / "mine");
    EXPECT_TRUE(save_project_workspace(state, 0, false));
    EXPECT_EQ(pickers->proposed_names.back(), "ProjectPanel1.workspace");
    const fs::path saved = dir / "mine.workspace";
    EXPECT_EQ(status(), "Saved Project Panel 1 workspace to " + saved.string());
    // File names are written relative to the folder of the workspace file, with forward slashes.
    // The missing gone.txt is kept in the list.
    EXPECT_EQ(read_file_bytes(saved),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<NotepadPlus>\n"
              "  <Project name=\"Tools\">\n    <File name=\"root/readme.md\" />\n"
              "    <File name=\"gone.txt\" />\n  </Project>\n</NotepadPlus>\n");
    EXPECT_EQ(state.handles.settings.settings.project_workspace_paths[0], saved);
    // After the save nothing is unsaved, so the exit goes on; no answer was queued for a question.
    EXPECT_FALSE(confirm_exit_project_panels(state));

    // A restart loads the saved workspace; a broken one is named in the status bar.
    Settings again = state.handles.settings.settings;
    // Well-formed XML with the wrong root element, so loading gets as far as the check of the
    // format and fails there.
    again.project_workspace_paths[1] = dir.write("broken.workspace", "<Other/>");
    // A second window beside the first, built from copied settings. Panel 1 must load even though
    // Panel 2 fails, and the failure must not need a dialog, since this window has no scripted
    // ones.
    MainWindow restarted(plain_config(), launch_with_roots({}, again));
    EXPECT_EQ(project_panels(restarted.state()).workspaces[0].projects[0].name, "Tools");
    EXPECT_EQ(restarted.state().cells().status_text.peek(),
              "Project Panel 2 could not restore " + (dir / "broken.workspace").string() +
                  ": project workspace is invalid: root element must be NotepadPlus");
    EXPECT_TRUE(restarted.state().cells().project_panel_shown[0].peek());
}

// The fill the row list paints under a row, a few pixels in from its left edge.
QColor painted_row_fill(QListWidget& list, int row) {
    // The point sampled is near the left edge to stay clear of the row's text. Reading the painted
    // pixel also catches a style that draws over the item's own background, which the item data
    // alone would not reveal.
    const QRect rect = list.visualItemRect(list.item(row));
    return list.viewport()->grab().toImage().pixelColor(rect.left() + 2, rect.center().y());
}

// Writing to the settings struct directly notifies nobody. Tests that do so call this afterwards
// so that the window reads the theme again; only the change of the number matters, not its value.
void bump_settings_revision(AppState& state) {
    state.cells().settings_revision.update([](std::uint64_t& n) { ++n; });
}

TEST_F(WorkspaceWindowTest, BodiesFollowThePageAndSwitchButtonsLightTheShownOne) {
    QWidget* workspace_body = find<QWidget>("workspace_panel");
    QWidget* projects_body = find<QWidget>("project_panels");
    QPushButton* workspace_switch = find<QPushButton>("dock_switch_workspace");
    QPushButton* projects_switch = find<QPushButton>("dock_switch_projects");
    const UiPalette palette = make_ui_palette(state.handles.settings.settings.editor.theme);
    // A button counts as lit when `page` equals `shown`; with two different pages the same
    // comparison checks the unlit look. The object name goes into the sheet, so each button is
    // compared with a sheet made for itself.
    const auto lit = [&](QPushButton* button, LeftDockPage page, LeftDockPage shown) {
        return button->styleSheet() ==
               style_sheet_for(style_compact_toggle_button_page(palette, page, shown), button->objectName());
    };
    EXPECT_TRUE(workspace_body->isVisible());
    EXPECT_FALSE(projects_body->isVisible());
    EXPECT_TRUE(workspace_switch->isVisible());
    EXPECT_FALSE(projects_switch->isVisible());  // no project panel shown
    EXPECT_TRUE(lit(workspace_switch, LeftDockPage::workspace, LeftDockPage::workspace));

    // Showing a project panel turns the dock to Projects: Folder as Workspace stays on but hides.
    toggle_project_panel(state, 0);
    // Whether the panel is switched on and whether its body is visible are separate: the flag
    // survives while the other page is in front.
    EXPECT_TRUE(state.cells().workspace_panel_shown.peek());
    EXPECT_FALSE(workspace_body->isVisible());
    EXPECT_TRUE(projects_body->isVisible());
    ASSERT_TRUE(projects_switch->isVisible());
    EXPECT_TRUE(lit(projects_switch, LeftDockPage::projects, LeftDockPage::projects));
    EXPECT_TRUE(lit(workspace_switch, LeftDockPage::workspace, LeftDockPage::projects));
    EXPECT_EQ(projects_body->styleSheet(),
              style_sheet_for(style_projects_body(palette, {true, true, LeftDockPage::projects}),
                              projects_body->objectName()));

    // The switch only changes the page. The project panel stays on, so its button remains, now
    // unlit.
    QTest::mouseClick(workspace_switch, Qt::LeftButton);
    EXPECT_EQ(status(), "Workspace panel");
    EXPECT_TRUE(workspace_body->isVisible());
    EXPECT_FALSE(projects_body->isVisible());
    EXPECT_TRUE(lit(workspace_switch, LeftDockPage::workspace, LeftDockPage::workspace));
    EXPECT_TRUE(lit(projects_switch, LeftDockPage::projects, LeftDockPage::workspace));

    // With every project panel hidden the Projects button goes; with the workspace closed, its body.
    QTest::mouseClick(projects_switch, Qt::LeftButton);
    set_project_panel_visible(state, 0, false);
    EXPECT_FALSE(projects_switch->isVisible());
    EXPECT_FALSE(projects_body->isVisible());
    set_workspace_panel_visible(state, false);
    EXPECT_FALSE(workspace_body->isVisible());
    EXPECT_FALSE(workspace_switch->isVisible());
}

TEST_F(WorkspaceWindowTest, WorkspaceRowsTakeThePaletteColoursOfTheirSelectionInBothThemes) {
    // Selects two of the four rows, so both looks are compared within one list.
    click_row(row_of(QStringLiteral("domain.c")));
    click_row(row_of(QStringLiteral("readme.md")), Qt::ControlModifier);
    for (const Theme theme : {Theme::light, Theme::dark}) {
        state.handles.settings.settings.editor.theme = theme;
        bump_settings_revision(state);
        const UiPalette palette = make_ui_palette(theme);
        struct Case {
            QString text;
            bool selected, bold;
        };
        // The root is the only bold row; it and src are unselected, so they keep the surface
        // colours.
        const Case cases[] = {
            {QString::fromStdString(root.string()), false, true},
            {QStringLiteral("src"), false, false},
            {QStringLiteral("domain.c"), true, false},
            {QStringLiteral("readme.md"), true, false},
        };
        for (const Case& c : cases) {
            // Looked up again for each theme, and by part of the text, so a prefix such as
            // "Selected, " on a row does not matter.
            const int row = row_of(c.text);
            ASSERT_GE(row, 0) << c.text.toStdString();
            QListWidgetItem* item = rows().item(row);
            const QColor fill = to_qcolor(c.selected ? palette.accent : palette.surface_alt);
            EXPECT_EQ(item->background().color(), fill) << c.text.toStdString() << static_cast<int>(theme);
            EXPECT_EQ(item->foreground().color(), to_qcolor(c.selected ? palette.on_accent : palette.text))
                << c.text.toStdString();
            EXPECT_EQ(item->font().bold(), c.bold) << c.text.toStdString();
            // The item's brush and the pixel on screen are checked apart, since the right brush
            // can still be painted over.
            EXPECT_EQ(painted_row_fill(rows(), row), fill) << c.text.toStdString() << static_cast<int>(theme);
        }
    }
}

TEST_F(WorkspaceWindowTest, WorkspaceTreeAndActionHideByListState) {
    QPushButton* action = find<QPushButton>("workspace_empty_action");
    QWidget* empty = find<QWidget>("workspace_empty_state");
    EXPECT_TRUE(rows().isVisible());
    EXPECT_FALSE(empty->isVisible());
    QLineEdit* filter = find<QLineEdit>("workspace_filter");
    EXPECT_EQ(filter->width(), 280);
    QTest::keyClicks(filter, QStringLiteral("zzz"));
    EXPECT_FALSE(rows().isVisible());
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->text(), QStringLiteral("Clear filter"));
    // Indexing offers no action: the button goes.
    refresh_workspace(state);
    // Fatal, because the two checks after it describe the time during indexing and would be wrong
    // once it had ended.
    ASSERT_TRUE(model().indexing);
    EXPECT_FALSE(rows().isVisible());
    EXPECT_FALSE(action->isVisible());
    // The refresh keeps the filter, which still matches nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model().indexing; }, 10'000));
    EXPECT_FALSE(rows().isVisible());
    EXPECT_TRUE(action->isVisible());
    // Clearing the filter is enough to bring the rows back; no further indexing is waited for.
    action->click();
    EXPECT_TRUE(rows().isVisible());
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(WorkspaceWindowTest, ProjectRowsMarkTheSelectedItemAndAnEmptyPanelHidesItsTree) {
    toggle_project_panel(state, 0);
    auto* tree = find<QListWidget>("project_rows");
    QWidget* name_section = find<QWidget>("project_name_section");
    // The panel is on but holds no project, so the empty state takes the place of the tree and the
    // name editor.
    EXPECT_FALSE(tree->isVisible());
    EXPECT_FALSE(name_section->isVisible());
    EXPECT_TRUE(find<QWidget>("project_empty_state")->isVisible());

    // Adding the project also selects it, which gives add_project_files a target.
    add_new_project(state, 0);
    pickers->files.push_back({root / "readme.md", root / "domain.c"});
    add_project_files(state);
    ASSERT_EQ(tree->count(), 3);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(name_section->isVisible());
    EXPECT_FALSE(find<QWidget>("project_empty_state")->isVisible());
    EXPECT_EQ(find<QLineEdit>("project_name")->width(), 210);

    // Item 1 of project 0 is domain.c. The project's own row comes first, so its row in the list
    // is 2, the one the loop expects to be marked.
    activate_project_row(project_panels(state), file_commands(state), 0, {0, {1}});
    for (const Theme theme : {Theme::light, Theme::dark}) {
        state.handles.settings.settings.editor.theme = theme;
        bump_settings_revision(state);
        const UiPalette palette = make_ui_palette(theme);
        for (int row = 0; row < tree->count(); ++row) {
            // Project rows mark the selection with a different fill only; unlike workspace rows,
            // the text colour stays the same.
            const QColor fill = to_qcolor(row == 2 ? palette.window_alt : palette.surface_alt);
            EXPECT_EQ(tree->item(row)->background().color(), fill) << row << static_cast<int>(theme);
            EXPECT_EQ(tree->item(row)->foreground().color(), to_qcolor(palette.text)) << row;
            EXPECT_EQ(painted_row_fill(*tree, row), fill) << row << static_cast<int>(theme);
        }
        QPushButton* tab = find<QPushButton>("project_tab_1");
        // Panel 0 drawn while panel 0 is the one shown, so this is the look of the chosen tab.
        EXPECT_EQ(tab->styleSheet(), style_sheet_for(style_project_panel_choice(palette, 0, 0), tab->objectName()));
    }

    // Another panel shown holds no project: its tree and name editor hide.
    toggle_project_panel(state, 1);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_FALSE(name_section->isVisible());
    EXPECT_TRUE(find<QWidget>("project_empty_state")->isVisible());
}

TEST_F(WorkspaceWindowTest, ViewAndFileMenusOfferTheWorkspaceCommands) {
    QMenu* view = menu_titled(window.root_view().menus, "View");
    // The entries are brought up to date when the menu is about to open. The signal is sent by
    // hand so that no popup has to be shown.
    emit view->aboutToShow();
    QMenu* folder = nullptr;
    QMenu* projects = nullptr;
    for (QAction* action : view->actions()) {
        if (action->text() == QStringLiteral("Folder as Workspace")) folder = action->menu();
        if (action->text() == QStringLiteral("Project Panels")) projects = action->menu();
    }
    // Both submenus must be found before they are used; action->menu() is null for an entry
    // without a submenu.
    ASSERT_TRUE(folder && projects);
    QStringList labels;
    for (QAction* action : folder->actions()) labels << action->text();
    // The dot in front of Show Panel marks the panel as currently shown.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Add Folder…"), QStringLiteral("\u25cf Show Panel"),
                                   QStringLiteral("Close Workspace")}));
    EXPECT_EQ(projects->actions().size(), 3);
    folder->actions()[2]->trigger();
    EXPECT_EQ(status(), "Workspace closed");
    QMenu* file = menu_titled(window.root_view().menus, "File");
    emit file->aboutToShow();
    bool found = false;
    for (QAction* action : file->actions())
        found = found || action->text() == QStringLiteral("Open Folder as Workspace…");
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quillmark::app
