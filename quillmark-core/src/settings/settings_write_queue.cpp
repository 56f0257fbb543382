#include "quillmark/settings/settings_write_queue.hpp"

#include <algorithm>
#include <utility>

#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/settings/persist_settings.hpp"
#include "quillmark/settings/settings_files.hpp"

namespace quillmark {

SettingsWriteQueue::SettingsWriteQueue(FailureSink failed) : failed_(std::move(failed)) {
    // Without its thread every write is committed where it is handed over, as before.
    if (auto started = spawn_named_thread("quillmark-settings", [this] { run(); })) thread_ = std::move(*started);
}

SettingsWriteQueue::~SettingsWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool SettingsWriteQueue::holds(const std::filesystem::path& path, std::string_view bytes) const {
    {
        std::lock_guard lock(mutex_);
        if (auto found = handed_over_.find(path); found != handed_over_.end()) return found->second.bytes == bytes;
    }
    return settings_file_holds(path, bytes);
}

void SettingsWriteQueue::commit_later(AtomicFileWriter writer, std::string bytes) {
    std::filesystem::path path = writer.destination();
    std::unique_lock lock(mutex_);
    const std::uint64_t number = ++handed_;
    handed_over_[path] = HandedOver{number, std::move(bytes)};
    if (!thread_.joinable()) {
        lock.unlock();
        commit(Job{std::move(writer), std::move(path), number});
        return;
    }
    // A write of the same file that has not started yet is overtaken: only the newest lands.
    std::erase_if(jobs_, [&](const Job& job) { return job.path == path; });
    jobs_.push_back(Job{std::move(writer), std::move(path), number});
    lock.unlock();
    wake_.notify_one();
}

void SettingsWriteQueue::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

std::uint64_t SettingsWriteQueue::commits() const {
    std::lock_guard lock(mutex_);
    return commits_;
}

void SettingsWriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return ending_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // ending, with nothing left to write
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        commit(std::move(job));
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

void SettingsWriteQueue::commit(Job job) {
    auto committed = job.writer.commit();
    std::unique_lock lock(mutex_);
    if (committed) ++commits_;
    // Unless a newer write of the file follows, the disk says again what it holds: these bytes,
    // nothing known after a failure (the next store writes whatever it has), or what someone else
    // (a profile switch, the user) wrote there since.
    if (auto found = handed_over_.find(job.path); found != handed_over_.end() && found->second.number == job.number) {
        handed_over_.erase(found);
    }
    if (committed) return;
    lock.unlock();
    if (failed_) failed_(settings_write_failure_text(committed.error()));
}

}  // namespace quillmark
