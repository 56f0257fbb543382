// The editing command frame: the guards every editing command passes before it changes the
// active document, and the six built-in commands of the editor (undo, redo, cut, copy, paste,
// select all). Undo and redo drive the editor's own undo stack, which is never emptied behind
// the user's back; the change handler keeps the history and the modified flag in step.
// Window thread only.
#pragma once

#include <string>

#include <optional>

#include "quillmark/documents/document_history.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Blocks edits of a read-only document with "Read-only mode blocked that edit"; true otherwise
// (also for an unknown id).
[[nodiscard]] bool guard_read_only_edit(AppState& state, DocumentId id);
// True when a document is active and writable; "No active editor" without one.
[[nodiscard]] bool active_writable_editor(AppState& state);
// What `active_writable_editor` would show when it refuses, as a value: none when it allows the edit.
[[nodiscard]] std::optional<std::string> writable_editor_refusal(AppState& state);

// Runs undo, redo, cut, copy, paste or select all on the active view's editor and reports the
// label ("Undo") or the label with " is not available"; other commands are not available.
bool run_builtin_editor_command(AppState& state, ShortcutCommand command);

// Restores a document state: the text replaces the editor's text in one edit that records no
// history revision (unless it is already equal), then encoding, line ending and the modified
// flag (from the history) follow. Nothing happens for an unknown id.
void replace_document_text(AppState& state, DocumentId id, HistorySnapshot snapshot);

}  // namespace quillmark::app
