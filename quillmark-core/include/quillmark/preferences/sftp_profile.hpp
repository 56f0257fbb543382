// A saved SFTP site and the way it logs in, as the settings hold it (never a password or a
// passphrase), and the check every stored profile must pass.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quillmark/preferences/remote_file_error.hpp"

namespace quillmark {

inline constexpr std::size_t max_sftp_profiles = 32;

struct SftpAgentLogin {
    bool operator==(const SftpAgentLogin&) const = default;
};
struct SftpPasswordLogin {
    bool operator==(const SftpPasswordLogin&) const = default;
};
struct SftpPrivateKeyLogin {
    std::filesystem::path path;
    bool operator==(const SftpPrivateKeyLogin&) const = default;
};

using SftpAuthentication = std::variant<SftpAgentLogin, SftpPasswordLogin, SftpPrivateKeyLogin>;

struct SftpProfile {
    std::string name;
    std::string host;
    std::uint16_t port = 22;
    std::string username;
    std::string root;
    std::optional<std::string> host_key_sha256;
    SftpAuthentication authentication;
    bool operator==(const SftpProfile&) const = default;
};

// The first failing test, as `InvalidProfile`: name not blank and at most 80 bytes (measured
// untrimmed); host and user name not blank and port not 0; root beginning with "/" and holding no
// NUL character.
[[nodiscard]] std::optional<RemoteFileError> check_sftp_profile(const SftpProfile& profile);
[[nodiscard]] bool sftp_profile_is_valid(const SftpProfile& profile);

// The root a connection works under: every trailing "/" removed, "/" when nothing is left.
[[nodiscard]] std::string normalize_sftp_root(std::string_view root);

// Whether a name relative to a root is normalised: not empty, not absolute, and no piece between
// slashes empty, "." or "..". Backslashes count as slashes, since they reach the server as such.
[[nodiscard]] bool is_normalized_remote_name(std::string_view relative_name);

// The full remote path of a relative name under a (normalised) root, every backslash turned into
// "/"; a name that is not normalised gives `InvalidProfile` "remote path must be normalized and
// relative".
[[nodiscard]] std::expected<std::string, RemoteFileError> join_remote_path(std::string_view root,
                                                                           std::string_view relative_name);

}  // namespace quillmark
