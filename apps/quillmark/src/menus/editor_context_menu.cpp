/*
 * Shows the configured popup menu for an editor view. Each view is hooked once; a click then reads
 * the view's document and pane, builds a fresh menu from the settings and runs it until it closes.
 */
#include "menus/editor_context_menu.hpp"

#include "commands/menu_items.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/commands/context_menu_items.hpp"

namespace quillmark::app {

namespace {

// The command each kind runs.
CommandId context_menu_command(ContextMenuItemKind kind) {
    using K = ContextMenuItemKind;
    // Kinds that have a shortcut command are answered by the shared mapping; the switch handles
    // those it returns nothing for.
    if (const auto command = context_menu_item_command(kind)) return *command;
    switch (kind) {
        case K::delete_:
            return WindowCommand::delete_selection;
        case K::open_file:
            return WindowCommand::open_selected_file;
        case K::search_internet:
            return WindowCommand::search_on_internet;
        case K::toggle_line_comment:
            return WindowCommand::toggle_line_comment;
        case K::block_comment:
            return WindowCommand::block_comment;
        case K::block_uncomment:
        default:  // a separator runs nothing and is never an item
            return WindowCommand::block_uncomment;
    }
}

// Document and pane are read at the click, not when the view was hooked. exec blocks until the
// menu closes, and the menu is destroyed afterwards.
void show_context_menu(MenuCommands table, DocumentAccess documents, EditorView& view, const QPoint& position) {
    const std::unique_ptr<QMenu> menu = build_editor_context_menu(table, documents, view.document(), view.pane());
    (void)menu->exec(view.viewport()->mapToGlobal(position));
}

// Hook a view only once, since a second connection would show a second menu. With the view as
// context object, the connection ends when the view is destroyed.
void hook_view(MenuCommands table, DocumentAccess documents, EditorView& view) {
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        &view, &QWidget::customContextMenuRequested, &view,
        [table, documents, &view](const QPoint& position) { show_context_menu(table, documents, view, position); });
}

}  // namespace

std::unique_ptr<QMenu> build_editor_context_menu(MenuCommands table, DocumentAccess documents, DocumentId document,
                                                 SplitPane pane) {
    // Must precede the rows, so that they are built for the clicked document.
    activate_document_in_pane(documents, pane, document);
    auto menu = std::make_unique<QMenu>(QStringLiteral("Editor"));
    const std::vector<ContextMenuItemKind> items = table.settings.editor_context_menu.items;
    if (items.empty()) {
        add_menu_note(*menu, "No popup commands configured");
        return menu;
    }
    for (const ContextMenuItemKind kind : items) {
        if (kind == ContextMenuItemKind::separator) {
            menu->addSeparator();
        } else {
            add_command_item(*menu, table, context_menu_item_label(kind), context_menu_command(kind),
                             ChordColumn::none);
        }
    }
    return menu;
}

void install_editor_context_menu(AppState& state) {
    DocumentViewStore& store = state.document_views();
    for (const auto& [id, parts] : store.parts()) {
        for (const auto& view : parts.views) {
            // A view slot can be empty.
            if (view) hook_view(state, state, *view);
        }
    }
    // Holds `state` by reference for views created later.
    store.add_view_preparation([&state](EditorView& view) { hook_view(state, state, view); });
}

}  // namespace quillmark::app
