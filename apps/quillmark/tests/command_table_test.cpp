// The window's command table as the built window holds it: every command has its handler once the
// shell has built the window, and no menu item, submenu item or toolbar button is dead (an item
// that runs a table command finds its handler there, and every enabled item is still connected to
// what it runs, also after its menu moved it into place).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "commands/menu_items.hpp"
#include "menus/toolbar.hpp"
#include "plain_window_config.hpp"
#include "quillmark/ui/translations.hpp"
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
void collect_dead_items(QMenu& menu, const CommandTable& commands, const std::string& path,
                        std::vector<DeadItem>& dead) {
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
            collect_dead_items(*action->menu(), commands, item, dead);
            continue;
        }
        if (const auto command = menu_item_command(*action); command && !commands.has_handler(*command)) {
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

TEST_F(CommandTableTest, NoMenuItemOrToolbarButtonIsDead) {
    std::vector<DeadItem> dead;
    const auto titles = menu_bar_titles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QMenu* menu = menu_titled(window.root_view().menus, titles[i]);
        ASSERT_NE(menu, nullptr) << titles[i];
        collect_dead_items(*menu, state.commands, std::string(titles[i]), dead);
    }
    for (std::size_t i = 0; i < toolbar_button_count; ++i) {
        const auto button = static_cast<ToolbarButton>(i);
        if (!state.commands.has_handler(toolbar_button_command(button))) {
            dead.push_back({"toolbar > " + toolbar_tooltip(button).toStdString(), "its command has no handler"});
        }
    }
    for (const DeadItem& item : dead) ADD_FAILURE() << item.path << ": " << item.why;
}

}  // namespace
}  // namespace quillmark::app
