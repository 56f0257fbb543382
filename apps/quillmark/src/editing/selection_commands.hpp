// The selected text as a file path or a search phrase (Edit > On Selection and the editor
// context menu), and the editor's double click: a plain one opens the link under it (a file: URL
// of this machine by `open_in_editor_or_shell`, any other link by the system's handler) or else
// selects a word with the extra word characters; with Ctrl it selects between the delimiters.
// Window thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "editor/editor_access.hpp"
#include "quillmark/editing/brace_matching.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

struct FileCommandAccess;

struct SelectionTarget {
    std::string text;  // trimmed, one pair of enclosing quotes removed
    std::optional<std::filesystem::path> document_path;
};

// The one selected range as a target; none after showing why not.
[[nodiscard]] std::optional<SelectionTarget> selection_target_text(EditorAccess editor);

void open_selection_as_file(AppState& state);
void open_containing_folder(AppState& state);
void launch_web_search(EditorAccess editor);

// Opens a link's text; the pane becomes the active one first.
void open_link_text(FileCommandAccess files, SplitPane pane, const std::string& link);

// The editor's double click at a byte offset; false leaves it to the editor's own handling.
bool handle_editor_double_click(AppState& state, DocumentId id, SplitPane pane, std::size_t offset,
                                const DelimiterClick& click);

// Every editor view, present and future, passes its double clicks here first.
void install_selection_commands(AppState& state);

}  // namespace quillmark::app
