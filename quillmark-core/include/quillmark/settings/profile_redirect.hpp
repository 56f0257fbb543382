// profile-redirect.json in the local profile folder: whether the settings live in a custom
// profile root instead, and the digest of the local settings when that was decided. At most
// 16,384 bytes; never read or written through a symbolic link.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/settings/profile_error.hpp"

namespace quillmark {

inline constexpr std::uint32_t profile_redirect_version = 1;

struct ProfileRedirect {
    std::uint32_t version = profile_redirect_version;
    bool enabled = false;
    std::optional<std::filesystem::path> custom_root;
    std::optional<std::string> local_settings_sha256;
    friend bool operator==(const ProfileRedirect&, const ProfileRedirect&) = default;
};

[[nodiscard]] std::filesystem::path redirect_metadata_path(const std::filesystem::path& local_folder);

// The redirect in force, or absent when there is none or it is disabled.
[[nodiscard]] std::expected<std::optional<ProfileRedirect>, ProfileError> read_profile_redirect(
    const std::filesystem::path& local_folder);

[[nodiscard]] std::expected<void, ProfileError> write_profile_redirect(const std::filesystem::path& local_folder,
                                                                       const ProfileRedirect& redirect);

// The text and its parse, apart from the file (also used by tests and qm-inspect).
[[nodiscard]] std::expected<ProfileRedirect, ProfileError> parse_profile_redirect(std::string_view text);
[[nodiscard]] std::expected<std::string, ProfileError> profile_redirect_json(const ProfileRedirect& redirect);

}  // namespace quillmark
