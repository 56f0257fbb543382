// Where a followed link leads: a file: URL of this machine names a local path (percent-decoded,
// UTF-8, no NUL), which the caller opens as a linked file; any other link (another scheme, another
// host, a path that does not decode) goes to the system's handler as it stands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillmark {

[[nodiscard]] std::optional<std::filesystem::path> file_url_local_path(std::string_view link);

// "Could not open <link>: not a regular file"
[[nodiscard]] std::string link_not_a_regular_file_text(std::string_view link);

}  // namespace quillmark
