// The recent-file probe: checks in the background which files of the recent and pinned lists still
// exist, so that a dead network path never blocks the window thread. One coordinator thread
// ("quillmark-recent-file-probe") checks the newest request's paths one at a time, each on a
// short-lived thread under a short limit; a newer request (a higher generation) cuts an older one
// short and only the newest is answered. Only "not found" marks a file missing. Told to stop (or
// once its mailbox closes) the coordinator returns at once; a check held by the file system is left
// to the program's lingering threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <utility>
#include <vector>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/concurrency/clock.hpp"
#include "quillmark/concurrency/lingering_threads.hpp"
#include "quillmark/files/take_once.hpp"

namespace quillmark {

enum class RecentPathState : std::uint8_t { exists = 0, missing = 1, unknown = 2 };

struct RecentProbeRequest {
    std::vector<std::filesystem::path> paths;
    std::uint64_t generation = 0;
};

struct RecentProbeReply {
    std::vector<std::pair<std::filesystem::path, RecentPathState>> results;
    std::uint64_t generation = 0;
};

using RecentProbeReplyCell = std::shared_ptr<TakeOnce<RecentProbeReply>>;

struct RecentProbeConfig {
    std::size_t max_abandoned = 4;
    Duration timeout = std::chrono::milliseconds(250);
    Duration wait_slice = std::chrono::milliseconds(10);
    std::size_t reply_capacity = 2;
};

// The one-slot hand-off from the window thread; shared with the coordinator.
class RecentProbeMailbox {
public:
    // Stores the paths under the next generation, replacing an untaken request; returns the generation.
    std::uint64_t post(std::vector<std::filesystem::path> paths);
    // Blocks until a request is there or the mailbox is closed (none).
    [[nodiscard]] std::optional<RecentProbeRequest> take();
    void close();
    [[nodiscard]] std::uint64_t generation() const { return generation_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<RecentProbeRequest> slot_;
    bool closed_ = false;
    std::atomic<std::uint64_t> generation_{0};
};

// Reads the path's metadata following links: none when that works, else the system's error.
using PathProbe = std::function<std::optional<std::error_code>(const std::filesystem::path&)>;
[[nodiscard]] std::optional<std::error_code> probe_path_exists(const std::filesystem::path& path);

struct RecentProbeParts {
    std::shared_ptr<RecentProbeMailbox> mailbox;
    Receiver<RecentProbeReplyCell> replies;
    // To run on "quillmark-recent-file-probe"; ends when told to stop, when the mailbox closes or
    // when the replies are gone.
    std::function<void(std::stop_token)> coordinator;
};

inline constexpr std::string_view recent_probe_thread_name = "quillmark-recent-file-probe";
inline constexpr std::string_view recent_path_probe_thread_name = "quillmark-recent-path-probe";

// Checks still running when the coordinator ends go to `lingering`.
[[nodiscard]] RecentProbeParts make_recent_file_probe(const RecentProbeConfig& config, const Clock& clock,
                                                      std::shared_ptr<LingeringThreads> lingering,
                                                      PathProbe probe = probe_path_exists);

}  // namespace quillmark
