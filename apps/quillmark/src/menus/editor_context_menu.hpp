// The editor context menu: built from the configured item list at every secondary click in an
// editor, after the clicked document comes forward in the clicked pane. Undo to Select all and
// Delete are the editor's own commands; the other items run the shortcut command of their kind
// through the registered handlers (greyed while none is registered). Window thread only.
#pragma once

#include <QMenu>

#include <memory>

#include "commands/menu_items.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

class EditorView;

// Activates the document in the pane, then builds the menu titled "Editor".
[[nodiscard]] std::unique_ptr<QMenu> build_editor_context_menu(MenuCommands table, DocumentAccess documents,
                                                               DocumentId document, SplitPane pane);

// Every editor view, present and future, shows this menu on a secondary click.
void install_editor_context_menu(AppState& state);

}  // namespace quillmark::app
