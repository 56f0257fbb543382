// The site-profile form of the "Open Remote (SFTP)…" window as plain texts: filling it from a
// stored profile, reading it back into a checked profile, and storing a profile into the list.
// The password field is not part of it: the window holds the secret and never copies it here.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmark/preferences/sftp_profile.hpp"

namespace quillmark {

inline constexpr std::string_view sftp_port_message = "Port must be a number from 1 to 65535";
inline constexpr std::string_view sftp_key_path_message = "Choose a private key path";
inline constexpr std::string_view remote_file_name_message =
    "Remote file must be a normalized relative path such as notes/today.txt";

// One text per field, as typed; the choice's key path lives in `key_path`.
struct SftpProfileForm {
    std::string profile_name;
    std::string host;
    std::string port = "22";
    std::string username;
    std::string root = "/";
    std::string file_under_root;
    std::string key_path;
    std::string host_key;
    SftpAuthentication authentication;
    bool operator==(const SftpProfileForm&) const = default;
};

// A stored profile into the form (the file under the root keeps its text); with none, only an
// empty port and root get their defaults.
void load_sftp_profile_into_form(SftpProfileForm& form, const SftpProfile* profile);
// "New profile": every profile field emptied, port 22 and root "/".
void clear_sftp_profile_form(SftpProfileForm& form);

// The checks in order (port, key path, then the profile's own check); the profile or the message.
[[nodiscard]] std::expected<SftpProfile, std::string> read_sftp_profile_form(const SftpProfileForm& form);

// The trimmed name under the root when it passes the path rule, else none.
[[nodiscard]] std::optional<std::string> read_remote_file_field(std::string_view text);

// Over the selected profile when it still exists, renaming it (refused with the message when
// another profile has the new name), else over the first of the same name, else appended; the
// index it went to.
[[nodiscard]] std::expected<std::size_t, std::string> store_sftp_profile(std::vector<SftpProfile>& profiles,
                                                                         std::optional<std::size_t> selected,
                                                                         SftpProfile profile);

}  // namespace quillmark
