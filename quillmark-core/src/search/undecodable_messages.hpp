// The warnings of files that certainly cannot be decoded: whether a file decodes is settled
// without the statistical guess, but the message of its warning names that guess, which over a
// binary sample costs far more than the rest of the file's search. So the messages of the
// warnings a run keeps are made on helper threads while the run goes on, from a copy of each
// file's sample, and filled in before the run returns its summary. Owned by the run's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quillmark/search/file_search.hpp"

namespace quillmark {

class UndecodableMessages {
public:
    UndecodableMessages() = default;
    UndecodableMessages(const UndecodableMessages&) = delete;
    UndecodableMessages& operator=(const UndecodableMessages&) = delete;
    ~UndecodableMessages();

    // Adds the warning of an undecodable file whose first bytes (its whole sample, when the
    // warning is kept) are `bytes`; its message follows in `fill`.
    void push(FileRunTally& tally, const std::filesystem::path& path, std::string_view bytes);
    // Waits for the messages and writes them into the warnings they belong to.
    void fill(std::vector<FileSearchWarning>& warnings);

private:
    struct Job {
        std::size_t warning = 0;
        std::string sample;
        std::string message;
        bool done = false;
    };
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;  // a deque: jobs stay where they are while others are added
    std::size_t next_ = 0;  // the first job no helper has taken
    bool closing_ = false;
    std::vector<std::jthread> helpers_;
};

}  // namespace quillmark
