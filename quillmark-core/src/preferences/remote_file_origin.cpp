/*
 * Formats an sftp address from a remote file's host, port and relative name alone.
 */
#include "quillmark/preferences/remote_file_origin.hpp"

#include <fmt/format.h>

namespace quillmark {

std::string remote_origin_address(const RemoteFileOrigin& origin) {
    return fmt::format("sftp://{}:{}/{}", origin.profile.host, origin.profile.port, origin.relative_name);
}

}  // namespace quillmark
