// What a launch opens: one session file, or documents and workspace roots, never both.
// Computed from the parsed command line and the session-file extensions of the settings.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quillmark/startup/command_line.hpp"

namespace quillmark {

// The session file a launch opens, if any.
using StartChoice = std::optional<std::filesystem::path>;

struct SessionLaunchTarget {
    std::filesystem::path session;
    friend bool operator==(const SessionLaunchTarget&, const SessionLaunchTarget&) = default;
};

struct DocumentLaunchTargets {
    std::vector<std::filesystem::path> files;  // command-line order, repeats kept
    std::vector<std::filesystem::path> roots;  // workspace roots, first occurrence of each
    friend bool operator==(const DocumentLaunchTargets&, const DocumentLaunchTargets&) = default;
};

using LaunchTargets = std::variant<SessionLaunchTarget, DocumentLaunchTargets>;

// True when the path ends with "." and one of the extensions (ASCII case ignored) and is
// longer than that; false for a path that is not valid UTF-8.
[[nodiscard]] bool has_session_extension(const std::filesystem::path& path, std::span<const std::string> extensions);

[[nodiscard]] StartChoice start_choice(const LaunchOptions& options, std::span<const std::string> extensions);

[[nodiscard]] LaunchTargets resolve_launch_targets(const LaunchOptions& options,
                                                   std::span<const std::string> extensions);

}  // namespace quillmark
