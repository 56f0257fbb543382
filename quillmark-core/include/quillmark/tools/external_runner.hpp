// Running a planned external command on a worker thread, never through a shell. Capture mode
// reads both output streams (1 MiB kept each, the rest drained) and ends the process at its time
// limit, posting one result at the end; monitor mode watches it until it ends or is asked to
// stop. Every child leads its own process group, and ending a run ends the group: SIGTERM, then
// SIGKILL once the leader is gone or its grace is over. Readers get a grace of their own once the
// process is gone, so a grandchild that holds the pipes cannot keep a run from reporting. Every
// worker and reader thread is joined: the exit ends capture-mode runs too, so none outlives the
// editor unwatched.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "quillmark/concurrency/clock.hpp"
#include "quillmark/tools/command_variables.hpp"

namespace quillmark {

inline constexpr std::size_t captured_stream_limit = 1'048'576;
inline constexpr std::size_t output_read_size = 8192;

struct RunnerLimits {
    Duration time_limit = std::chrono::seconds(30);  // capture mode
    Duration kill_grace = std::chrono::seconds(2);   // from SIGTERM to SIGKILL at the time limit
    // A stop the user asked for ends the group at once; a leader that ignores SIGTERM gets no more.
    Duration stop_grace = std::chrono::milliseconds(250);
    Duration reader_grace = std::chrono::seconds(2);
    Duration poll_interval = std::chrono::milliseconds(20);
};

struct PipeCapture {
    std::string text;
    bool truncated = false;
};

struct CapturedRun {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // none when a signal ended the process
    bool success = false;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    bool timed_out = false;  // still running at the time limit, or at the exit
    std::int64_t time_limit_seconds = 30;
};

struct MonitoredRun {
    std::optional<std::int32_t> exit_code;
    std::uint32_t process_id = 0;
    bool success = false;
    bool stopped = false;
};

struct ExternalCommandStarted {
    std::string label;
    std::uint32_t process_id = 0;
};
struct ExternalCommandFinished {
    std::string label;
    std::uint64_t operation_id = 0;
    std::variant<MonitoredRun, std::string> result;  // or the error text
};
struct ExternalCommandCaptured {
    std::string label;
    std::variant<CapturedRun, std::string> result;  // or the error text
};
using ExternalCommandEvent = std::variant<ExternalCommandStarted, ExternalCommandFinished, ExternalCommandCaptured>;
// Called on the run's worker thread; the window hands each event to its own thread in order.
using ExternalCommandEventSink = std::function<void(ExternalCommandEvent)>;

// Reads `fd` to its end in 8 KiB reads, keeping the first `keep` bytes as UTF-8 (bad bytes as
// U+FFFD). A readable `cancel_fd` ends it early with what it holds. The errno of a failed read.
[[nodiscard]] std::expected<PipeCapture, int> read_output_pipe(int fd, int cancel_fd,
                                                               std::size_t keep = captured_stream_limit);

// Worker bodies: the first posts exactly one Captured event (`stop` is set only by the exit);
// the second posts Started (when the process started) and then exactly one Finished, after
// calling `completed`.
void run_captured_command(const ExternalCommandPlan& plan, const ExternalCommandEventSink& sink,
                          const std::atomic<bool>& stop, const RunnerLimits& limits = {});
void run_monitored_command(const ExternalCommandPlan& plan, const ExternalCommandEventSink& sink,
                           std::uint64_t operation_id, const std::atomic<bool>& stop,
                           const std::function<void()>& completed, const RunnerLimits& limits = {});

// The runs of one window: each on a worker thread of its own, all joined by `shutdown`.
class ExternalCommandRunner {
public:
    explicit ExternalCommandRunner(ExternalCommandEventSink sink, RunnerLimits limits = {});
    ExternalCommandRunner(const ExternalCommandRunner&) = delete;
    ExternalCommandRunner& operator=(const ExternalCommandRunner&) = delete;
    ~ExternalCommandRunner();

    void start(ExternalCommandPlan plan, std::uint64_t operation_id = 0);
    // The Stop button: asks every running monitor-mode run to stop; how many were asked.
    // Capture-mode runs end by their time limit.
    std::size_t stop_monitored();
    [[nodiscard]] std::size_t running() const;
    // The exit's last word to the runs: every run is asked to stop, then each is waited for in
    // turn until `deadline` on `clock`; runs still going then end with the process. Joins nothing.
    void stop_all_and_wait(const Clock& clock, Instant deadline);
    // The exit: stops every run and joins every worker.
    void shutdown();

private:
    struct Run {
        std::thread thread;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        bool monitored = false;
    };
    void join_finished();

    ExternalCommandEventSink sink_;
    RunnerLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;  // a run has set `done`
    std::list<Run> runs_;
};

}  // namespace quillmark
