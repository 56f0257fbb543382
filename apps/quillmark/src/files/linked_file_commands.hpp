// Opening a file the user follows (a file: link, the documentation file): text opens in the
// editor, a Windows shortcut goes to the shortcut inspector, and anything else goes to the
// system's default application, after a question (No by default) when it could run code.
// Window thread only.
#pragma once

#include <filesystem>
#include <string_view>

#include "files/file_commands.hpp"

namespace quillmark::app {

// `label` is the caller's name for the target in the status texts ("linked file").
void open_in_editor_or_shell(FileCommandAccess files, const std::filesystem::path& path, std::string_view label);

}  // namespace quillmark::app
