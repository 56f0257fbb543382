// The editing command frame: the guards every editing command passes before it changes the
// active document, and the six built-in commands of the editor (undo, redo, cut, copy, paste,
// select all). Undo and redo move the document history's cursor and drive the editor's own undo
// stack to follow it; the change handler records every other change in the history.
// Window thread only.
#pragma once

#include <string>

#include <optional>

#include "editor/editor_access.hpp"
#include "quillmark/documents/document_history.hpp"
#include "quillmark/preferences/shortcuts.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// Blocks edits of a read-only document with "Read-only mode blocked that edit"; true otherwise
// (also for an unknown id).
[[nodiscard]] bool guard_read_only_edit(EditorAccess editor, DocumentId id);
// True when a document is active and writable; "No active editor" without one.
[[nodiscard]] bool active_writable_editor(EditorAccess editor);
// What `active_writable_editor` would show when it refuses, as a value: none when it allows the edit.
[[nodiscard]] std::optional<std::string> writable_editor_refusal(DocumentAccess documents);

// Runs undo, redo, cut, copy, paste or select all and reports the label ("Undo") or the label
// with " is not available"; other commands are not available. Undo and redo move the active
// document's history, cut, copy, paste and select all run on the active view's editor. A success
// is published as an editor command that ran, recorded into the macro being recorded only when
// the caller asks (menus, toolbar and keys do; playback and the Clipboard History's paste do not).
bool run_builtin_editor_command(EditorAccess editor, ShortcutCommand command,
                                MacroRecording recording = MacroRecording::none);
// The same, recorded into the macro being recorded when it succeeds.
void run_recorded_editor_command(EditorAccess editor, ShortcutCommand command);

// Restores a document state: the text replaces the editor's text in one edit that records no
// history revision (unless it is already equal), then encoding, line ending and the modified
// flag (from the history) follow. Nothing happens for an unknown id.
void replace_document_text(EditorAccess editor, DocumentId id, HistorySnapshot snapshot);

// After the editor's own undo steps did not lead to the history's revision: the history keeps
// only the current text, the editor's undo is emptied and "Undo history was reset after a native
// editor mismatch" is shown.
void reset_undo_history(DocumentAccess documents, DocumentId id);

// Empties the editor's own undo and redo of a document whenever budgets collapse its history.
void install_editor_history(AppState& state);

}  // namespace quillmark::app
