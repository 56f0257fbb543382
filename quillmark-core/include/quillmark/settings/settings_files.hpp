// The settings files of a profile folder and the guarded ways of reading and writing them.
// Every write replaces the whole file through a temporary file in the same folder, never
// through a symbolic link; the conditional write refuses to overwrite a file whose digest is
// no longer the one last loaded or written.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/settings/guarded_read.hpp"
#include "quillmark/settings/profile_error.hpp"
#include "quillmark/settings/settings.hpp"
#include "quillmark/settings/settings_load.hpp"

namespace quillmark {

[[nodiscard]] std::filesystem::path settings_file_path(const std::filesystem::path& folder);
[[nodiscard]] std::filesystem::path fallback_settings_path(const std::filesystem::path& local_folder);

// The pretty document, refused when it exceeds 8 MiB or a path is not UTF-8 text.
[[nodiscard]] std::expected<std::string, ProfileError> settings_bytes(const Settings& settings);

// Whether the file already holds exactly `bytes`, as a regular file of the user's alone (0600):
// writing them again would change nothing, so the writers below leave such a file untouched.
[[nodiscard]] bool settings_file_holds(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder when missing; refuses a target that is a symbolic link. A file that already
// holds these bytes is not written again.
[[nodiscard]] std::expected<void, ProfileError> save_settings_file(const std::filesystem::path& path,
                                                                   const Settings& settings);

// Writes only while the file's digest is still `expected` (absent: the file must not exist),
// checked before and again just before the rename; returns the digest of the written bytes. A file
// that already holds them is left as it is.
[[nodiscard]] std::expected<std::string, ProfileError> write_settings_if_unchanged(
    const std::filesystem::path& path, const Settings& settings, const std::optional<std::string>& expected);

// The refusal of a conditional write of the custom profile, in its own words.
[[nodiscard]] ProfileError custom_settings_write_error(ProfileError error);

struct LoadedSettingsFile {
    Settings settings;
    std::optional<std::string> digest;  // absent when the file did not exist
};

// Guarded read and parse; a missing file gives the defaults and no digest.
[[nodiscard]] std::expected<LoadedSettingsFile, ProfileError> load_settings_file(const std::filesystem::path& path);
[[nodiscard]] std::expected<Settings, ProfileError> load_settings(const std::filesystem::path& path);

// The read of an explicitly named settings folder: a missing file gives the defaults. It
// still refuses a symbolic link, what is not a regular file and anything over the 8 MiB limit.
[[nodiscard]] std::expected<Settings, SettingsError> load_settings_or_default(const std::filesystem::path& path);

}  // namespace quillmark
