// Which settings a start uses and where changes go: a folder named at launch, the local
// profile folder, or the custom root its redirect names, with read-only fallbacks while the
// custom root is unusable. Every path ends in a usable record and at most one status text.
// A settings file that could not be read is never overwritten afterwards: it is moved aside
// before the first save, and a file written by a newer build is not written at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/settings/profile_folders.hpp"
#include "quillmark/settings/settings.hpp"

namespace quillmark {

enum class SettingsSource : std::uint8_t {
    local_profile = 0,
    custom_profile = 1,
    read_only_fallback = 2,
    launch_override = 3,
};

[[nodiscard]] std::string_view settings_source_name(SettingsSource source);

// How the file at the settings path must be treated before it is written.
enum class SettingsFileGuard : std::uint8_t {
    none,
    move_aside,     // it could not be read: keep it under `unreadable_backup` first
    newer_version,  // a newer build wrote it: never write it
};

struct LoadedProfile {
    std::filesystem::path root;
    Settings settings;
    std::optional<std::filesystem::path> settings_path;  // absent: nothing is ever written
    std::optional<std::string> digest;                   // custom profile only
    std::optional<std::string> status_text;
    SettingsSource source = SettingsSource::local_profile;
    SettingsFileGuard guard = SettingsFileGuard::none;
    std::optional<std::filesystem::path> unreadable_backup;
};

struct ProfileSelection {
    LoadedProfile profile;
    // The default per-user profile folder when it was used; absent for a launch folder.
    std::optional<std::filesystem::path> local_profile_folder;
};

struct ProfileStartInputs {
    std::optional<std::string> settings_dir;     // -settingsDir=
    std::optional<std::string> profile_dir_env;  // QUILLMARK_PROFILE_DIR; empty counts as unset
    std::optional<ProfileFolders> folders;       // profile_folders()
    WallTime now{};                              // names the kept copy of an unreadable file
};

[[nodiscard]] ProfileSelection select_profile_at_start(const ProfileStartInputs& inputs);

// "settings.json.unreadable-20261216T193600Z" beside the settings file.
[[nodiscard]] std::filesystem::path unreadable_settings_backup_path(const std::filesystem::path& settings_path,
                                                                    WallTime now);

// The two read-only fallbacks of the custom profile.
[[nodiscard]] std::expected<LoadedProfile, std::string> load_last_known_good_settings(
    const std::filesystem::path& local_folder, const std::filesystem::path& folder, std::string_view prefix);
[[nodiscard]] LoadedProfile local_settings_read_only(const std::filesystem::path& local_folder, std::string_view prefix,
                                                     std::string_view reason);

}  // namespace quillmark
