// File > Open in Default Viewer: the active document's file handed to the system's default
// application; a failure is reported and shown in an error box. Window thread only.
#pragma once

#include "files/file_commands.hpp"

namespace quillmark::app {

void open_in_default_viewer(FileCommandAccess files);

}  // namespace quillmark::app
