// Errors of the guarded profile operations (settings files, redirect metadata, custom roots),
// 23 kinds in a fixed order, each with its exact message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmark/settings/settings_load.hpp"

namespace quillmark {

inline constexpr std::uint64_t profile_redirect_limit = 16384;
inline constexpr std::uint64_t profile_settings_limit = 8388608;
inline constexpr std::uint64_t custom_profile_path_limit = 4096;

enum class ProfileErrorKind : std::uint8_t {
    io,
    json,
    settings_file,
    redirect_too_large,
    redirect_symlink,
    settings_too_large,
    settings_symlink,
    settings_changed_while_reading,
    unsupported_redirect_version,
    missing_custom_root,
    relative_custom_path,
    custom_path_too_long,
    dot_components,
    custom_root_unavailable,
    custom_root_not_directory,
    custom_root_symlink,
    custom_root_is_local,
    selected_profile_differs,
    custom_settings_changed,
    active_settings_changed,
    local_settings_changed,
    custom_root_changed,
    custom_and_fallback_unavailable,
};

struct ProfileError {
    ProfileErrorKind kind = ProfileErrorKind::io;
    // The payload's own text (system error, JSON error, settings error message, fallback detail).
    std::string detail;
    // The payload of unsupported_redirect_version.
    std::uint32_t version = 0;
    // The settings error behind settings_file, kept so callers can tell a newer file apart.
    std::optional<SettingsError> settings_error;

    friend bool operator==(const ProfileError&, const ProfileError&) = default;
};

[[nodiscard]] inline ProfileError profile_error(ProfileErrorKind kind, std::string detail = {}) {
    return ProfileError{kind, std::move(detail), 0, std::nullopt};
}

// The message of the error, e.g. "profile settings exceed the 8388608-byte limit".
[[nodiscard]] std::string profile_error_text(const ProfileError& error);

}  // namespace quillmark
