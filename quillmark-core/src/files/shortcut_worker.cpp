/*
 * Runs shortcut inspections and folder openings away from the caller and turns each way a job can
 * end into one ShortcutReply. A request goes from the handle's bounded queue to the coordinator,
 * which calls answer_shortcut_request; that runs the operation as a job with a time limit and maps
 * its end to an error kind. The id given out on submission comes back in the reply, which is how a
 * caller matches the two. The detached program starter and the confirmed folder opener are free
 * functions that make no use of the worker.
 */
#include "quillmark/files/shortcut_worker.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "quillmark/base/io_error.hpp"
#include "quillmark/files/sliced_wait.hpp"

namespace quillmark {

namespace {

using Error = ShortcutInspectionError;
using ErrorKind = ShortcutInspectionError::Kind;

ShortcutResult outcome_result(std::expected<JobOutcome<ShortcutResult>, std::string> outcome) {
    // A thread the system refuses is the same to the user as a full worker.
    if (!outcome) return std::unexpected(Error{ErrorKind::busy});
    // The job ran to its end, so its own result, value or error, passes through unchanged; the
    // other alternative only tells why the waiting stopped.
    if (auto* done = std::get_if<ShortcutResult>(&*outcome)) return std::move(*done);
    switch (std::get<SlicedWaitEnd>(*outcome)) {
        case SlicedWaitEnd::stopped:
            return std::unexpected(Error{ErrorKind::cancelled});
        case SlicedWaitEnd::timed_out:
            return std::unexpected(Error{ErrorKind::timed_out});
        case SlicedWaitEnd::vanished:
            break;
    }
    return std::unexpected(Error{ErrorKind::busy});
}

ShortcutResult run_operation(const ShortcutOperations& operations, const std::filesystem::path& path,
                             ShortcutOperationKind kind) {
    if (kind == ShortcutOperationKind::inspect) {
        auto inspected = operations.inspect(path);
        if (!inspected) return std::unexpected(inspected.error());
        return std::optional<ShortcutInspection>(std::move(*inspected));
    }
    // True means the folder was not opened, the same sense as open_confirmed_shortcut_folder, so
    // this branch is the failure.
    if (operations.open_confirmed_folder(path)) return std::unexpected(Error{ErrorKind::confirmed_folder_gone});
    return std::optional<ShortcutInspection>();
}

ShortcutReply answer_shortcut_request(ShortcutRequest request, const FileIoWorkerConfig& config, const Clock& clock,
                                      const std::shared_ptr<const ShortcutOperations>& operations,
                                      const std::stop_token& stop, LingeringThreads& abandoned) {
    ShortcutResult result = std::unexpected(Error{ErrorKind::cancelled});
    const CancelFlag cancel = request.cancel;
    // Cancellation is tested before the count of abandoned threads, so a request dropped while
    // queued is answered as cancelled even when the worker is full.
    if (cancel.is_cancelled()) {
        result = std::unexpected(Error{ErrorKind::cancelled});
    } else if (abandoned.size() >= config.max_abandoned) {
        result = std::unexpected(Error{ErrorKind::busy});
    } else {
        // The job owns its copies of the path and kind and a share of the operations, because a
        // thread that is given up on may still be running after this call returns.
        std::function<ShortcutResult(std::stop_token)> job = [operations, path = request.path,
                                                              kind = request.kind](std::stop_token) {
            return run_operation(*operations, path, kind);
        };
        result = outcome_result(run_job_in_slices<ShortcutResult>(
            std::string(shortcut_operation_thread_name), std::move(job), clock, config.timeout, config.wait_slice, stop,
            [&cancel] { return cancel.is_cancelled(); }, abandoned));
    }
    return ShortcutReply{std::move(request.path), std::move(result), request.request_id, request.kind};
}

}  // namespace

std::expected<void, std::string> start_program_detached(const std::string& program,
                                                        const std::vector<std::string>& arguments) {
    // Everything the children use is prepared before forking.
    std::vector<std::string> owned;
    owned.reserve(arguments.size() + 1);
    owned.push_back(program);
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers aim into the strings of owned, so owned must not change from here until the
    // exec.
    for (auto& text : owned) argv.push_back(text.data());
    argv.push_back(nullptr);
    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(io_error_text(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return std::unexpected(io_error_text(error));
    }
    if (child == 0) {
        // The intermediate child exits at once, so the program is not ours to wait for.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execvp(argv[0], argv.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    // Waits until the program has started or failed to. The read ends with no bytes once every
    // write end is closed, which is why this process closed its own copy before; a failed fork or
    // exec delivers the error number instead.
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        return std::unexpected("could not start " + program + ": " + io_error_text(error));
    }
    return {};
}

bool open_confirmed_shortcut_folder(const std::filesystem::path& path, const ProgramStarter& start) {
    std::error_code ec;
    const auto followed = std::filesystem::status(path, ec);
    // True reports a refusal here and below. The first query follows links and the second does
    // not, so a link that leads to a folder passes the first test and is stopped by the second.
    if (ec || !std::filesystem::is_directory(followed)) return true;
    const auto own = std::filesystem::symlink_status(path, ec);
    if (ec || std::filesystem::is_symlink(own)) return true;
    return !start("xdg-open", {path.string()});
}

std::expected<std::uint64_t, ShortcutInspectionError> ShortcutWorkerHandle::submit_shortcut_request(
    std::filesystem::path path, ShortcutOperationKind kind, CancelFlag cancel) {
    if (!counter_) return std::unexpected(Error{ErrorKind::busy});
    // fetch_add gives the old value, so the first id is 1. A request the queue refuses still uses
    // up its number, so ids are unique but may have gaps.
    const std::uint64_t id = counter_->fetch_add(1, std::memory_order_relaxed) + 1;
    if (requests_.try_send(ShortcutRequest{std::move(path), std::move(cancel), id, kind}) != TrySend::ok) {
        return std::unexpected(Error{ErrorKind::busy});
    }
    return id;
}

ShortcutWorkerParts make_shortcut_worker(const FileIoWorkerConfig& config, const Clock& clock,
                                         std::shared_ptr<LingeringThreads> lingering, ShortcutOperations operations) {
    auto shared_operations = std::make_shared<const ShortcutOperations>(std::move(operations));
    // The clock is held by reference and must outlive the returned body; config is copied and the
    // operations are shared.
    auto coordinator = make_sliced_coordinator<ShortcutRequest, ShortcutReply>(
        config.capacity, std::move(lingering),
        [config, &clock, shared_operations](ShortcutRequest request, const std::stop_token& stop,
                                            LingeringThreads& abandoned) {
            return answer_shortcut_request(std::move(request), config, clock, shared_operations, stop, abandoned);
        });
    return ShortcutWorkerParts{
        ShortcutWorkerHandle(std::move(coordinator.requests), std::make_shared<std::atomic<std::uint64_t>>(0)),
        std::move(coordinator.replies), std::move(coordinator.body)};
}

}  // namespace quillmark
