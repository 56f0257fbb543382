// The guarded read of a settings file: at most 8 MiB, refused when the file was replaced while
// it was read, and never through a symbolic link. The file is opened without following links
// and the opened file's identity is checked against the path, so there is no window between a
// link check and the open.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/base/read_at_most.hpp"
#include "quillmark/settings/profile_error.hpp"

namespace quillmark {

// The file's bytes, or absent when the path (or one of its folders) does not exist.
[[nodiscard]] std::expected<std::optional<std::string>, ProfileError> read_settings_text(
    const std::filesystem::path& path);

// The lower-case SHA-256 of the file's bytes as read, or absent when it does not exist.
[[nodiscard]] std::expected<std::optional<std::string>, ProfileError> read_settings_hashed(
    const std::filesystem::path& path);

}  // namespace quillmark
