#include "quillmark/preferences/remote_file_origin.hpp"

#include <fmt/format.h>

namespace quillmark {

std::string remote_origin_address(const RemoteFileOrigin& origin) {
    return fmt::format("sftp://{}:{}/{}", origin.profile.host, origin.profile.port, origin.relative_name);
}

std::string remote_origin_full_address(const RemoteFileOrigin& origin) {
    // A name that fails the path rule never reaches a document; shown as given all the same.
    const auto full = join_remote_path(normalize_sftp_root(origin.profile.root), origin.relative_name);
    return fmt::format("sftp://{}:{}{}", origin.profile.host, origin.profile.port,
                       full ? *full : "/" + origin.relative_name);
}

}  // namespace quillmark
