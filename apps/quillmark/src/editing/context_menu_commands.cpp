#include "editing/context_menu_commands.hpp"

#include "editing/document_edit_commands.hpp"
#include "editing/line_edit_command.hpp"
#include "editing/selection_commands.hpp"
#include "editing/text_commands.hpp"
#include "editor/document_commands.hpp"
#include "editor/document_views.hpp"
#include "editor/editor_buffer.hpp"
#include "editor/editor_commands.hpp"

namespace quillmark::app {

namespace {

// The editor's own Delete, with no read-only guard: the view refuses edits to a read-only text.
void delete_in_editor(AppState& state) {
    const auto active = active_editor(state);
    if (!active || active->view == nullptr) {
        set_status_text(state, "No active editor");
        return;
    }
    const std::size_t size = active->buffer->rope().size();
    active->view->SendScintilla(QsciScintillaBase::SCI_CLEAR);
    active->buffer->end_edit_step();
    const bool done = active->buffer->rope().size() != size;
    set_status_text(state, done ? "Delete" : "Delete is not available");
    refocus_active_editor(state);
}

}  // namespace

void run_context_menu_item(AppState& state, EditorContextMenuItem kind) {
    using K = EditorContextMenuItem;
    switch (kind) {
        case K::separator:
            return;
        case K::undo:
        case K::redo:
        case K::cut:
        case K::copy:
        case K::paste:
        case K::select_all: {
            constexpr ShortcutCommand commands[] = {ShortcutCommand::undo, ShortcutCommand::redo, ShortcutCommand::cut,
                                                    ShortcutCommand::copy, ShortcutCommand::paste};
            const auto index = static_cast<std::size_t>(kind) - static_cast<std::size_t>(K::undo);
            (void)run_builtin_editor_command(state,
                                             kind == K::select_all ? ShortcutCommand::select_all : commands[index]);
            return;
        }
        case K::delete_:
            delete_in_editor(state);
            return;
        case K::uppercase:
            convert_selection_case(state, TextCaseKind::upper);
            return;
        case K::lowercase:
            convert_selection_case(state, TextCaseKind::lower);
            return;
        case K::open_file:
            open_selection_as_file(state);
            return;
        case K::search_internet:
            launch_web_search(state);
            return;
        case K::toggle_line_comment:
            run_comment_command(state, CommentCommandKind::toggle_line);
            return;
        case K::block_comment:
            run_comment_command(state, CommentCommandKind::block_comment);
            return;
        case K::block_uncomment:
            run_comment_command(state, CommentCommandKind::block_uncomment);
            return;
        case K::duplicate_line:
            // Records its own macro step.
            (void)run_line_edit_command(state, LineEditKind::duplicate);
            return;
    }
}

}  // namespace quillmark::app
