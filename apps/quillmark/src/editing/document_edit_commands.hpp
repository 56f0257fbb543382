// Editing commands about the active document rather than its text: the comment commands (their
// tokens come from the document's language), copying the document's path, and the read-only state
// of every open document. Window thread only.
#pragma once

#include <optional>
#include <string>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "quillmark/documents/document_names.hpp"
#include "quillmark/editing/comment_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// The comment tokens of the active document's language (a user-defined one's when attached).
[[nodiscard]] CommentTokens active_comment_tokens(DocumentAccess documents);
void run_comment_command(EditorAccess editor, CommentCommandKind kind);

// "full file path", "file name", "directory path".
[[nodiscard]] std::string_view path_copy_word(PathCopyKind kind);
// Puts the active document's path, name or folder on the clipboard; a menu item records it into
// the macro being recorded, playback does not. True when copied.
bool copy_active_document_path(EditingAccess editing, PathCopyKind kind, bool record);
// Puts a path text on the clipboard as plain text; the clipboard's error text when it refuses.
[[nodiscard]] std::optional<std::string> put_path_on_clipboard(EditingAccess editing, const std::string& text);

// Switches the read-only state of every open document on or off; documents under Monitoring keep
// theirs when switching off, and the report counts them.
void set_read_only_for_all(AppState& state, bool on);

}  // namespace quillmark::app
