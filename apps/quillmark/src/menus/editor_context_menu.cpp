#include "menus/editor_context_menu.hpp"

#include "commands/menu_items.hpp"
#include "editing/context_menu_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_commands.hpp"
#include "quillmark/commands/context_menu_items.hpp"

namespace quillmark::app {

namespace {

// Undo to Select all are the editor's own commands, always there.
bool run_builtin_editor_command_available(ShortcutCommand command) {
    const auto id = static_cast<std::size_t>(command);
    return id >= static_cast<std::size_t>(ShortcutCommand::undo) &&
           id <= static_cast<std::size_t>(ShortcutCommand::select_all);
}

void add_item(QMenu& menu, AppState& state, EditorContextMenuItem kind) {
    const std::string_view label = context_menu_item_label(kind);
    if (kind == EditorContextMenuItem::delete_) {
        add_menu_item(menu, label, true, [&state] {
            run_on_active_editor(state, [](EditorView& view) { view.SendScintilla(QsciScintillaBase::SCI_CLEAR); });
        });
        return;
    }
    const auto command = context_menu_item_command(kind);
    if (command && run_builtin_editor_command_available(*command)) {
        add_menu_item(menu, label, true, [&state, command] { (void)run_builtin_editor_command(state, *command); });
        return;
    }
    if (command) {
        add_menu_item(menu, label, state.commands.has_handler(*command),
                      [&state, command] { state.commands.run(*command); });
        return;
    }
    add_menu_item(menu, label, true, [&state, kind] { run_context_menu_item(state, kind); });
}

void show_context_menu(AppState& state, EditorView& view, const QPoint& position) {
    const std::unique_ptr<QMenu> menu = build_editor_context_menu(state, view.document(), view.pane());
    (void)menu->exec(view.viewport()->mapToGlobal(position));
}

void hook_view(AppState& state, EditorView& view) {
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&view, &QWidget::customContextMenuRequested, &view,
                     [&state, &view](const QPoint& position) { show_context_menu(state, view, position); });
}

}  // namespace

std::unique_ptr<QMenu> build_editor_context_menu(AppState& state, DocumentId document, SplitPane pane) {
    activate_document_in_pane(state, pane, document);
    auto menu = std::make_unique<QMenu>(QStringLiteral("Editor"));
    const std::vector<EditorContextMenuItem> items = state.handles.settings.settings.editor_context_menu.items;
    if (items.empty()) {
        add_menu_note(*menu, "No popup commands configured");
        return menu;
    }
    for (const EditorContextMenuItem kind : items) {
        if (kind == EditorContextMenuItem::separator) {
            menu->addSeparator();
        } else {
            add_item(*menu, state, kind);
        }
    }
    return menu;
}

void install_editor_context_menu(AppState& state) {
    DocumentViewStore& store = state.document_views();
    for (const auto& [id, parts] : store.parts()) {
        for (const auto& view : parts.views) {
            if (view) hook_view(state, *view);
        }
    }
    store.prepare_view = [&state, previous = std::move(store.prepare_view)](EditorView& view) {
        if (previous) previous(view);
        hook_view(state, view);
    };
}

}  // namespace quillmark::app
