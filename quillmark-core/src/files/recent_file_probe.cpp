#include "quillmark/files/recent_file_probe.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "quillmark/files/sliced_wait.hpp"

namespace quillmark {

namespace {

using ProbeResult = std::optional<std::error_code>;

RecentPathState state_of(const ProbeResult& result) {
    if (!result) return RecentPathState::exists;
    return *result == std::errc::no_such_file_or_directory ? RecentPathState::missing : RecentPathState::unknown;
}

void run_probe(const std::shared_ptr<RecentProbeMailbox>& mailbox, Sender<RecentProbeReplyCell> replies,
               RecentProbeConfig config, const Clock& clock, const std::shared_ptr<const PathProbe>& probe) {
    AbandonedJobs<ProbeResult> abandoned;
    while (std::optional<RecentProbeRequest> request = mailbox->take()) {
        const std::uint64_t generation = request->generation;
        const auto superseded = [&] { return mailbox->generation() != generation; };
        RecentProbeReply reply{{}, generation};
        bool cut_short = false;
        for (auto& path : request->paths) {
            if (superseded()) {
                cut_short = true;
                break;
            }
            abandoned.prune();
            RecentPathState state = RecentPathState::unknown;
            if (abandoned.size() < config.max_abandoned) {
                std::function<ProbeResult()> job = [probe, path] { return (*probe)(path); };
                auto outcome =
                    run_job_in_slices<ProbeResult>(std::string(recent_path_probe_thread_name), std::move(job), clock,
                                                   config.timeout, config.wait_slice, superseded, abandoned);
                if (outcome) {
                    if (auto* done = std::get_if<ProbeResult>(&*outcome)) {
                        state = state_of(*done);
                    } else if (std::get<SlicedWaitEnd>(*outcome) == SlicedWaitEnd::stopped) {
                        cut_short = true;
                        break;
                    }
                }
            }
            reply.results.emplace_back(std::move(path), state);
        }
        if (cut_short || superseded()) continue;
        if (!replies.send(make_take_once(std::move(reply)))) return;
    }
}

}  // namespace

std::uint64_t RecentProbeMailbox::post(std::vector<std::filesystem::path> paths) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_.fetch_add(1) + 1;
        slot_ = RecentProbeRequest{std::move(paths), generation};
    }
    ready_.notify_one();
    return generation;
}

std::optional<RecentProbeRequest> RecentProbeMailbox::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return slot_.has_value() || closed_; });
    if (!slot_) return std::nullopt;
    std::optional<RecentProbeRequest> taken = std::move(slot_);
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

std::optional<std::error_code> probe_path_exists(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::error_code(errno, std::generic_category());
    return std::nullopt;
}

RecentProbeParts make_recent_file_probe(const RecentProbeConfig& config, const Clock& clock, PathProbe probe) {
    auto mailbox = std::make_shared<RecentProbeMailbox>();
    auto [sender, receiver] = make_channel<RecentProbeReplyCell>(config.reply_capacity);
    auto shared_probe = std::make_shared<const PathProbe>(std::move(probe));
    auto holder = std::make_shared<Sender<RecentProbeReplyCell>>(std::move(sender));
    std::function<void()> body = [mailbox, holder, config, &clock, shared_probe] {
        run_probe(mailbox, std::move(*holder), config, clock, shared_probe);
    };
    return RecentProbeParts{std::move(mailbox), std::move(receiver), std::move(body)};
}

}  // namespace quillmark
