// The "Rename untitled tab" window: one at a time, fixed to the document chosen when it opened,
// giving that untitled document a display name of its own or its automatic name back.
#pragma once

#include "files/file_commands.hpp"

namespace quillmark::app {

// Opens the window for the document (or retargets the open one), or reports why a document with
// a file cannot take a display name.
void open_untitled_name_window(FileCommandAccess files, WindowAccess window, DocumentId id);

}  // namespace quillmark::app
