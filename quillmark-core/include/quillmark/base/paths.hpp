// Path helpers shared by every subsystem that names files. Paths are the system's own
// strings; nothing here touches the file system except where the name says so.
#pragma once

#include <filesystem>
#include <string>

namespace quillmark {

// The canonical form of the path when the system can give one (the file exists and every
// link resolves), else the path unchanged.
[[nodiscard]] std::filesystem::path canonical_path_or_original(const std::filesystem::path& path);

// A path as shown to the user: bytes that are not UTF-8 become U+FFFD and the Windows verbatim
// prefixes ("\\?\", "\\?\UNC\") are removed.
[[nodiscard]] std::string display_path(const std::filesystem::path& path);
// The path's text with bytes that are not UTF-8 shown as U+FFFD.
[[nodiscard]] std::string plain_display_text(const std::filesystem::path& path);
// The text without a leading Windows verbatim prefix.
[[nodiscard]] std::string strip_verbatim_prefix(std::string text);

}  // namespace quillmark
