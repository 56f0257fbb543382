// The program's own files that hold the user's text or history (settings, logs, backups, recovery)
// are the user's alone: such a file is at most 0600 and the folders made for it are 0700. A file
// of this kind that an earlier run left wider is narrowed when it is next written; a folder that
// exists already is left as the user made it.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <system_error>

namespace quillmark {

inline constexpr mode_t private_file_mode = 0600;
inline constexpr mode_t private_folder_mode = 0700;

// Creates the folder and each missing parent, every new one 0700 (the umask may only narrow it).
[[nodiscard]] std::expected<void, std::error_code> create_private_folders(const std::filesystem::path& folder);

// Takes every permission beyond 0600 off the open file; a narrower mode stays as it is.
[[nodiscard]] std::expected<void, std::error_code> narrow_to_private(int fd);

}  // namespace quillmark
