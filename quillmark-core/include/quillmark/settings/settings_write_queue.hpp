// The settings files' one ordered writer off the window thread. The window thread serialises the
// record and writes it into the temporary file beside the target, so that a folder it may not
// write into is refused at once; the queue's thread then syncs it and renames it into place, one
// write after another in the order handed over. A write still waiting when a newer one of the
// same file arrives is dropped, since only the last state matters, and that one always reaches
// the disk: the queue's end waits for every write handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "quillmark/base/atomic_write.hpp"

namespace quillmark {

class SettingsWriteQueue {
public:
    // Receives the status text of a write that failed, on the queue's thread.
    using FailureSink = std::function<void(std::string)>;

    explicit SettingsWriteQueue(FailureSink failed);
    // Lets every write handed over land (or fail) first.
    ~SettingsWriteQueue();
    SettingsWriteQueue(const SettingsWriteQueue&) = delete;
    SettingsWriteQueue& operator=(const SettingsWriteQueue&) = delete;

    // Whether the file will hold `bytes` once the writes handed over have landed: while a write of
    // it is waiting or running, that write holds them; otherwise the file on disk does.
    [[nodiscard]] bool holds(const std::filesystem::path& path, std::string_view bytes) const;
    // Hands over a writer that holds `bytes`, written but not committed.
    void commit_later(AtomicFileWriter writer, std::string bytes);
    // Returns once every write handed over has landed or failed.
    void wait_idle();
    // The files renamed into place so far.
    [[nodiscard]] std::uint64_t commits() const;

private:
    struct Job {
        AtomicFileWriter writer;
        std::filesystem::path path;
        std::uint64_t number = 0;
    };
    struct HandedOver {
        std::uint64_t number = 0;
        std::string bytes;
    };
    void run();
    void commit(Job job);

    FailureSink failed_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    // The bytes of each file's last write handed over, while it waits or runs.
    std::map<std::filesystem::path, HandedOver> handed_over_;
    std::uint64_t handed_ = 0;
    bool busy_ = false;
    bool ending_ = false;
    std::uint64_t commits_ = 0;
    std::thread thread_;
};

}  // namespace quillmark
