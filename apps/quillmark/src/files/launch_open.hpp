// Opening the files of a launch, the first one's or a later one's handed to the running window.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "files/file_commands.hpp"
#include "window_core/app_state.hpp"

namespace quillmark::app {

// "Opening file i of n: …" for each file in order, each with -ro and -l, the last also with
// Monitoring and the launch positions; `placeholder` is the blank document the first replaces.
void open_launch_paths(FileCommandAccess access, const LaunchOptions& options,
                       const std::vector<std::filesystem::path>& files, std::optional<DocumentId> placeholder);

}  // namespace quillmark::app
