#include "search/undecodable_messages.hpp"

#include <algorithm>
#include <utility>

#include "quillmark/concurrency/named_thread.hpp"
#include "quillmark/text/encoding_detection.hpp"

namespace quillmark {

namespace {

// A few helpers keep up with a run that meets many binary files; each keeps one sample at a time.
constexpr std::size_t max_helpers = 3;

}  // namespace

UndecodableMessages::~UndecodableMessages() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
}

void UndecodableMessages::push(FileRunTally& tally, const std::filesystem::path& path, std::string_view bytes) {
    if (tally.warnings.size() >= file_search_max_warnings) return;
    const std::size_t warning = tally.warnings.size();
    push_search_warning(tally, path, {});
    std::string sample(bytes.substr(0, std::min(bytes.size(), detection_sample_bytes)));
    std::size_t waiting = 0;
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(Job{warning, std::move(sample), {}, false});
        waiting = jobs_.size() - next_;
    }
    if (helpers_.size() < max_helpers && waiting > helpers_.size()) {
        auto helper = spawn_named_worker("quillmark-guess", [this](std::stop_token) { serve(); });
        if (helper) helpers_.push_back(std::move(*helper));
    }
    wake_.notify_one();
}

void UndecodableMessages::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || next_ < jobs_.size(); });
        if (next_ == jobs_.size()) return;
        Job& job = jobs_[next_++];
        lock.unlock();
        std::string message = certain_detection_failure(job.sample).message();
        lock.lock();
        job.message = std::move(message);
        job.sample = std::string();
        job.done = true;
    }
}

void UndecodableMessages::fill(std::vector<FileSearchWarning>& warnings) {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    helpers_.clear();  // joins: each helper ends once no job is left
    // Jobs no helper took (none could be started) are made here.
    for (Job& job : jobs_) {
        if (!job.done) job.message = certain_detection_failure(job.sample).message();
        if (job.warning < warnings.size()) warnings[job.warning].message = std::move(job.message);
    }
    jobs_.clear();
    next_ = 0;
    closing_ = false;
}

}  // namespace quillmark
