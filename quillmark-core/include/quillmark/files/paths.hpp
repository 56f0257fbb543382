// Path helpers shared by every subsystem that names files. Paths are the system's own
// strings; nothing here touches the file system except where the name says so.
#pragma once

#include <filesystem>

namespace quillmark {

// The canonical form of the path when the system can give one (the file exists and every
// link resolves), else the path unchanged.
[[nodiscard]] std::filesystem::path canonical_path_or_original(const std::filesystem::path& path);

}  // namespace quillmark
