// The bodies of the three update threads and the one message each sends over the update
// channel: the check, the staging of a candidate and the start-up inspection. Each reads the
// token itself (never passed around), owns its settings copy and sends exactly once; a set
// stop flag aborts a transfer in flight, which then reports its error like any other.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "quillmark/concurrency/channel.hpp"
#include "quillmark/updates/staged_inspection.hpp"

namespace quillmark {

struct CheckFinished {
    std::expected<UpdateCheckOutcome, std::string> result;
};
struct StagingFinished {
    UpdateCandidate candidate;
    std::expected<StagedUpdate, std::string> result;
};
struct InspectionFinished {
    InspectionOutcome outcome;
};
using UpdateWorkerMessage = std::variant<CheckFinished, StagingFinished, InspectionFinished>;

void update_check_thread(Sender<UpdateWorkerMessage> sender, UpdateSettings settings,
                         std::shared_ptr<const std::atomic<bool>> stop);
void update_staging_thread(Sender<UpdateWorkerMessage> sender, UpdateCandidate candidate,
                           std::filesystem::path staging_root, UpdateSettings settings,
                           std::shared_ptr<const std::atomic<bool>> stop);
void staged_update_inspection_thread(Sender<UpdateWorkerMessage> sender, std::filesystem::path staging_root,
                                     UpdateSettings settings);

}  // namespace quillmark
