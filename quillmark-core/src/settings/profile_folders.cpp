/*
 * Works out the per-user and system base folders from the XDG environment variables, falling back
 * to fixed places under HOME or /etc. profile_folders then adds the product's own subfolders.
 * Nothing here creates a folder or checks that one exists.
 */
#include "quillmark/settings/profile_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace quillmark {

namespace {

// XDG base-directory rules: an unset, empty or relative value is ignored.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// HOME follows the same rule as the XDG variables, so a relative HOME gives no folder at all. With
// HOME=/home/user, ".config" becomes /home/user/.config.
std::optional<std::filesystem::path> under_home(std::string_view relative) {
    auto home = absolute_from_environment("HOME");
    if (!home) return std::nullopt;
    return *home / relative;
}

}  // namespace

std::optional<std::filesystem::path> known_folder_path(KnownFolder folder) {
    switch (folder) {
        case KnownFolder::roaming_app_data:
            if (auto path = absolute_from_environment("XDG_CONFIG_HOME")) return path;
            return under_home(".config");
        case KnownFolder::local_app_data:
            if (auto path = absolute_from_environment("XDG_DATA_HOME")) return path;
            return under_home(".local/share");
        case KnownFolder::program_data: {
            const char* dirs = std::getenv("XDG_CONFIG_DIRS");
            if (dirs != nullptr) {
                const std::string_view list = dirs;
                // The list is separated by colons and its first entry is used: "/a:/b" gives /a.
                // Without a colon find returns npos and substr takes the whole text. An empty or
                // relative first entry leads to /etc/xdg.
                const std::filesystem::path first(std::string(list.substr(0, list.find(':'))));
                if (first.is_absolute()) return first;
            }
            return std::filesystem::path("/etc/xdg");
        }
    }
    return std::nullopt;
}

std::optional<ProfileFolders> profile_folders() {
    const std::filesystem::path product = std::filesystem::path("Quillmark") / "Quillmark";
    const auto local = known_folder_path(KnownFolder::local_app_data);
    const auto roaming = known_folder_path(KnownFolder::roaming_app_data);
    // Both bases are needed, so callers get either a complete set or nothing.
    if (!local || !roaming) return std::nullopt;
    return ProfileFolders{product, *roaming / product / "config", *local / product / "data"};
}

}  // namespace quillmark
