// Runs qm-inspect as a reviewer does, through the shell, and keeps what it printed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_paths.hpp"

namespace quillmark::testing {

struct InspectOutput {
    std::string out;
    std::string err;
    int status = -1;
};

[[nodiscard]] std::string shell_quoted(std::string_view text);

// Runs `binary` with the arguments (from `current_folder` when given); its stdout and stderr go to
// files in `dir`.
[[nodiscard]] InspectOutput run_inspect(std::string_view binary, const ScratchDir& dir,
                                        const std::vector<std::string>& arguments,
                                        const std::optional<std::filesystem::path>& current_folder = std::nullopt);

}  // namespace quillmark::testing
