// The system's text for an errno value, as the update files' messages give it.
#pragma once

#include <string>
#include <system_error>

namespace quillmark::update_files {

[[nodiscard]] inline std::string errno_text(int error) { return std::system_category().message(error); }

}  // namespace quillmark::update_files
