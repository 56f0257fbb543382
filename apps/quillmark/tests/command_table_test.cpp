// The window's command table as the built window holds it: every command has its handler once the
// shell has built the window, every row of the menu bar's menus, of the tab, editor and panels'
// context menus and of the tray icon's menu runs an entry of the table, and no row or toolbar
// button is dead (a row's entry has its handler, and every enabled row is connected to what it
// runs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "commands/menu_items.hpp"
#include "editor_area/tab_bar_view.hpp"
#include "instance/tray.hpp"
#include "menus/editor_context_menu.hpp"
#include "menus/toolbar.hpp"
#include "plain_window_config.hpp"
#include "quillmark/ui/translations.hpp"
#include "search/search_results_actions.hpp"
#include "sessions/project_panels.hpp"
#include "sessions/workspace_commands.hpp"
#include "sessions/workspace_panel.hpp"
#include "shell/main_window.hpp"
#include "test_paths.hpp"

namespace quillmark::app {
namespace {

using quillmark::testing::ScratchDir;

// Whether anything runs when the item is chosen: Qt keeps that count protected.
struct ActionReceivers : QAction {
    static int of(QAction& action) { return static_cast<ActionReceivers&>(action).receivers(SIGNAL(triggered(bool))); }
};

struct DeadItem {
    std::string path;
    std::string why;
};

// Walks the menu as it shows when opened now, submenus opened in turn.
// Rows that run no entry of the table (headers and placeholders aside) go to `unbacked`.
void collect_dead_items(QMenu& menu, const CommandTable& commands, const std::string& path, std::vector<DeadItem>& dead,
                        std::vector<std::string>& unbacked) {
    emit menu.aboutToShow();
    // The menu itself listens to every item it holds: an item that runs nothing has as many
    // receivers as a bare one.
    QAction bare;
    menu.addAction(&bare);
    const int bare_receivers = ActionReceivers::of(bare);
    menu.removeAction(&bare);
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        const std::string item = path + " > " + action->text().split(QLatin1Char('\t')).front().toStdString();
        if (action->menu() != nullptr) {
            collect_dead_items(*action->menu(), commands, item, dead, unbacked);
            continue;
        }
        const auto command = menu_item_command(*action);
        if (!command && !menu_item_is_note(*action)) unbacked.push_back(item);
        if (command && !commands.has_handler(*command)) {
            dead.push_back({item, "its command has no handler"});
            continue;
        }
        if (action->isEnabled() && ActionReceivers::of(*action) <= bare_receivers)
            dead.push_back({item, "runs nothing"});
    }
}

class CommandTableTest : public ::testing::Test {
protected:
    CommandTableTest()
        : file(dir.write("notes.txt", "one\ntwo\n")), window(plain_config(), launch()), state(window.state()) {
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return state.handles.document_store.find_document_by_path(file).has_value(); }, 10000));
    }

    LaunchState launch() const {
        LaunchState launch;
        launch.profile.profile.settings = default_settings();
        launch.launch_targets = DocumentLaunchTargets{{file}, {}};
        return launch;
    }

    void walk_menus(std::vector<DeadItem>& dead, std::vector<std::string>& unbacked);

    ScratchDir dir;
    std::filesystem::path file;
    MainWindow window;
    AppState& state;
};

TEST_F(CommandTableTest, EveryCommandHasItsHandlerOnceTheWindowIsBuilt) {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < command_count; ++i) {
        const CommandId command = CommandId::from_index(i);
        if (!state.commands.has_handler(command)) missing.emplace_back(CommandTable::label(command));
    }
    EXPECT_EQ(missing, std::vector<std::string>{});
}

// A label missing from the table would leave a menu row, a toolbar tip or a Shortcut Mapper row
// blank.
TEST(CommandTableLabels, EveryCommandHasALabel) {
    std::vector<std::size_t> unlabelled;
    for (std::size_t i = 0; i < command_count; ++i) {
        if (CommandTable::label(CommandId::from_index(i)).empty()) unlabelled.push_back(i);
    }
    EXPECT_EQ(unlabelled, std::vector<std::size_t>{});
}

// Every row of the menu bar's menus, then of the tab and editor context menus on the open document.
void CommandTableTest::walk_menus(std::vector<DeadItem>& dead, std::vector<std::string>& unbacked) {
    const auto titles = menu_bar_titles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QMenu* menu = menu_titled(window.root_view().menus, titles[i]);
        ASSERT_NE(menu, nullptr) << titles[i];
        collect_dead_items(*menu, state.commands, std::string(titles[i]), dead, unbacked);
    }
    const auto id = state.handles.document_store.find_document_by_path(file);
    ASSERT_TRUE(id.has_value());
    QMenu tab;
    fill_tab_context_menu(tab, state, state, SplitPane::primary, *id);
    EXPECT_FALSE(tab.isEmpty());
    collect_dead_items(tab, state.commands, "tab", dead, unbacked);
    const auto editor = build_editor_context_menu(state, state, *id, SplitPane::primary);
    ASSERT_NE(editor, nullptr);
    collect_dead_items(*editor, state.commands, "editor", dead, unbacked);
    QMenu tab_list;
    build_tab_list_menu(tab_list, state, state, SplitPane::primary);
    collect_dead_items(tab_list, state.commands, "tab list", dead, unbacked);
    QMenu project_workspace;
    build_project_workspace_menu(project_workspace, state, 0);
    collect_dead_items(project_workspace, state.commands, "project workspace", dead, unbacked);
    QMenu project_edit;
    build_project_edit_menu(project_edit, state);
    collect_dead_items(project_edit, state.commands, "project edit", dead, unbacked);
    const std::unique_ptr<QMenu> workspace(
        build_workspace_context_menu(state, workspace_session(state).model, {dir.path(), {}}, nullptr));
    collect_dead_items(*workspace, state.commands, "workspace", dead, unbacked);
    const std::unique_ptr<QMenu> results(build_search_results_context_menu(state, state, {}, nullptr));
    collect_dead_items(*results, state.commands, "search results", dead, unbacked);
    ASSERT_NE(tray_state(state).menu, nullptr);
    collect_dead_items(*tray_state(state).menu, state.commands, "tray", dead, unbacked);
}

TEST_F(CommandTableTest, NoMenuItemOrToolbarButtonIsDead) {
    std::vector<DeadItem> dead;
    std::vector<std::string> unbacked;
    walk_menus(dead, unbacked);
    for (std::size_t i = 0; i < toolbar_button_count; ++i) {
        const auto button = static_cast<ToolbarButton>(i);
        if (!state.commands.has_handler(toolbar_button_command(button))) {
            dead.push_back({"toolbar > " + toolbar_tooltip(button).toStdString(), "its command has no handler"});
        }
    }
    for (const DeadItem& item : dead) ADD_FAILURE() << item.path << ": " << item.why;
}

// A command taking an item runs with items of its own kind only, and its rules see the item.
TEST(CommandTableItems, AnItemCommandRunsAndJudgesTheItemItIsGiven) {
    CommandTable table;
    std::vector<std::string> ran;
    table.set_for<std::string>(
        WindowCommand::set_user_language, [&ran](const std::string& name) { ran.push_back(name); },
        [](const std::string& name) { return name != "greyed"; }, [](const std::string& name) { return name == "on"; });
    EXPECT_TRUE(table.run_for(WindowCommand::set_user_language, std::string("on")));
    EXPECT_TRUE(table.run_for(WindowCommand::set_user_language, std::size_t{3}));
    EXPECT_EQ(ran, std::vector<std::string>{"on"});
    EXPECT_TRUE(table.enabled_for(WindowCommand::set_user_language, std::string("on")));
    EXPECT_FALSE(table.enabled_for(WindowCommand::set_user_language, std::string("greyed")));
    EXPECT_FALSE(table.enabled_for(WindowCommand::set_user_language, std::size_t{3}));
    EXPECT_EQ(table.checked_for(WindowCommand::set_user_language, std::string("on")), true);
    EXPECT_EQ(table.checked_for(WindowCommand::set_user_language, std::string("off")), false);
    // Without a handler a row is greyed and runs nothing; without a checked rule it is no toggle.
    EXPECT_FALSE(table.enabled_for(WindowCommand::set_language, std::size_t{0}));
    EXPECT_FALSE(table.run_for(WindowCommand::set_language, std::size_t{0}));
    table.set(WindowCommand::exit, [] {});
    EXPECT_EQ(table.checked(WindowCommand::exit), std::nullopt);
    EXPECT_TRUE(table.has_handler(WindowCommand::set_user_language));
}

TEST_F(CommandTableTest, EveryMenuRowRunsAnEntryOfTheTable) {
    std::vector<DeadItem> dead;
    std::vector<std::string> unbacked;
    walk_menus(dead, unbacked);
    EXPECT_EQ(unbacked, std::vector<std::string>{});
}

}  // namespace
}  // namespace quillmark::app
