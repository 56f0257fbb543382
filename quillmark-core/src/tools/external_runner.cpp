#include "quillmark/tools/external_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "quillmark/base/child_process.hpp"
#include "quillmark/base/paths.hpp"
#include "quillmark/base/utf8.hpp"

namespace quillmark {

namespace {

using Kind = ExternalCommandError::Kind;
using std::chrono::steady_clock;

std::string system_message(int error) { return std::generic_category().message(error); }

ExternalCommandError failure(Kind kind, std::string text = {}) { return ExternalCommandError{kind, std::move(text)}; }

std::optional<std::int32_t> exit_code_of(int status) {
    if (WIFEXITED(status)) return static_cast<std::int32_t>(WEXITSTATUS(status));
    return std::nullopt;
}

std::expected<StartedChild, ExternalCommandError> start_planned(const ExternalCommandPlan& plan, bool capture) {
    if (plan.working_directory) {
        std::error_code error;
        if (!std::filesystem::is_directory(*plan.working_directory, error))
            return std::unexpected(
                failure(Kind::working_directory_missing, plain_display_text(*plan.working_directory)));
    }
    const char* search_path = std::getenv("PATH");
    const auto program = resolve_program(plan.program, search_path != nullptr ? search_path : "");
    if (!program) return std::unexpected(failure(Kind::start_failed, plan.program + ": " + system_message(ENOENT)));
    ChildCommand command = child_command_without_secrets(*program);
    command.arguments = plan.arguments;
    if (plan.working_directory) command.working_directory = plan.working_directory->native();
    const ChildStream stream = capture ? ChildStream::pipe : ChildStream::null_device;
    auto child = start_child(command, {.output = stream, .error = stream, .own_process_group = true});
    if (!child)
        return std::unexpected(failure(Kind::start_failed, plan.program + ": " + system_message(child.error())));
    return std::move(*child);
}

// Ends the whole group: SIGTERM, then SIGKILL once the leader has had its grace, so members
// that ignore SIGTERM go too. The leader's wait status, or the errno of a failed wait.
std::expected<int, int> end_process_group(pid_t pid, Duration grace) {
    signal_process_group(pid, SIGTERM);
    auto status = wait_child_until(pid, steady_clock::now() + grace);
    signal_process_group(pid, SIGKILL);
    if (!status) status = wait_child_until(pid, steady_clock::now() + grace);
    if (status) return *status;
    const auto polled = poll_child(pid);
    if (!polled) return std::unexpected(polled.error());
    if (*polled) return **polled;
    return std::unexpected(ETIMEDOUT);
}

// A killed group whose leader is reaped within a bounded wait; used on the failure paths.
void kill_group(pid_t pid, Duration grace) {
    signal_process_group(pid, SIGKILL);
    (void)wait_child_until(pid, steady_clock::now() + grace);
}

// One pipe reader thread, waited for with a deadline.
class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { join(); }

    void start(int fd, int cancel_fd) {
        thread_ = std::thread([this, fd, cancel_fd] {
            // A reader woken by the writer's output would otherwise preempt the writer on its own
            // processor and keep it from writing while the pipe drains; as a batch thread it runs
            // once the writer pauses or another processor is free. Its share of time is unchanged.
            const sched_param normal{};
            (void)::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &normal);
            std::optional<std::expected<PipeCapture, int>> result;
            try {
                result = read_output_pipe(fd, cancel_fd);
            } catch (...) {  // an allocation that failed: reported as a reader that stopped
            }
            const std::lock_guard lock(mutex_);
            result_ = std::move(result);
            done_ = true;
            cv_.notify_all();
        });
    }
    bool wait_until(steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return cv_.wait_until(lock, deadline, [&] { return done_; });
    }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // After join: none when the reader ended without a result.
    std::optional<std::expected<PipeCapture, int>> take() { return std::move(result_); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::optional<std::expected<PipeCapture, int>> result_;
};

// Lets both readers go: they stop at once with what they hold.
void cancel_readers(const UniqueFd& cancel) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(cancel.get(), &one, sizeof one);
}

std::expected<PipeCapture, ExternalCommandError> reader_result(Reader& reader) {
    auto result = reader.take();
    if (!result) return std::unexpected(failure(Kind::reader_stopped));
    if (!*result) return std::unexpected(failure(Kind::read_failed, system_message(result->error())));
    return std::move(**result);
}

}  // namespace

std::expected<PipeCapture, int> read_output_pipe(int fd, int cancel_fd, std::size_t keep) {
    // Reads without blocking while data flows and waits in poll only when the pipe is empty, so a
    // fast writer costs one read per 8 KiB; the cancel descriptor is still looked at regularly,
    // so even a writer that never pauses cannot keep the reader past its grace.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return std::unexpected(errno);
    // A larger pipe lets a fast writer go on while the reader catches up, instead of waking it
    // for every few kilobytes; at half a megabyte it still fits a processor's own cache, so the
    // writer's copies into it stay cheap. Where the system refuses, the default size serves.
    constexpr int pipe_size = 512 * 1024;
    (void)::fcntl(fd, F_SETPIPE_SZ, pipe_size);
    const auto cancelled = [&](int timeout_ms) {
        pollfd ready[2] = {{fd, POLLIN, 0}, {cancel_fd, POLLIN, 0}};
        const int count = ::poll(ready, cancel_fd >= 0 ? 2 : 1, timeout_ms);
        return count > 0 && cancel_fd >= 0 && ready[1].revents != 0;
    };
    constexpr int reads_between_looks = 16;
    std::string kept;
    bool truncated = false;
    char buffer[output_read_size];
    UniqueFd null_device(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    for (int reads = 0;; ++reads) {
        if (reads % reads_between_looks == reads_between_looks - 1 && cancelled(0)) break;
        // Once the kept text is full, the rest goes to the null device inside the kernel.
        const bool draining = kept.size() == keep && null_device.valid();
        const ssize_t got = draining ? ::splice(fd, nullptr, null_device.get(), nullptr, captured_stream_limit,
                                                SPLICE_F_MOVE | SPLICE_F_NONBLOCK)
                                     : ::read(fd, buffer, sizeof buffer);
        if (got < 0 && draining && errno == EINVAL) {
            null_device.reset();  // a system that cannot splice here drains by reading
            continue;
        }
        if (got > 0 && draining) {
            truncated = true;
            continue;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (cancelled(-1)) break;
                continue;
            }
            if (errno == EPIPE) break;
            return std::unexpected(errno);
        }
        if (got == 0) break;
        const std::size_t room = keep - kept.size();
        const auto size = static_cast<std::size_t>(got);
        if (size > room) truncated = true;
        // Beyond the limit the pipe is still drained, so the process never blocks on it.
        kept.append(buffer, std::min(size, room));
    }
    return PipeCapture{utf8_lossy(kept), truncated};
}

void run_captured_command(const ExternalCommandPlan& plan, const ExternalCommandEventSink& sink,
                          const std::atomic<bool>& stop, const RunnerLimits& limits) {
    const auto post_error = [&](const ExternalCommandError& error) {
        sink(ExternalCommandCaptured{plan.name, external_command_error_text(error)});
    };
    auto child = start_planned(plan, true);
    if (!child) return post_error(child.error());
    const pid_t pid = child->pid;
    if (!child->output.valid() || !child->error.valid()) {
        kill_group(pid, limits.kill_grace);
        return post_error(failure(Kind::pipes_missing));
    }
    const UniqueFd cancel(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!cancel.valid()) {
        const int error = errno;
        kill_group(pid, limits.kill_grace);
        return post_error(failure(Kind::read_failed, system_message(error)));
    }
    Reader output;
    Reader errors;
    try {
        output.start(child->output.get(), cancel.get());
        errors.start(child->error.get(), cancel.get());
    } catch (const std::system_error&) {
        kill_group(pid, limits.kill_grace);
        cancel_readers(cancel);
        return post_error(failure(Kind::reader_stopped));
    }

    const auto deadline = steady_clock::now() + limits.time_limit;
    bool timed_out = false;
    std::optional<int> status;
    std::optional<ExternalCommandError> problem;
    for (;;) {
        status = wait_child_until(pid, std::min(deadline, steady_clock::now() + limits.poll_interval));
        if (status) break;
        const auto polled = poll_child(pid);
        if (!polled) {
            problem = failure(Kind::inspect_failed, system_message(polled.error()));
            kill_group(pid, limits.kill_grace);
            break;
        }
        if (*polled) {
            status = **polled;
            break;
        }
        // Only the exit sets the flag: it ends the run at once, as its time limit would.
        const bool exiting = stop.load();
        if (exiting || steady_clock::now() >= deadline) {
            timed_out = true;
            const auto ended = end_process_group(pid, exiting ? limits.stop_grace : limits.kill_grace);
            if (!ended)
                problem = failure(Kind::inspect_failed, system_message(ended.error()));
            else
                status = *ended;
            break;
        }
    }

    // Whatever still holds the pipes (a grandchild) gets the grace, then the readers stop.
    const auto reader_deadline = steady_clock::now() + limits.reader_grace;
    const bool output_done = output.wait_until(reader_deadline);
    const bool errors_done = errors.wait_until(reader_deadline);
    if (!output_done || !errors_done) cancel_readers(cancel);
    output.join();
    errors.join();
    child->output.reset();
    child->error.reset();
    if (problem) return post_error(*problem);

    auto out = reader_result(output);
    if (!out) return post_error(out.error());
    auto err = reader_result(errors);
    if (!err) return post_error(err.error());
    CapturedRun run;
    run.stdout_text = std::move(out->text);
    run.stdout_truncated = out->truncated;
    run.stderr_text = std::move(err->text);
    run.stderr_truncated = err->truncated;
    run.exit_code = status ? exit_code_of(*status) : std::nullopt;
    run.timed_out = timed_out;
    run.success = !timed_out && run.exit_code == 0;
    run.time_limit_seconds = std::chrono::duration_cast<std::chrono::seconds>(limits.time_limit).count();
    sink(ExternalCommandCaptured{plan.name, std::move(run)});
}

void run_monitored_command(const ExternalCommandPlan& plan, const ExternalCommandEventSink& sink,
                           std::uint64_t operation_id, const std::atomic<bool>& stop,
                           const std::function<void()>& completed, const RunnerLimits& limits) {
    const auto finish = [&](std::variant<MonitoredRun, std::string> result) {
        if (completed) completed();
        sink(ExternalCommandFinished{plan.name, operation_id, std::move(result)});
    };
    auto child = start_planned(plan, false);
    if (!child) return finish(external_command_error_text(child.error()));
    const pid_t pid = child->pid;
    sink(ExternalCommandStarted{plan.name, static_cast<std::uint32_t>(pid)});
    MonitoredRun run;
    run.process_id = static_cast<std::uint32_t>(pid);
    for (;;) {
        auto status = wait_child_until(pid, steady_clock::now() + limits.poll_interval);
        // The process is looked at before the flag: one that has ended is reported as ended.
        if (!status) {
            const auto polled = poll_child(pid);
            if (!polled) {
                kill_group(pid, limits.kill_grace);
                return finish(
                    external_command_error_text(failure(Kind::inspect_failed, system_message(polled.error()))));
            }
            status = *polled;
        }
        if (status) {
            run.exit_code = exit_code_of(*status);
            run.success = run.exit_code == 0;
            break;
        }
        if (stop.load()) {
            const auto ended = end_process_group(pid, limits.stop_grace);
            if (!ended)
                return finish(
                    external_command_error_text(failure(Kind::inspect_failed, system_message(ended.error()))));
            run.exit_code = exit_code_of(*ended);
            run.stopped = true;
            break;
        }
    }
    finish(run);
}

ExternalCommandRunner::ExternalCommandRunner(ExternalCommandEventSink sink, RunnerLimits limits)
    : sink_(std::move(sink)), limits_(limits) {}

ExternalCommandRunner::~ExternalCommandRunner() { shutdown(); }

void ExternalCommandRunner::join_finished() {
    for (auto run = runs_.begin(); run != runs_.end();) {
        if (run->done.load()) {
            run->thread.join();
            run = runs_.erase(run);
        } else {
            ++run;
        }
    }
}

void ExternalCommandRunner::start(ExternalCommandPlan plan, std::uint64_t operation_id) {
    const std::lock_guard lock(mutex_);
    join_finished();
    Run& run = runs_.emplace_back();
    const std::string label = plan.name;
    const bool capture = plan.capture;
    run.monitored = !capture;
    try {
        run.thread = std::thread([this, &run, plan = std::move(plan), operation_id] {
            if (plan.capture)
                run_captured_command(plan, sink_, run.stop, limits_);
            else
                run_monitored_command(plan, sink_, operation_id, run.stop, {}, limits_);
            {
                const std::lock_guard done_lock(mutex_);
                run.done = true;
            }
            finished_.notify_all();
        });
    } catch (const std::system_error& error) {
        runs_.pop_back();
        const std::string text = external_command_error_text(
            failure(Kind::start_failed, label + ": " + system_message(error.code().value())));
        if (capture)
            sink_(ExternalCommandCaptured{label, text});
        else
            sink_(ExternalCommandFinished{label, operation_id, text});
    }
}

std::size_t ExternalCommandRunner::stop_monitored() {
    const std::lock_guard lock(mutex_);
    std::size_t asked = 0;
    for (Run& run : runs_) {
        if (!run.monitored || run.done.load()) continue;
        run.stop = true;
        ++asked;
    }
    return asked;
}

std::size_t ExternalCommandRunner::running() const {
    const std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const Run& run : runs_) count += run.done.load() ? 0 : 1;
    return count;
}

void ExternalCommandRunner::stop_all_and_wait(const Clock& clock, Instant deadline) {
    std::vector<const Run*> runs;
    {
        const std::lock_guard lock(mutex_);
        for (Run& run : runs_) {
            run.stop = true;
            runs.push_back(&run);
        }
    }
    const ClockWatch watch = clock.watch(mutex_, finished_);
    std::unique_lock lock(mutex_);
    for (const Run* run : runs) {
        while (!run->done.load()) {
            if (clock.now() >= deadline) return;
            clock.wait_until(lock, finished_, deadline);
        }
    }
}

void ExternalCommandRunner::shutdown() {
    std::list<Run> runs;
    {
        const std::lock_guard lock(mutex_);
        for (Run& run : runs_) run.stop = true;
        runs.splice(runs.end(), runs_);
    }
    for (Run& run : runs) run.thread.join();
}

}  // namespace quillmark
