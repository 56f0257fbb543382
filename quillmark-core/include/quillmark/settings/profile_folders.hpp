// The per-user folders of the product: the profile folder (settings, redirect metadata,
// instance token, update staging) and the data folder (recovery, plugin log, user plugins).
// On this platform the XDG config and data homes stand in for the roaming and local
// application-data folders. Nothing here creates a folder.
#pragma once

#include <filesystem>
#include <optional>

namespace quillmark {

enum class KnownFolder {
    roaming_app_data,  // $XDG_CONFIG_HOME, else ~/.config
    local_app_data,    // $XDG_DATA_HOME, else ~/.local/share
    program_data,      // the first entry of $XDG_CONFIG_DIRS, else /etc/xdg
};

// Absent when the folder cannot be named (no home folder, only relative values).
[[nodiscard]] std::optional<std::filesystem::path> known_folder_path(KnownFolder folder);

struct ProfileFolders {
    std::filesystem::path product_path;  // "Quillmark/Quillmark", relative
    std::filesystem::path config;        // the default profile folder
    std::filesystem::path local_data;    // the data folder
};

// Absent unless both application-data folders can be named: never a half set.
[[nodiscard]] std::optional<ProfileFolders> profile_folders();

}  // namespace quillmark
