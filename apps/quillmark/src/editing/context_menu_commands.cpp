#include "editing/context_menu_commands.hpp"

#include "editing/selection_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"

namespace quillmark::app {

void install_context_menu_commands(AppState& state) {
    state.commands.set(WindowCommand::delete_selection, [&state] {
        run_on_active_editor(state, [](EditorView& view) { view.SendScintilla(QsciScintillaBase::SCI_CLEAR); });
    });
    state.commands.set(WindowCommand::open_selected_file, [&state] { open_selection_as_file(state); });
    state.commands.set(WindowCommand::search_on_internet, [&state] { launch_web_search(state); });
}

}  // namespace quillmark::app
