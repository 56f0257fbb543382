// Opening a file or folder with the system's default application (the file manager for a
// folder). The program does not wait for it beyond its start. Window thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quillmark::app {

[[nodiscard]] std::expected<void, std::string> open_with_default_application(const std::filesystem::path& path);

}  // namespace quillmark::app
