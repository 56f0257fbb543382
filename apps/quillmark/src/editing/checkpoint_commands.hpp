// Named checkpoints of the active document: create one under a name (through the small naming
// window), list them, restore one as one undo step, remove one. They live in the document's
// history beside its revisions. Window thread only.
#pragma once

#include <string>

#include "editing/editing_access.hpp"
#include "editor/editor_access.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

inline constexpr std::size_t checkpoint_name_max_bytes = 96;

// Opens the naming window for the active document ("No active editor" without one).
void create_checkpoint_command(EditingAccess editing);
// Makes the checkpoint of `target` under the trimmed name; true when made (the window then closes).
bool create_named_checkpoint(DocumentAccess documents, std::optional<DocumentId> target, const std::string& name);
void list_checkpoints_command(DocumentAccess documents);
void restore_checkpoint_command(EditorAccess editor, const std::string& name);
void remove_checkpoint_command(DocumentAccess documents, const std::string& name);

}  // namespace quillmark::app
