/*
 * Validates SFTP profiles and builds remote paths from a root and a relative name.
 * check_sftp_profile reports the first rule that a profile breaks, and join_remote_path refuses
 * names that is_normalized_remote_name does not accept. Backslashes count as path separators in
 * both name checking and joining.
 */
#include "quillmark/preferences/sftp_profile.hpp"

#include <algorithm>
#include <ranges>

#include "quillmark/base/unicode_text.hpp"

namespace quillmark {

namespace {

RemoteFileError invalid_profile(std::string message) {
    return RemoteFileError{RemoteFileError::InvalidProfile{std::move(message)}};
}

std::string with_forward_slashes(std::string_view text) {
    std::string result(text);
    std::ranges::replace(result, '\\', '/');
    return result;
}

}  // namespace

std::optional<RemoteFileError> check_sftp_profile(const SftpProfile& profile) {
    if (trim_unicode(profile.name).empty() || profile.name.size() > 80) {
        return invalid_profile("name must be 1-80 characters");
    }
    if (trim_unicode(profile.host).empty() || trim_unicode(profile.username).empty() || profile.port == 0) {
        return invalid_profile("host, port, and username are required");
    }
    if (!profile.root.starts_with('/') || profile.root.find('\0') != std::string::npos) {
        return invalid_profile("root must be an absolute remote path");
    }
    return std::nullopt;
}

bool sftp_profile_is_valid(const SftpProfile& profile) { return !check_sftp_profile(profile).has_value(); }

// Keeps the root directory from becoming empty: "/srv//" gives "/srv", while "/" and "" both give
// "/".
std::string normalize_sftp_root(std::string_view root) {
    while (root.ends_with('/')) root.remove_suffix(1);
    return root.empty() ? std::string("/") : std::string(root);
}

bool is_normalized_remote_name(std::string_view relative_name) {
    const std::string name = with_forward_slashes(relative_name);
    if (name.empty() || name.starts_with('/')) return false;
    for (const auto piece : std::views::split(name, '/')) {
        const std::string_view text(piece.begin(), piece.end());
        // An empty piece comes from a doubled or trailing slash. Refusing ".." keeps the name from
        // climbing above the root it is joined to.
        if (text.empty() || text == "." || text == "..") return false;
    }
    return true;
}

std::expected<std::string, RemoteFileError> join_remote_path(std::string_view root, std::string_view relative_name) {
    if (!is_normalized_remote_name(relative_name)) {
        return std::unexpected(invalid_profile("remote path must be normalized and relative"));
    }
    std::string path(root);
    // Adds a slash only if needed, so "/srv" and "/srv/" joined with "a\b.txt" both give
    // "/srv/a/b.txt".
    if (!path.ends_with('/')) path += '/';
    path += relative_name;
    return with_forward_slashes(path);
}

}  // namespace quillmark
