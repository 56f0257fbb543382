// A saved SFTP site and the way it logs in, as the settings hold it (never a password or a
// passphrase), and the check every stored profile must pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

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

// Name not blank and at most 80 bytes; host and user name not blank; port not 0; root
// beginning with "/" and holding no NUL character.
[[nodiscard]] bool sftp_profile_is_valid(const SftpProfile& profile);

}  // namespace quillmark
