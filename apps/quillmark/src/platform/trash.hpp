// The operating system's trash, as the program expects it: a file moved there can be restored
// by the desktop. Here it is the freedesktop trash: `$XDG_DATA_HOME/Trash` (or
// `~/.local/share/Trash`) for files on the same file system, `$topdir/.Trash-$uid` at the top of
// another mount; the file goes to `files/` under a free name and its origin and deletion time to
// `info/<name>.trashinfo`. Never follows a link: the caller moves regular files only.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quillmark::app::platform {

// Moves the file to the trash; the system's error as text, with the file left in place.
[[nodiscard]] std::expected<void, std::string> move_to_trash(const std::filesystem::path& path);

}  // namespace quillmark::app::platform
