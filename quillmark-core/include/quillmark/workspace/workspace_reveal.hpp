// Showing workspace folders in the system file manager, from a thread of its own: one request at
// a time, a newer request superseding the running one through the shared generation counter. The
// file manager is started from an argument list (never a shell) with one absolute folder each.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmark/concurrency/channel.hpp"

namespace quillmark {

inline constexpr std::size_t workspace_reveal_limit = 32;

struct WorkspaceRevealResult {
    std::optional<std::string> error;  // the last failure's text
    std::uint64_t opened = 0;
    std::uint64_t failed = 0;
    std::uint64_t generation = 0;
};

// Starts the file manager on one folder without waiting for it; the error text when it could not.
using FolderLauncher = std::function<std::optional<std::string>(const std::filesystem::path& folder)>;

// The platform's file manager: `program` (xdg-open here) with the folder as its only argument.
// Started children are reaped without waiting, on a later call or when the launcher goes.
[[nodiscard]] FolderLauncher file_manager_launcher(std::string program = "xdg-open");

// The thread body: at most 32 folders, stopping before the next one once the counter moved on.
void run_workspace_reveal(std::vector<std::filesystem::path> folders, std::uint64_t generation,
                          std::shared_ptr<const std::atomic<std::uint64_t>> counter, FolderLauncher launch,
                          Sender<WorkspaceRevealResult> results);

// The status text of a current result; none for a superseded one.
[[nodiscard]] std::optional<std::string> workspace_reveal_report(const WorkspaceRevealResult& result,
                                                                 std::uint64_t current_generation);

}  // namespace quillmark
