/*
 * Decides whether a folder may serve as the custom profile root. A check on the path text comes
 * first, then checks on the file system that end in a canonical path plus the directory's
 * identity. With that identity a later call can tell whether the same directory is still in place.
 */
#include "quillmark/settings/profile_root.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "quillmark/base/io_error.hpp"

namespace quillmark {

namespace {

ProfileError unavailable(int error) {
    return profile_error(ProfileErrorKind::custom_root_unavailable, io_error_text(error));
}

}  // namespace

// Looks only at the path text and never touches the disk, so read_profile_redirect can use it
// while the root is absent. Whole components are compared: "/a/../b" is refused, "/a/..b" is
// accepted.
std::optional<ProfileError> check_custom_profile_path(const std::filesystem::path& path) {
    if (!path.is_absolute()) return profile_error(ProfileErrorKind::relative_custom_path);
    const std::string& text = path.native();
    if (text.empty() || text.size() > custom_profile_path_limit) {
        return profile_error(ProfileErrorKind::custom_path_too_long);
    }
    for (const auto& component : path) {
        if (component == "." || component == "..") return profile_error(ProfileErrorKind::dot_components);
    }
    return std::nullopt;
}

std::expected<ValidatedRoot, ProfileError> validate_custom_profile_root(const std::filesystem::path& path) {
    if (auto error = check_custom_profile_path(path)) return std::unexpected(*error);
    struct stat own {};
    if (::lstat(path.c_str(), &own) != 0) return std::unexpected(unavailable(errno));
    // Has to happen before canonical(), which would resolve the link and hide it.
    if (S_ISLNK(own.st_mode)) return std::unexpected(profile_error(ProfileErrorKind::custom_root_symlink));

    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    if (error) {
        return std::unexpected(profile_error(ProfileErrorKind::custom_root_unavailable, error.message()));
    }
    // Resolving can lengthen the path, so the limit is applied again to the result.
    if (auto rule = check_custom_profile_path(canonical)) return std::unexpected(*rule);

    struct stat root {};
    if (::lstat(canonical.c_str(), &root) != 0) return std::unexpected(unavailable(errno));
    if (!S_ISDIR(root.st_mode)) return std::unexpected(profile_error(ProfileErrorKind::custom_root_not_directory));

    // Walk from the top: no folder on the way may be a link.
    std::filesystem::path walked = canonical.root_path();
    // For /a/b this examines /a and then /a/b. It catches a folder replaced by a link after
    // canonical() ran.
    for (const auto& component : canonical.relative_path()) {
        walked /= component;
        struct stat step {};
        if (::lstat(walked.c_str(), &step) != 0) return std::unexpected(unavailable(errno));
        if (S_ISLNK(step.st_mode)) return std::unexpected(profile_error(ProfileErrorKind::custom_root_symlink));
    }
    return ValidatedRoot{canonical, DirectoryIdentity{static_cast<std::uint64_t>(root.st_dev),
                                                      static_cast<std::uint64_t>(root.st_ino), root.st_mode}};
}

// Runs the whole validation again and compares the results. A different directory at the same path
// is noticed through its device and inode numbers.
std::expected<void, ProfileError> custom_root_unchanged(const ValidatedRoot& earlier) {
    auto again = validate_custom_profile_root(earlier.canonical);
    if (!again) return std::unexpected(std::move(again.error()));
    if (*again != earlier) return std::unexpected(profile_error(ProfileErrorKind::custom_root_changed));
    return {};
}

}  // namespace quillmark
