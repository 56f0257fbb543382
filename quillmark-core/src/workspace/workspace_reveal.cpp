/*
 * Opens workspace folders in an external file manager and reports how that went.
 * file_manager_launcher returns a callable that starts one child process per folder;
 * run_workspace_reveal calls it for each folder in turn and sends a single result. A generation
 * number links a run to the request behind it: a changed counter stops further launches, and the
 * report for an outdated result is withheld.
 */
#include "quillmark/workspace/workspace_reveal.hpp"

#include <sys/wait.h>

#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "quillmark/base/child_process.hpp"

namespace fs = std::filesystem;

namespace quillmark {

namespace {

// Children started and not yet reaped; reaped without blocking as later ones start and when the
// launcher goes, so a file manager that never ends holds up nothing.
struct StartedViewers {
    std::mutex mutex;
    std::vector<pid_t> pids;

    void reap() {
        std::lock_guard lock(mutex);
        // With WNOHANG, waitpid returns 0 while the child still runs, so that pid is kept. A pid
        // means it has ended and been reaped, and -1 means there is nothing to wait for; both
        // leave the list.
        std::erase_if(pids, [&](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }
    ~StartedViewers() { reap(); }
};

}  // namespace

FolderLauncher file_manager_launcher(std::string program) {
    // Shared ownership gives copies of the launcher one list of children, and the last copy to go
    // does the final reaping.
    auto started = std::make_shared<StartedViewers>();
    return [program = std::move(program), started](const fs::path& folder) -> std::optional<std::string> {
        started->reap();
        // An absolute path begins with a slash, so the argument cannot start with a dash and look
        // like an option.
        if (!folder.is_absolute()) return "not an absolute folder: " + folder.string();
        ChildCommand command = child_command_without_secrets(program);
        command.arguments = {folder.string()};
        auto child = start_child(command, ChildStart{});
        if (!child) return std::string(std::strerror(child.error()));
        std::lock_guard lock(started->mutex);
        // Recorded only after a successful start. Success means the program was launched, not that
        // it has shown the folder.
        started->pids.push_back(child->pid);
        return std::nullopt;
    };
}

void run_workspace_reveal(std::vector<fs::path> folders, std::uint64_t generation,
                          std::shared_ptr<const std::atomic<std::uint64_t>> counter, FolderLauncher launch,
                          Sender<WorkspaceRevealResult> results) {
    WorkspaceRevealResult result;
    result.generation = generation;
    for (std::size_t i = 0; i < folders.size() && i < workspace_reveal_limit; ++i) {
        // A newer request stops the remaining launches, but the counts so far are still sent.
        if (counter->load() != generation) break;
        if (auto error = launch(folders[i])) {
            ++result.failed;
            // Later failures overwrite earlier ones, so the report shows the last error beside the
            // number of failures.
            result.error = std::move(error);
        } else {
            ++result.opened;
        }
    }
    results.send(std::move(result));
}

std::optional<std::string> workspace_reveal_report(const WorkspaceRevealResult& result,
                                                   std::uint64_t current_generation) {
    // Nothing is returned for an outdated run, so its text cannot replace that of a newer one.
    if (result.generation != current_generation) return std::nullopt;
    if (result.failed != 0) {
        return fmt::format("Opened {} workspace folder(s); {} failed: {}", result.opened, result.failed,
                           result.error.value_or(""));
    }
    return fmt::format("Opened {} workspace folder{}", result.opened, result.opened == 1 ? "" : "s");
}

}  // namespace quillmark
