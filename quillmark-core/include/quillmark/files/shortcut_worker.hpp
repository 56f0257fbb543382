// The shortcut worker: every Windows-shortcut inspection and every reveal of a confirmed shortcut
// folder goes through one long-lived coordinator thread ("quillmark-shortcut-coordinator") that runs
// one operation at a time on a short-lived "quillmark-shortcut-operation" thread, waits for it in
// slices under the file worker's limits and sends exactly one reply per request, in a take-once
// cell. Operations that hang are abandoned, never killed; while too many still run, new requests
// are answered `busy`. Submission never blocks the window thread; request ids come from the
// worker's own counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/files/file_io_worker.hpp"
#include "quillmark/files/shortcut_inspection.hpp"
#include "quillmark/files/take_once.hpp"

namespace quillmark {

enum class ShortcutOperationKind : std::uint8_t { inspect = 0, open_confirmed_folder = 1 };

struct ShortcutRequest {
    std::filesystem::path path;  // the shortcut, or the confirmed folder
    CancelFlag cancel;
    std::uint64_t request_id = 0;
    ShortcutOperationKind kind = ShortcutOperationKind::inspect;
};

// An inspection carries its `ShortcutInspection`; a confirmed folder succeeds with none.
using ShortcutResult = std::expected<std::optional<ShortcutInspection>, ShortcutInspectionError>;

struct ShortcutReply {
    std::filesystem::path path;
    ShortcutResult result;
    std::uint64_t request_id = 0;
    ShortcutOperationKind kind = ShortcutOperationKind::inspect;
};

using ShortcutReplyCell = std::shared_ptr<TakeOnce<ShortcutReply>>;

// Starts a program with its arguments, without a shell and without waiting for it; the error says
// why it could not start.
using ProgramStarter =
    std::function<std::expected<void, std::string>(const std::string& program, const std::vector<std::string>& args)>;
[[nodiscard]] std::expected<void, std::string> start_program_detached(const std::string& program,
                                                                      const std::vector<std::string>& arguments);

// Checks again that the path is a folder and not a symbolic link, then reveals it with the
// platform opener ("xdg-open", the path as its one argument). True means failure.
[[nodiscard]] bool open_confirmed_shortcut_folder(const std::filesystem::path& path,
                                                  const ProgramStarter& start = start_program_detached);

// The two operations the coordinator runs; tests replace them.
struct ShortcutOperations {
    std::function<std::expected<ShortcutInspection, ShortcutInspectionError>(const std::filesystem::path&)> inspect =
        [](const std::filesystem::path& path) { return inspect_shortcut(path); };
    std::function<bool(const std::filesystem::path&)> open_confirmed_folder = [](const std::filesystem::path& path) {
        return open_confirmed_shortcut_folder(path);
    };
};

// The window thread's end of the worker; copies share the request-id counter.
class ShortcutWorkerHandle {
public:
    ShortcutWorkerHandle() = default;
    ShortcutWorkerHandle(Sender<ShortcutRequest> requests, std::shared_ptr<std::atomic<std::uint64_t>> counter)
        : requests_(std::move(requests)), counter_(std::move(counter)) {}

    // Takes the next request id (used up even when the send fails) and queues the request without
    // waiting; `busy` when the queue is full or the coordinator has ended.
    [[nodiscard]] std::expected<std::uint64_t, ShortcutInspectionError> submit_shortcut_request(
        std::filesystem::path path, ShortcutOperationKind kind, CancelFlag cancel);

private:
    Sender<ShortcutRequest> requests_;
    std::shared_ptr<std::atomic<std::uint64_t>> counter_;
};

struct ShortcutWorkerParts {
    ShortcutWorkerHandle handle;
    Receiver<ShortcutReplyCell> replies;
    // Run on a thread named "quillmark-shortcut-coordinator"; ends when every handle is gone, when
    // nobody takes replies any more, or when told to stop. The clock must outlive it.
    std::function<void(std::stop_token)> coordinator;
};

inline constexpr std::string_view shortcut_coordinator_thread_name = "quillmark-shortcut-coordinator";
inline constexpr std::string_view shortcut_operation_thread_name = "quillmark-shortcut-operation";
// What the program reports when the coordinator's thread cannot start.
inline constexpr std::string_view shortcut_coordinator_start_failure = "failed to start shortcut coordinator: ";

// Operations still running when the coordinator ends go to `lingering`.
[[nodiscard]] ShortcutWorkerParts make_shortcut_worker(const FileIoWorkerConfig& config, const Clock& clock,
                                                       std::shared_ptr<LingeringThreads> lingering,
                                                       ShortcutOperations operations = {});

}  // namespace quillmark
