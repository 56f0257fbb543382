/*
 * Finds out in the background which recent paths still exist, without letting a hung file system
 * block the caller. A request goes into a one-slot mailbox; the worker takes it, probes each path
 * on a helper thread with a timeout, and sends one reply for a completed request. Generation
 * numbers let the worker drop a request once a newer one is posted. A stop closes the mailbox to
 * wake the worker, and helper threads still running are passed to a list that outlives it.
 */
#include "quillmark/files/recent_file_probe.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "quillmark/files/sliced_wait.hpp"

namespace quillmark {

namespace {

using ProbeResult = std::optional<std::error_code>;

// The result is an error, so an empty one means the path exists. Only "no such file or directory"
// proves a path missing; other errors, such as denied access, leave it unknown.
RecentPathState state_of(const ProbeResult& result) {
    if (!result) return RecentPathState::exists;
    return *result == std::errc::no_such_file_or_directory ? RecentPathState::missing : RecentPathState::unknown;
}

void serve_probe_requests(RecentProbeMailbox& mailbox, Sender<RecentProbeReplyCell>& replies,
                          const RecentProbeConfig& config, const Clock& clock,
                          const std::shared_ptr<const PathProbe>& probe, const std::stop_token& stop,
                          LingeringThreads& abandoned) {
    while (std::optional<RecentProbeRequest> request = mailbox.take()) {
        const std::uint64_t generation = request->generation;
        // Compared afresh on each call, so a post made during a slow probe is noticed in the
        // middle of the request.
        const auto superseded = [&] { return mailbox.generation() != generation; };
        RecentProbeReply reply{{}, generation};
        bool cut_short = false;
        for (auto& path : request->paths) {
            if (stop.stop_requested()) return;
            if (superseded()) {
                cut_short = true;
                break;
            }
            (void)abandoned.join_ended();
            RecentPathState state = RecentPathState::unknown;
            // Caps the threads stuck in system calls. Once the cap is reached, paths are reported
            // as unknown without being tried, until some of those threads end.
            if (abandoned.size() < config.max_abandoned) {
                // The system call cannot be cut short; its thread is left to end by itself.
                std::function<ProbeResult(std::stop_token)> job = [probe, path](std::stop_token) {
                    // The job owns a copy of the path and a share of the probe, because it may
                    // still be running after this loop has moved on.
                    return (*probe)(path);
                };
                auto outcome =
                    run_job_in_slices<ProbeResult>(std::string(recent_path_probe_thread_name), std::move(job), clock,
                                                   config.timeout, config.wait_slice, stop, superseded, abandoned);
                if (outcome) {
                    if (auto* done = std::get_if<ProbeResult>(&*outcome)) {
                        // A stopped wait gives up the whole request, while any other end without a
                        // result leaves just this path unknown.
                        state = state_of(*done);
                    } else if (std::get<SlicedWaitEnd>(*outcome) == SlicedWaitEnd::stopped) {
                        cut_short = true;
                        break;
                    }
                }
            }
            reply.results.emplace_back(std::move(path), state);
        }
        if (stop.stop_requested()) return;
        // A partial or outdated reply is not sent; the loop goes back to the mailbox for the next
        // request.
        if (cut_short || superseded()) continue;
        if (!replies.send(make_take_once(std::move(reply)))) return;
    }
}

void run_probe(const std::shared_ptr<RecentProbeMailbox>& mailbox, Sender<RecentProbeReplyCell> replies,
               const RecentProbeConfig& config, const Clock& clock, const std::shared_ptr<const PathProbe>& probe,
               const std::stop_token& stop, LingeringThreads& lingering) {
    // The worker may be asleep in take(), which does not watch the stop token, so the callback
    // closes the mailbox to wake it.
    const std::stop_callback wake_on_stop(stop, [&mailbox] { mailbox->close(); });
    LingeringThreads abandoned;
    serve_probe_requests(*mailbox, replies, config, clock, probe, stop, abandoned);
    (void)abandoned.join_ended();
    lingering.take_all(abandoned);
}

}  // namespace

std::uint64_t RecentProbeMailbox::post(std::vector<std::filesystem::path> paths) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        // fetch_add returns the old value, hence the + 1. Number and slot change under one lock,
        // so a waiting request carries the number of the latest post.
        generation = generation_.fetch_add(1) + 1;
        // Replaces a request that was not yet taken, so the worker skips straight to the newest.
        slot_ = RecentProbeRequest{std::move(paths), generation};
    }
    ready_.notify_one();
    return generation;
}

std::optional<RecentProbeRequest> RecentProbeMailbox::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return slot_.has_value() || closed_; });
    // The wait ended with an empty slot, so the mailbox is closed; this ends the worker's loop.
    if (!slot_) return std::nullopt;
    std::optional<RecentProbeRequest> taken = std::move(slot_);
    // A moved-from optional still holds a value, so without the reset the next take() would return
    // an emptied request at once.
    slot_.reset();
    return taken;
}

void RecentProbeMailbox::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        slot_.reset();
    }
    ready_.notify_all();
}

// stat follows symbolic links, so a link whose target is gone is reported as an error.
std::optional<std::error_code> probe_path_exists(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::error_code(errno, std::generic_category());
    return std::nullopt;
}

RecentProbeParts make_recent_file_probe(const RecentProbeConfig& config, const Clock& clock,
                                        std::shared_ptr<LingeringThreads> lingering, PathProbe probe) {
    auto mailbox = std::make_shared<RecentProbeMailbox>();
    auto [sender, receiver] = make_channel<RecentProbeReplyCell>(config.reply_capacity);
    auto shared_probe = std::make_shared<const PathProbe>(std::move(probe));
    auto holder = std::make_shared<Sender<RecentProbeReplyCell>>(std::move(sender));
    // std::function needs a copyable callable, which is why the sender sits behind a shared
    // pointer. It is moved out on the first run, so the body is good for one run only. The clock
    // is held by reference and must outlive the body.
    std::function<void(std::stop_token)> body = [mailbox, holder, config, &clock, shared_probe,
                                                 lingering = std::move(lingering)](std::stop_token stop) {
        run_probe(mailbox, std::move(*holder), config, clock, shared_probe, stop, *lingering);
    };
    return RecentProbeParts{std::move(mailbox), std::move(receiver), std::move(body)};
}

}  // namespace quillmark
