// Where a document opened over SFTP came from: the site profile, the name under its root and the
// version of the file the document holds. Plain values; the document entry keeps one for as long
// as the document is open, and the transfers compare and renew its stamp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "quillmark/preferences/sftp_profile.hpp"

namespace quillmark {

// The version of a remote file a document holds: its modification time (when the server reports
// times), its size (0 when it reports none) and the SHA-256 of its bytes as read or written (none
// when the stamp was made without them). The times of SFTP version 3 are whole seconds, so a
// rewrite of the same size within the second shows only in the bytes.
struct RemoteFileStamp {
    std::optional<std::uint64_t> modified;
    std::uint64_t size = 0;
    std::optional<std::array<std::uint8_t, 32>> content_sha256;
    bool operator==(const RemoteFileStamp&) const = default;
};

// What a document opened over SFTP carries for as long as it is open: the version it holds, the
// profile it came through and its name under the profile's root.
struct RemoteFileOrigin {
    RemoteFileStamp stamp;
    SftpProfile profile;
    std::string relative_name;
    bool operator==(const RemoteFileOrigin&) const = default;
};

// "sftp://host:port/relative name", as the status bar names an opened file.
[[nodiscard]] std::string remote_origin_address(const RemoteFileOrigin& origin);

}  // namespace quillmark
