// Validation of a custom profile root: an absolute path of at most 4,096 bytes without "."
// or ".." components, an existing directory, reached without symbolic links. The identity
// recorded here lets later writes notice a root that was replaced by another directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "quillmark/settings/profile_error.hpp"

namespace quillmark {

struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

struct ValidatedRoot {
    std::filesystem::path canonical;
    DirectoryIdentity identity;
    friend bool operator==(const ValidatedRoot&, const ValidatedRoot&) = default;
};

// The rules that need no file system: absolute, 1..4,096 bytes, no "." or ".." component.
[[nodiscard]] std::optional<ProfileError> check_custom_profile_path(const std::filesystem::path& path);

[[nodiscard]] std::expected<ValidatedRoot, ProfileError> validate_custom_profile_root(
    const std::filesystem::path& path);

// Validates again and compares with an earlier validation; a different directory at the
// same place is custom_root_changed.
[[nodiscard]] std::expected<void, ProfileError> custom_root_unchanged(const ValidatedRoot& earlier);

// Two optional digests differ when one is absent and the other present, or both differ.
[[nodiscard]] inline bool hash_differs(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a != b;
}

}  // namespace quillmark
