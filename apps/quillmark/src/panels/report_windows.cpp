#include "panels/report_windows.hpp"

#include <QAction>
#include <QMenu>

#include <functional>

#include "commands/menu_items.hpp"
#include "panels/about_window.hpp"
#include "panels/go_to_window.hpp"
#include "panels/markdown_preview_page.hpp"
#include "panels/summary_window.hpp"
#include "platform/system_open.hpp"
#include "quillmark/commands/menu_labels.hpp"

namespace quillmark::app {

namespace {

QAction* find_action(QMenu& menu, const QString& prefix) {
    for (QAction* action : menu.actions()) {
        if (action->text().startsWith(prefix)) return action;
    }
    return nullptr;
}

QAction* action_after(QMenu& menu, QAction* action) {
    const QList<QAction*> actions = menu.actions();
    const auto index = actions.indexOf(action);
    return index >= 0 && index + 1 < actions.size() ? actions[index + 1] : nullptr;
}

// Moves a just-added action before `before` (nothing: it stays last).
void place_before(QMenu& menu, QAction* before, QAction* action) {
    if (before == nullptr || before == action) return;
    menu.removeAction(action);
    menu.insertAction(before, action);
}

// Runs `add` each time the menu opens unless its first item is still there (a menu built once
// keeps it; a menu rebuilt on opening has lost it). Connected after the menu's own builder.
void keep_items(QMenu& menu, const char* marker, std::function<void(QMenu&)> add) {
    const auto ensure = [&menu, marker, add = std::move(add)] {
        for (QAction* action : menu.actions()) {
            if (action->objectName() == QLatin1String(marker)) return;
        }
        add(menu);
    };
    ensure();
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, ensure);
}

void add_search_items(QMenu& menu, AppState& state) {
    // Right after "Replace…", before the brace and bookmark rows.
    QAction* replace = find_action(menu, QStringLiteral("Replace"));
    QAction* go_to = add_command_item(menu, state, WindowCommand::go_to);
    go_to->setObjectName(QStringLiteral("go_to_item"));
    place_before(menu, replace ? action_after(menu, replace) : nullptr, go_to);
}

void add_help_items(QMenu& menu, AppState& state) {
    // Before the updates row (or after what the menu holds); Debug Info and About come last.
    QAction* updates = find_action(menu, QStringLiteral("Check for Updates"));
    if (updates == nullptr && !menu.actions().isEmpty()) menu.addSeparator();
    QAction* documentation =
        add_menu_item(menu, "Quillmark Documentation", true, [&state] { open_documentation(state); });
    documentation->setObjectName(QStringLiteral("documentation_item"));
    QAction* project = add_menu_item(menu, "Riroriz++ Project Page", true,
                                     [&state] { open_project_page(state, open_with_default_handler); });
    QAction* separator = menu.addSeparator();
    for (QAction* action : {documentation, project, separator}) place_before(menu, updates, action);
    if (updates != nullptr) menu.addSeparator();
    QAction* debug = add_menu_item(menu, "Debug Info\u2026", true, [&state] { open_debug_info_window(state); });
    debug->setObjectName(QStringLiteral("debug_info_item"));
    QAction* about = add_command_item(menu, state, "About Quillmark", ShortcutCommand::open_about);
    about->setObjectName(QStringLiteral("about_item"));
}

// The "?" menu is assembled once from several parts, so the About row takes the chord bound at
// each opening itself: a chord changed in the Shortcut Mapper shows at once.
void refresh_about_item(QMenu& menu, AppState& state) {
    for (QAction* action : menu.actions()) {
        if (action->objectName() != QLatin1String("about_item")) continue;
        action->setText(chord_menu_text(
            "About Quillmark",
            shortcut_text_for_command(state.handles.settings.settings.shortcuts, ShortcutCommand::open_about)));
    }
}

}  // namespace

void install_report_windows(AppState& state, const std::vector<QMenu*>& menus, QWidget* right_dock) {
    if (right_dock != nullptr) build_markdown_preview_page(state, *right_dock);
    state.commands.set_default(ShortcutCommand::open_about, [&state] { open_about_window(state); });
    state.commands.set(WindowCommand::go_to, [&state] { open_go_to_dialog(state); });
    state.commands.set(WindowCommand::summary, [&state] { open_summary_window(state); });
    if (QMenu* search = menu_titled(menus, "Search")) {
        keep_items(*search, "go_to_item", [&state](QMenu& m) { add_search_items(m, state); });
    }
    if (QMenu* help = menu_titled(menus, "?")) {
        keep_items(*help, "documentation_item", [&state](QMenu& m) { add_help_items(m, state); });
        QObject::connect(help, &QMenu::aboutToShow, help, [&state, help] { refresh_about_item(*help, state); });
    }
}

}  // namespace quillmark::app
